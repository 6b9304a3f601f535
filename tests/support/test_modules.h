// Module libraries built by the test build (tests/modules) into
// rvtest::ModuleDir(). Each reports a fixed version through its entry point when
// called with the arguments the program uses, and -2 for other arguments.
#pragma once

#include <cstdint>
#include <string>

#include "support/test_dirs.h"
#include "support/test_platform.h"

namespace test_modules {

// Client modules (entry point "cb" with 5 arguments).
inline constexpr const char* kClient2345 = "client_2345.so";
inline constexpr const char* kClient2346 = "client_2346.so";
// Exports only "_cb" (the fallback name); reports 2345.
inline constexpr const char* kClientFallback2345 = "client_fallback_2345.so";
// Exports "cb" (2345) and also "_cb", which reports -3.
inline constexpr const char* kClientDecoy2345 = "client_decoy_2345.so";

// Agent modules (entry point "a" with 4 arguments).
inline constexpr const char* kAgent12 = "agent_12.so";
inline constexpr const char* kAgent13 = "agent_13.so";
inline constexpr const char* kAgentFallback12 = "agent_fallback_12.so";  // only "_a"

// Server modules (entry point "sb" with 6 arguments).
inline constexpr const char* kServer3001 = "server_3001.so";
inline constexpr const char* kServer3002 = "server_3002.so";
inline constexpr const char* kServerFallback3001 = "server_fallback_3001.so";  // only "_sb"

// A client library that needs a symbol no library defines: it cannot load.
inline constexpr const char* kUnresolved = "unresolved_client.so";
// Modules whose entry point appends "<entry> <version>" to the file named by
// the environment variable RVTEST_MODULE_LOG on every call, so that a test
// sees which modules were loaded and asked.
inline constexpr const char* kRecordingClient2345 = "client_recording_2345.so";
inline constexpr const char* kRecordingClient2346 = "client_recording_2346.so";
inline constexpr const char* kRecordingAgent12 = "agent_recording_12.so";
inline constexpr const char* kRecordingServer3001 = "server_recording_3001.so";
// Records its calls as above and also its loading: "load 2347" once each
// time the library is loaded.
inline constexpr const char* kMarkerClient2347 = "client_marker_2347.so";
// Client libraries whose entry point ends the process (abort) or never
// returns.
inline constexpr const char* kCrashingClient = "client_crashing.so";
inline constexpr const char* kHangingClient = "client_hanging.so";

// A text file with a library name.
inline constexpr const char* kNotALibrary = "not_a_library.so";
// A program that writes its arguments, one per line, to the file named by the
// environment variable RVTEST_RECORD_FILE (its file name on this system).
#ifdef _WIN32
inline constexpr const char* kRecordArguments = "record_arguments.exe";
#else
inline constexpr const char* kRecordArguments = "record_arguments";
#endif

// The extension of installed module libraries on the running system (the
// test libraries themselves keep ".so" names everywhere).
#ifdef _WIN32
inline constexpr const char* kSystemLibraryExtension = "dll";
#else
inline constexpr const char* kSystemLibraryExtension = "so";
#endif

// The full path of a test module file.
inline std::string Path(const std::string& file) { return rvtest::ModuleDir() + "/" + file; }

// A mirror manifest (the publisher's input) for the game "bf2" on the build's
// own platform ("K" on Linux x86-64, "W" on Windows) and Linux x86 ("L"):
// client 2345, agent 12 and server 3001 for both, from different test
// libraries.
inline std::string StandardMirrorManifest() {
  const std::string m = rvtest::ModuleDir() + "/";
  const std::string own = test_platform::LetterText();
  return "game bf2 \"Battlefield 2\" " + own +
         " L\n"
         "module bf2 " +
         own + " C 2345 " + m + kClient2345 +
         "\n"
         "module bf2 " +
         own + " A 12 " + m + kAgent12 +
         "\n"
         "module bf2 " +
         own + " S 3001 " + m + kServer3001 +
         "\n"
         "module bf2 L C 2345 " +
         m + kClient2346 +
         "\n"
         "module bf2 L A 12 " +
         m + kAgent13 +
         "\n"
         "module bf2 L S 3001 " +
         m + kServer3002 + "\n";
}

// Copies a test module to `target`, creating missing directories and
// overwriting an existing file.
void InstallTestModule(const std::string& file, const std::string& target);

// Fills gameDir + "/rv/" with the five fixed module files: rvcl.so and
// rvcls.so from `client`, rvag.so and rvags.so from `agent`, rvsv.so from
// `server` (.dll on Windows). An empty name leaves that module out.
void InstallGameModules(const std::string& gameDir, const std::string& client, const std::string& agent,
                        const std::string& server);

}  // namespace test_modules
