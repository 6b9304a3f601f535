#include "config/platform.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <wx/filename.h>
#include <wx/platinfo.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#ifdef _WIN32
#include <shlobj.h>
#endif

#include "base/process.h"

PlatformLetter BuildPlatformLetter() {
#if defined(_WIN32)
  return 'W';
#elif defined(__linux__) && defined(__x86_64__)
  return 'K';
#elif defined(__linux__) && defined(__i386__)
  return 'L';
#else
  return 'K';
#endif
}

int OwnVersionForLetter(PlatformLetter letter) {
  switch (letter) {
    case 'K':
    case 'L':
    case 'X':
      return 32;
    case 'M':
    case 'N':
      return 35;
    case 'W':
      return 37;
    default:
      return -1;
  }
}

std::string PlatformTagForLetter(PlatformLetter letter) {
  const char* part = "UNKNWN_";
  switch (letter) {
    case 'W':
      part = "WIN32_";
      break;
    case 'L':
      part = "LINUX_";
      break;
    case 'K':
      part = "LINUX64_";
      break;
    case 'M':
      part = "MAC_";
      break;
    default:
      break;
  }
  const int version = OwnVersionForLetter(letter);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "V%d.%d", version / 10, version % 10);
  return std::string("RVSETUP_") + part + buffer;
}

std::string LibraryExtensionForFamily(const std::string& family) {
  if (family == kWindowsFamily) return "dll";
  if (family == kUnixFamily) return "so";
  if (family == kMacFamily) return "mac";
  return "xxx";
}

std::string ExecutableExtensionForFamily(const std::string& family) {
  if (family == kWindowsFamily) return "exe";
  if (family == kUnixFamily || family == kMacFamily) return "run";
  return "xxx";
}

bool LettersMatch(PlatformLetter buildLetter, PlatformLetter setLetter) {
  if (buildLetter == 'V' || buildLetter == 'W') return setLetter == 'V' || setLetter == 'W';
  return setLetter == buildLetter;
}

bool IsNtSixOrLater(const std::string& family, int major) { return family == kWindowsFamily && major >= 6; }

OsIdentity QueryOsIdentity() {
  // Asked directly rather than through wxPlatformInfo::Get(), which needs an
  // application object and the configuration may be created before one.
  OsIdentity os;
  const wxOperatingSystemId id = wxGetOsVersion(&os.major, &os.minor);
  os.family = wxPlatformInfo::GetOperatingSystemFamilyName(id).ToStdString();
  os.id = static_cast<int>(id);
  return os;
}

std::string ComputeUserDataDir() {
  // A directory of its own for a demo or a test, so that what they remember
  // (accepted signatures, module readings) stays out of the user's own.
  if (std::string chosen; ReadEnvironmentValue("RVSETUP_DATA_DIR", chosen) && !chosen.empty()) return chosen;
#if defined(_WIN32)
  // The standard per-user local data directory is this directory followed by
  // the application name; taken directly, so that it does not depend on an
  // application object or its name.
  return wxStandardPaths::MSWGetShellDir(CSIDL_LOCAL_APPDATA).utf8_string() + "\\Ravelor";
#else
  // The same rule on Linux gives the home directory plus "/.Ravelor"; taken
  // directly so that it does not depend on an application object.
  return wxFileName::GetHomeDir().ToStdString(wxConvUTF8) + "/.Ravelor";
#endif
}

std::string GameDataDirFor(const std::string& userDataDir, const std::string& abbreviation) {
  std::string upper;
  for (char c : abbreviation) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The abbreviation comes from the update server: never let it name a
  // directory outside userDataDir.
  if (upper.empty() || upper == "." || upper == ".." || upper.find_first_of("/\\:") != std::string::npos)
    return std::string();
  if (upper == "VEGAS2") return userDataDir + "\\ZUDAZO";
  return userDataDir + "\\" + upper;
}
