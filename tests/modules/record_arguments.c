/* A stand-in for a downloaded program build: writes its arguments, one per
   line, to the file named by RVTEST_RECORD_FILE and ends with status 0. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const char* name = getenv("RVTEST_RECORD_FILE");
  FILE* out = name ? fopen(name, "w") : NULL;
  if (!out) return 1;
  for (int i = 0; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
  return fclose(out) == 0 ? 0 : 1;
}
