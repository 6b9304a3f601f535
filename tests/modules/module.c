/* A stand-in module library that reports the version it was built with.
 * Built several times with different definitions:
 *   ENTRY         name of the exported entry point (cb, _cb, a, _a, sb, _sb)
 *   ARGS          number of 32-bit arguments the entry point takes (5, 4 or 6)
 *   SECOND        the argument that must be 17 (client, server) or 77 (agent)
 *   VERSION       the version to report
 *   DECOY         optional: a second exported name that reports -3, so that a
 *                 reader which prefers the wrong name is caught
 *   UNRESOLVED    optional: call a function that no library defines
 *   RECORD        optional: each call of the entry point appends a line
 *                 "<entry> <version>" to the file named by RVTEST_MODULE_LOG
 *   LOAD_MARKER   optional: loading the library (its constructor) appends a
 *                 line "load <version>" to the file named by RVTEST_MODULE_LOG
 *   CRASH         optional: the entry point ends the process (abort)
 *   HANG          optional: the entry point never returns
 * The entry point reports -2 when called with other arguments than expected. */
#include <stdint.h>

#define WRONG_ARGUMENTS (-2)

#ifdef UNRESOLVED
extern int32_t rv_test_symbol_nobody_defines(void);
#define RESULT rv_test_symbol_nobody_defines()
#else
#define RESULT VERSION
#endif

#if ARGS == 4
#define PARAMS int32_t a, int32_t b, int32_t c, int32_t d
#define EXPECTED (a == 0 && b == SECOND && c == 0 && d == 0)
#elif ARGS == 5
#define PARAMS int32_t a, int32_t b, int32_t c, int32_t d, int32_t e
#define EXPECTED (a == 0 && b == SECOND && c == 0 && d == 0 && e == 0)
#elif ARGS == 6
#define PARAMS int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f
#define EXPECTED (a == 0 && b == SECOND && c == 0 && d == 0 && e == 0 && f == 0)
#else
#error "ARGS must be 4, 5 or 6"
#endif

#define STRINGIFY2(x) #x
#define STRINGIFY(x) STRINGIFY2(x)

#ifdef RECORD
#include <stdio.h>
#include <stdlib.h>
static void Record(void) {
  const char* log = getenv("RVTEST_MODULE_LOG");
  FILE* file = log ? fopen(log, "ab") : NULL;
  if (!file) return;
  fputs(STRINGIFY(ENTRY) " " STRINGIFY(VERSION) "\n", file);
  fclose(file);
}
#else
static void Record(void) {}
#endif

#ifdef LOAD_MARKER
#include <stdio.h>
#include <stdlib.h>
__attribute__((constructor)) static void MarkLoad(void) {
  const char* log = getenv("RVTEST_MODULE_LOG");
  FILE* file = log ? fopen(log, "ab") : NULL;
  if (!file) return;
  fputs("load " STRINGIFY(VERSION) "\n", file);
  fclose(file);
}
#endif

#ifdef CRASH
#include <stdlib.h>
#define MISBEHAVE() abort()
#elif defined(HANG)
#ifdef _WIN32
#include <windows.h>
#define MISBEHAVE() \
  for (;;) Sleep(1000)
#else
#include <unistd.h>
#define MISBEHAVE() \
  for (;;) sleep(1)
#endif
#else
#define MISBEHAVE() ((void)0)
#endif

int32_t ENTRY(PARAMS) {
  MISBEHAVE();
  Record();
  return EXPECTED ? RESULT : WRONG_ARGUMENTS;
}

#ifdef DECOY
int32_t DECOY(PARAMS) { return EXPECTED ? -3 : WRONG_ARGUMENTS; }
#endif
