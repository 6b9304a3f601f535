#include "base/bounded_read.h"

#include <cerrno>

#include "base/file_ptr.h"

BoundedRead ReadFileWithin(const std::string& path, uint64_t maxBytes, std::string& text) {
  text.clear();
  errno = 0;
  FilePtr file = OpenFile(path, "rb");
  if (!file) return errno == ENOENT ? BoundedRead::Missing : BoundedRead::Failed;
  // One byte past the bound tells a file that is too large, whatever its size
  // claimed (a growing file, a device).
  char block[4096];
  size_t count;
  while ((count = std::fread(block, 1, sizeof block, file.get())) > 0) {
    if (text.size() + count > maxBytes) return BoundedRead::TooLarge;
    text.append(block, count);
  }
  return std::ferror(file.get()) ? BoundedRead::Failed : BoundedRead::Ok;
}
