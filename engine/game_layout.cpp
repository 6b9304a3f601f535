#include "engine/game_layout.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "config/global_config.h"
#include "base/text_util.h"

std::string FixedModuleExtension(const GlobalConfig& config, const LatestModuleSet& set) {
  if (set.platformLetter == config.platformLetter) return config.GetLibraryExtension();
  return set.libraryExtension;
}

std::vector<std::string> PerUserDirectories(const std::string& userDataDir, const std::string& gameDataDir) {
  if (gameDataDir.empty()) return {userDataDir};
  return {userDataDir, gameDataDir, gameDataDir + "\\rv", gameDataDir + "\\rv\\htm",
          gameDataDir + "\\rv\\dll"};
}

std::string PerUserModulePath(const std::string& gameDataDir, const std::string& fixedName,
                              const std::string& extension) {
  return gameDataDir + "\\rv\\" + fixedName + extension;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

#ifdef _WIN32
void MakeModuleWritable(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}
void SetNormalAttributes(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }
bool EnsureDirectory(const std::string& path) {
  CreateDirectoryA(path.c_str(), nullptr);
  return IsDirectory(path);
}
#else
void MakeModuleWritable(const std::string& path) { chmod(path.c_str(), 0775); }
void SetNormalAttributes(const std::string&) {}
bool EnsureDirectory(const std::string& path) {
  if (!IsDirectory(path)) mkdir(path.c_str(), 0777);
  return IsDirectory(path);
}
#endif
