#include "base/digest.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

#include "base/file_ptr.h"
#include "base/md5.h"
#include "base/system_calls.h"

namespace {

// Large enough to keep system-call overhead out of the way, small enough for
// the data to stay in cache while both digests of FileDigests read it.
constexpr size_t kBlockSize = 64 * 1024;

// Reads the whole file from `start`, handing each block to `consume`. Returns
// the number of bytes read, or -1 when the file cannot be opened or a read
// fails part-way (a partial digest would identify nothing).
template <typename Consume>
int64_t ReadBlocks(FilePtr file, uint64_t start, Consume consume) {
  if (!file) return -1;
  if (start > 0 && !SeekTo(file.get(), start)) return -1;
  std::vector<unsigned char> buffer(kBlockSize);
  int64_t total = 0;
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (got == 0) break;
    consume(buffer.data(), got, total);
    total += static_cast<int64_t>(got);
  }
  if (std::ferror(file.get())) return -1;
  return total;
}

}  // namespace

std::string DigestText(const unsigned char digest[16]) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return text;
}

namespace {

std::string StreamDigest(FilePtr file, uint64_t offset) {
  Md5 md5;
  const int64_t read =
      ReadBlocks(std::move(file), offset,
                 [&](const unsigned char* data, size_t size, int64_t) { md5.Update(data, size); });
  if (read <= 0) return std::string();
  return md5.Finish();
}

}  // namespace

std::string FileDigest(const std::string& path, uint64_t offset) {
  return StreamDigest(OpenFile(path, "rb"), offset);
}

std::string DescriptorDigest(int descriptor) {
  // A duplicate, so that closing the stream leaves the caller's descriptor open.
  const int copy = dup(descriptor);
  if (copy < 0) return std::string();
  FilePtr file(fdopen(copy, "rb"));
  if (!file) {
    close(copy);
    return std::string();
  }
  // The duplicate shares the file position: read from the start explicitly.
  if (!SeekTo(file.get(), 0)) return std::string();
  return StreamDigest(std::move(file), 0);
}

FileDigestPair FileDigests(const std::string& path) {
  Md5 whole;
  Md5 tail;
  const int64_t read =
      ReadBlocks(OpenFile(path, "rb"), 0, [&](const unsigned char* data, size_t size, int64_t before) {
        whole.Update(data, size);
        // The tail digest skips the file's first byte, which is in the first block.
        if (before == 0)
          tail.Update(data + 1, size - 1);
        else
          tail.Update(data, size);
      });
  FileDigestPair result;
  if (read >= 1) result.whole = whole.Finish();
  if (read >= 2) result.tail = tail.Finish();
  return result;
}
