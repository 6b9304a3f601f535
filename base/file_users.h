// Which running processes have a file mapped, as a loaded library is: on
// Linux read from each process's memory map under /proc. Replacing a module
// by rename leaves such a process on the old file until it restarts, so the
// update can say which programs still run the old modules.
#pragma once

#include <string>
#include <vector>

struct FileUser {
  int pid = 0;
  std::string name;  // the process's command name, as the system keeps it
};

// A file as memory maps name it: its device and file number.
struct FileKey {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator<(const FileKey& o) const { return device != o.device ? device < o.device : inode < o.inode; }
  bool operator==(const FileKey& o) const { return device == o.device && inode == o.inode; }
};

// The processes (other than this one) whose memory maps hold one of `files`,
// also when the file has since been renamed or removed (a replaced module).
std::vector<FileUser> FindFileUsers(const std::vector<FileKey>& files, const std::string& procRoot = "/proc");

// The processes (other than this one) whose memory maps hold one of `paths`,
// matched by device and file number, so that any spelling of a path and any
// link to the file count. Each process at most once, by ascending pid. A
// process that cannot be read (gone, or another user's without permission)
// is passed over. Windows: nothing (there a loaded module cannot be replaced,
// which the install itself finds).
std::vector<FileUser> FindFileUsers(const std::vector<std::string>& paths,
                                    const std::string& procRoot = "/proc");

// One line of a memory map ("address perms offset major:minor inode path"):
// its device (as the system's makedev of the hexadecimal major and minor) and
// file number. False for lines that name no file (inode 0) or do not parse.
bool ParseMapsLine(const std::string& line, unsigned long long& device, unsigned long long& inode);

// "name (pid), name (pid)" for a message.
std::string FileUsersText(const std::vector<FileUser>& users);
