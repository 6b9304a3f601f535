// The mode a file gets when it replaces none: 0666 less the umask, learnt
// without setting the umask, which for that moment would apply to every thread
// of the process (the digest helpers, the window library's own).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "base/system_calls.h"
#include "support/temp_dir.h"

namespace {
std::atomic<int> umaskCalls{0};
}  // namespace

// Every umask call of the program's code in this test binary comes here: it
// counts them and does what the system's would.
extern "C" mode_t umask(mode_t mask) noexcept {
  ++umaskCalls;
  return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(static_cast<mode_t>(syscall(SYS_umask, mask))) {}
  ~ScopedUmask() { syscall(SYS_umask, previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

TEST(NewFileMode, IsTheUmasksWithoutSettingIt) {
  struct Case {
    mode_t umask;
    mode_t mode;
  } const cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}, {0, 0666}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    ScopedUmask mask(c.umask);
    const std::string file = dir.file("scratch");
    WriteFile(file, "new");
    chmod(file.c_str(), 0600);
    umaskCalls = 0;
    ASSERT_TRUE(TakePermissionsOf(file, dir.file("missing")));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(umaskCalls, 0);
    // It stays as it was for the rest of the process.
    EXPECT_EQ(static_cast<mode_t>(syscall(SYS_umask, c.umask)), c.umask);
  }
}

// Where the system does not tell the umask in the process's status, a child
// process reads it; this process's umask is not touched either way.
TEST(NewFileMode, TheUmaskIsReadWithoutAStatusLine) {
  TempDir dir;
  WriteFile(dir.file("status"), "Name:\trvsetup\nThreads:\t3\n");
  const std::string withoutLine = dir.file("status");
  const std::string missing = dir.file("missing");
  for (const mode_t value : {mode_t{022}, mode_t{027}, mode_t{0777}}) {
    SCOPED_TRACE(value);
    ScopedUmask mask(value);
    umaskCalls = 0;
    EXPECT_EQ(ReadUmask(withoutLine), static_cast<int>(value));
    EXPECT_EQ(ReadUmask(missing), static_cast<int>(value));
    EXPECT_EQ(ReadUmask(), static_cast<int>(value));
    EXPECT_EQ(umaskCalls, 0);
  }
}

}  // namespace
#endif
