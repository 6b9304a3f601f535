// Finding the processes that still have a module file mapped: the parse of a
// memory map's lines, a made-up process table, and a real child process that
// has loaded a test module.
#include "base/file_users.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/temp_dir.h"
#include "support/test_modules.h"

namespace {

TEST(FileUsers, MapsLinesAreReadByTheirFields) {
  struct Case {
    const char* line;
    bool parses;
    unsigned int major, minor;
    unsigned long long inode;
  } cases[] = {
      {"7f2c1000-7f2c3000 r-xp 00001000 fd:01 1312345    /usr/lib/x.so", true, 0xfd, 1, 1312345},
      {"7f2c1000-7f2c3000 r--p 00000000 103:02 42 /a b/with space.so (deleted)", true, 0x103, 2, 42},
      {"7ffd1000-7ffd2000 rw-p 00000000 00:00 0          [stack]", false, 0, 0, 0},
      {"7f2c1000-7f2c3000 r-xp 00001000 fd01 12 /x.so", false, 0, 0, 0},
      {"7f2c1000-7f2c3000 r-xp 00001000 fd:01 12x /x.so", false, 0, 0, 0},
      {"7f2c1000-7f2c3000 r-xp", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    unsigned long long device = 0, inode = 0;
    EXPECT_EQ(ParseMapsLine(c.line, device, inode), c.parses) << c.line;
    if (!c.parses) continue;
    EXPECT_EQ(device, static_cast<unsigned long long>(makedev(c.major, c.minor))) << c.line;
    EXPECT_EQ(inode, c.inode) << c.line;
  }
}

// A process table of two processes and an entry that is none: the one whose
// map holds the file's device and number counts, whatever path its line names.
TEST(FileUsers, AProcessCountsByTheFilesDeviceAndNumber) {
  TempDir dir;
  const std::string module = dir.file("client.so");
  WriteFile(module, "x");
  struct stat status {};
  ASSERT_EQ(::stat(module.c_str(), &status), 0);
  char device[32];
  std::snprintf(device, sizeof device, "%x:%02x", major(status.st_dev), minor(status.st_dev));
  const std::string procRoot = dir.file("proc");
  for (const char* pid : {"", "/17", "/230", "/self"}) ::mkdir((procRoot + pid).c_str(), 0700);
  WriteFile(procRoot + "/17/maps", std::string("1000-2000 r-xp 0 ") + device + " " +
                                       std::to_string(status.st_ino + 1) + " /elsewhere.so\n");
  WriteFile(procRoot + "/17/comm", "other\n");
  WriteFile(procRoot + "/230/maps", std::string("1000-2000 r--p 0 00:00 0 [heap]\n1000-2000 r-xp 0 ") +
                                        device + " " + std::to_string(status.st_ino) +
                                        " /renamed/old.so (deleted)\n");
  WriteFile(procRoot + "/230/comm", "gameserver\n");
  WriteFile(procRoot + "/self/maps",
            std::string("1000-2000 r-xp 0 ") + device + " " + std::to_string(status.st_ino) + " /x.so\n");

  const std::vector<FileUser> users = FindFileUsers({module, dir.file("missing.so")}, procRoot);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].pid, 230);
  EXPECT_EQ(users[0].name, "gameserver");
  EXPECT_EQ(FileUsersText(users), "gameserver (230)");
  EXPECT_TRUE(FindFileUsers({dir.file("missing.so")}, procRoot).empty());
}

// The real table: a child that has loaded a module is found through another
// name of the file, and no longer once it has ended.
TEST(FileUsers, AChildThatLoadedAModuleIsFound) {
  TempDir dir;
  const std::string module = test_modules::Path(test_modules::kClient2345);
  const std::string link = dir.file("link.so");
  ASSERT_EQ(::link(module.c_str(), link.c_str()) == 0 || ::symlink(module.c_str(), link.c_str()) == 0, true);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool loaded = ::dlopen(module.c_str(), RTLD_NOW) != nullptr;
    const char byte = loaded ? '1' : '0';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  const std::vector<FileUser> users = FindFileUsers({link});
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_EQ(byte, '1');
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].pid, child);
  EXPECT_TRUE(FindFileUsers({link}).empty());
}

}  // namespace
