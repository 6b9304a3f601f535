#include "config/module_probe.h"

#include <charconv>
#include <cstdio>

#include <wx/dynlib.h>
#include <wx/log.h>

#include "base/helper_process.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "base/timing.h"
#include "config/module_kind.h"

namespace {

// What the copy writes before the version, so that anything a library
// prints on standard output cannot be taken for the answer.
constexpr const char kAnswerMarker[] = "rvsetup-module-version ";
constexpr size_t kMaxAnswer = 4096;

using ClientEntry = int32_t(RV_CDECL*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using AgentEntry = int32_t(RV_CDECL*)(int32_t, int32_t, int32_t, int32_t);
using ServerEntry = int32_t(RV_CDECL*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

int32_t CallEntry(EntryCall call, void* symbol) {
  switch (call) {
    case EntryCall::kClient:
      return reinterpret_cast<ClientEntry>(symbol)(0, 17, 0, 0, 0);
    case EntryCall::kAgent:
      return reinterpret_cast<AgentEntry>(symbol)(0, 77, 0, 0);
    case EntryCall::kServer:
      return reinterpret_cast<ServerEntry>(symbol)(0, 17, 0, 0, 0, 0);
  }
  return -1;
}

// Loads the library with every symbol resolved (an unresolved one makes the
// load fail instead of ending the process later) and asks it for its version.
int32_t ReadModuleVersion(const std::string& file, const ModuleKind& kind) {
  if (!IsExistingFile(file)) return -1;
  // A module that cannot be loaded must not produce a message.
  wxLogNull quiet;
  wxDynamicLibrary library;
  if (!library.Load(wxString::FromUTF8(file), wxDL_NOW | wxDL_VERBATIM | wxDL_QUIET)) return -1;
  bool found = false;
  void* symbol = library.GetSymbol(kind.entryName, &found);
  if (!found || !symbol) symbol = library.GetSymbol(kind.entryFallback, &found);
  if (!found || !symbol) return -1;
  return CallEntry(kind.call, symbol);
}

// The version in the copy's output: the number after the last marker.
int32_t ParseAnswer(const std::string& output) {
  const size_t marker = output.rfind(kAnswerMarker);
  if (marker == std::string::npos) return -1;
  const char* begin = output.data() + marker + sizeof kAnswerMarker - 1;
  const char* end = output.data() + output.size();
  int32_t version = -1;
  const auto parsed = std::from_chars(begin, end, version);
  // Windows writes standard output in text mode: the line may end in CR LF.
  const char* after = parsed.ptr;
  if (after != end && *after == '\r') ++after;
  if (parsed.ec != std::errc() || after == end || *after != '\n') return -1;
  return version;
}

}  // namespace

bool IsModuleProbeCommand(const std::vector<std::string>& arguments) {
  return arguments.size() >= 2 && arguments[1] == kModuleProbeArgument;
}

bool IsModuleProbeCommand(int argc, char** argv) {
  return argc >= 2 && argv[1] && std::string(argv[1]) == kModuleProbeArgument;
}

int RunModuleProbe(const std::vector<std::string>& arguments) {
  if (arguments.size() != 4 || arguments[2].size() != 1) return 2;
  const ModuleKind* kind = FindModuleKind(arguments[2][0]);
  if (!kind) return 2;
  PrepareHelperProcess();
  const int32_t version = ReadModuleVersion(arguments[3], *kind);
  std::printf("\n%s%d\n", kAnswerMarker, static_cast<int>(version));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int RunModuleProbe(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(argv[i] ? argv[i] : "");
  return RunModuleProbe(arguments);
}

int32_t ProbeModuleVersion(const std::string& file, const ModuleKind& kind) {
  std::string output;
  if (!RunHelperProcess({kModuleProbeArgument, std::string(1, kind.letter), file}, kMaxAnswer,
                        GetTiming().moduleProbeLimit, output))
    return -1;
  return ParseAnswer(output);
}
