/*
 * Finds the processes that have given files mapped by scanning the numbered directories under
 * procRoot. Paths are first turned into device and inode keys; each process's maps file is then
 * read line by line and compared with the set of keys. Processes that match are listed with their
 * command name. The Windows variants return an empty list.
 */
#include "base/file_users.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

namespace {

// Sixteen hex digits are 64 bits, so the length check keeps strtoull from overflowing. Text left
// over after the number makes the parse fail.
bool ParseHex(const std::string& text, unsigned long long& value) {
  if (text.empty() || text.size() > 16) return false;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 16);
  return end && *end == '\0';
}

}  // namespace

// For "7f00-7f10 r-xp 0000 08:01 1234 /lib/x" the fourth field gives major 8 and minor 1, the
// fifth inode 1234. The path is not looked at, so spaces in it do no harm. Use the outputs only
// when the result is true, as inode may be written before a line is refused.
bool ParseMapsLine(const std::string& line, unsigned long long& device, unsigned long long& inode) {
  std::string fields[5];
  size_t at = 0;
  for (std::string& field : fields) {
    // Skips runs of spaces. After the last field `at` is the line's length, so a line with fewer
    // than five fields ends here with false.
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return false;
    const size_t end = line.find(' ', at);
    field = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? line.size() : end;
  }
  const size_t colon = fields[3].find(':');
  unsigned long long major = 0, minor = 0;
  if (colon == std::string::npos || !ParseHex(fields[3].substr(0, colon), major) ||
      !ParseHex(fields[3].substr(colon + 1), minor))
    return false;
  char* end = nullptr;
  inode = std::strtoull(fields[4].c_str(), &end, 10);
  if (fields[4].empty() || !end || *end != '\0' || inode == 0) return false;
#ifndef _WIN32
  // Packed the way the system packs st_dev, so that the value can be compared with the one from
  // stat.
  device = makedev(static_cast<unsigned int>(major), static_cast<unsigned int>(minor));
#else
  device = (major << 32) | minor;
#endif
  return true;
}

std::string FileUsersText(const std::vector<FileUser>& users) {
  std::string text;
  for (const FileUser& user : users) {
    if (!text.empty()) text += ", ";
    text += user.name + " (" + std::to_string(user.pid) + ")";
  }
  return text;
}

#ifdef _WIN32
std::vector<FileUser> FindFileUsers(const std::vector<FileKey>&, const std::string&) { return {}; }
std::vector<FileUser> FindFileUsers(const std::vector<std::string>&, const std::string&) { return {}; }
#else
namespace {

// The system writes these maps, one line per mapping, each no longer than a
// path can be; reading stops at the first match.
bool MapsHoldOneOf(const std::string& mapsFile, const std::set<FileKey>& files) {
  // When the file cannot be opened the first getline fails, and the process counts as not
  // matching.
  std::ifstream maps(mapsFile);
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long device = 0, inode = 0;
    if (ParseMapsLine(line, device, inode) && files.count(FileKey{device, inode})) return true;
  }
  return false;
}

std::string CommandName(const std::string& processDir) {
  std::ifstream comm(processDir + "/comm");
  std::string name;
  std::getline(comm, name);
  // The process may have ended since its maps were read; the name is then empty and "?" stands in.
  return name.empty() ? std::string("?") : name.substr(0, 64);
}

}  // namespace

std::vector<FileUser> FindFileUsers(const std::vector<std::string>& paths, const std::string& procRoot) {
  std::vector<FileKey> files;
  for (const std::string& path : paths) {
    struct stat status {};
    // Paths that are missing or name no regular file are dropped. If none is left, the other
    // overload returns an empty list without opening procRoot.
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      files.push_back(
          {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)});
  }
  return FindFileUsers(files, procRoot);
}

std::vector<FileUser> FindFileUsers(const std::vector<FileKey>& keys, const std::string& procRoot) {
  // The set removes duplicates, such as two links to one file, and makes the lookup for each maps
  // line cheap.
  const std::set<FileKey> files(keys.begin(), keys.end());
  std::vector<FileUser> users;
  if (files.empty()) return users;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(procRoot.c_str()), ::closedir);
  if (!dir) return users;
  const int self = static_cast<int>(::getpid());
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Process directories have purely numeric names; this passes over "self", "meminfo" and the
    // like.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9)
      continue;
    // At most nine digits: the value fits an int.
    const int pid = static_cast<int>(std::strtol(name.c_str(), nullptr, 10));
    if (pid <= 0 || pid == self) continue;
    const std::string processDir = procRoot + "/" + name;
    if (MapsHoldOneOf(processDir + "/maps", files)) users.push_back({pid, CommandName(processDir)});
  }
  // readdir promises no order, so the ascending pids come from this sort.
  std::sort(users.begin(), users.end(), [](const FileUser& a, const FileUser& b) { return a.pid < b.pid; });
  return users;
}
#endif
