/*
 * Packs generated data with zlib's own compressor and checks that the code under test gives back
 * the same bytes. Sample makes the plain data and Compress wraps it in zlib or gzip form. The
 * tests then hand it either whole to Inflate or in pieces to an Inflater, which passes blocks on
 * to a sink. Feed calls come first and Finish last, and Finish succeeds only once the stream has
 * reached its end. Damaged, shortened and refused streams have to fail without giving out bytes
 * that differ from the original.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

#include "base/inflate.h"

namespace {

// Compresses with zlib itself: window bits 15 give the zlib format, 31 gzip.
std::string Compress(const std::string& data, int windowBits) {
  // The zeroed struct matters: deflateInit2 reads the allocator fields, and null there selects
  // zlib's default allocation.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH has room for the
  // whole stream and must return Z_STREAM_END. The unused tail is cut off afterwards by total_out.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

constexpr int kZlib = 15;
constexpr int kGzip = 31;

// Gives the same bytes on every run, since the seed is fixed and uint32_t arithmetic wraps. The
// top four bits of the seed have 16 values; 0 to 11 pick a letter, so about three bytes in four
// are text and the rest noise.
std::string Sample(size_t size) {
  std::string s(size, '\0');
  uint32_t seed = 7;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Mostly text-like with some noise, so the data compresses but not trivially.
    s[i] = (seed >> 28) < 12 ? static_cast<char>('a' + i % 26) : static_cast<char>(seed >> 16);
  }
  return s;
}

TEST(Inflate, WholeBufferZlibAndGzip) {
  const std::string data = Sample(500000);
  for (int bits : {kZlib, kGzip}) {
    SCOPED_TRACE(bits);
    const std::string packed = Compress(data, bits);
    std::string out;
    EXPECT_TRUE(Inflate(packed.data(), packed.size(), out));
    EXPECT_EQ(out, data);
    // Bytes after the end of the stream are not part of it.
    const std::string trailing = packed + "garbage";
    EXPECT_TRUE(Inflate(trailing.data(), trailing.size(), out));
    EXPECT_EQ(out, data);
  }
  // Starts out non-empty, so the check below also shows that old content is cleared when the
  // stream holds no data.
  std::string out = "x";
  const std::string empty = Compress("", kZlib);
  EXPECT_TRUE(Inflate(empty.data(), empty.size(), out));
  EXPECT_EQ(out, "");
}

TEST(Inflate, DamagedOrIncompleteData) {
  const std::string data = Sample(200000);
  const std::string zlibData = Compress(data, kZlib);
  const std::string gzipData = Compress(data, kGzip);
  std::string badGzipCrc = gzipData;
  // A gzip stream ends with four CRC-32 bytes and four length bytes, so the sixth byte from the
  // end is the third one of the CRC.
  badGzipCrc[badGzipCrc.size() - 6] ^= 0x55;  // inside the CRC-32 trailer
  std::string badAdler = zlibData;
  // The last four bytes of a zlib stream are its Adler-32, so this spoils the checksum and leaves
  // the compressed data intact.
  badAdler.back() ^= 0x55;
  // The zlib header is two bytes long.
  std::string raw = zlibData.substr(2);  // deflate data without a header

  struct Case {
    const char* name;
    std::string input;
    bool prefixOfData;  // what came out before the fault is still the start of the data
  };
  const Case cases[] = {
      {"empty input", "", true},
      {"not compressed", "just some text, neither zlib nor gzip", true},
      {"raw deflate without header", raw, true},
      {"zlib cut short", zlibData.substr(0, zlibData.size() / 2), true},
      {"gzip cut short", gzipData.substr(0, gzipData.size() - 3), true},
      {"gzip checksum wrong", badGzipCrc, true},
      {"zlib checksum wrong", badAdler, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_FALSE(Inflate(c.input.data(), c.input.size(), out));
    EXPECT_LE(out.size(), data.size());
    // How much comes out before the fault is left open, even nothing at all, but whatever does
    // must match the data from its start.
    EXPECT_EQ(out, data.substr(0, out.size()));
  }
}

// Chunks of any size go in; blocks of at most the block size come out, so a
// large stream needs no more memory than one block.
TEST(Inflater, StreamsChunksThroughBoundedBlocks) {
  const std::string data = Sample(300000);
  for (int bits : {kZlib, kGzip}) {
    const std::string packed = Compress(data, bits);
    // One-byte chunks split the header and the trailer across calls, while the last size feeds the
    // whole stream at once.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, packed.size()}) {
      SCOPED_TRACE(std::to_string(bits) + " chunk " + std::to_string(chunk));
      std::string out;
      size_t largestBlock = 0;
      Inflater inflater(
          [&](const unsigned char* block, size_t size) {
            largestBlock = std::max(largestBlock, size);
            out.append(reinterpret_cast<const char*>(block), size);
            return true;
          },
          8192);
      for (size_t at = 0; at < packed.size(); at += chunk)
        ASSERT_TRUE(inflater.Feed(packed.data() + at, std::min(chunk, packed.size() - at)));
      EXPECT_TRUE(inflater.Finish());
      EXPECT_EQ(inflater.GetState(), Inflater::State::kComplete);
      EXPECT_EQ(out, data);
      EXPECT_EQ(inflater.TotalOut(), data.size());
      EXPECT_LE(largestBlock, 8192u);
    }
  }

  // 16 MiB of zeros from about 16 KiB of input, one small block at a time.
  const std::string zeros = Compress(std::string(16u << 20, '\0'), kGzip);
  size_t total = 0;
  bool allZero = true;
  // No block size is passed here, so the default applies; a block above 65536 bytes would make the
  // sink refuse and Feed fail.
  Inflater inflater([&](const unsigned char* block, size_t size) {
    total += size;
    allZero = allZero && std::all_of(block, block + size, [](unsigned char b) { return b == 0; });
    return size <= 65536;
  });
  EXPECT_TRUE(inflater.Feed(zeros.data(), zeros.size()));
  EXPECT_TRUE(inflater.Finish());
  EXPECT_EQ(total, 16u << 20);
  EXPECT_TRUE(allZero);
}

TEST(Inflater, StopsOnDamageOrRefusingSink) {
  const std::string packed = Compress(Sample(100000), kZlib);

  std::string damaged = packed;
  // The low four bits of the first zlib byte name the method and must be 8; here they are 1, so
  // the header itself is rejected.
  damaged[0] = '\x01';
  Inflater broken([](const unsigned char*, size_t) { return true; });
  EXPECT_FALSE(broken.Feed(damaged.data(), damaged.size()));
  EXPECT_EQ(broken.GetState(), Inflater::State::kDamaged);
  EXPECT_FALSE(broken.Feed(packed.data(), packed.size()));  // stays stopped
  EXPECT_FALSE(broken.Finish());

  int calls = 0;
  // Accepts the first block and refuses the second. The count must then stay at 2, which shows
  // that the sink is not called again after a refusal.
  Inflater refused([&](const unsigned char*, size_t) { return ++calls < 2; }, 1024);
  EXPECT_FALSE(refused.Feed(packed.data(), packed.size()));
  EXPECT_EQ(refused.GetState(), Inflater::State::kSinkFailed);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(refused.Finish());

  Inflater incomplete([](const unsigned char*, size_t) { return true; });
  // Without the last checksum byte the stream is merely unfinished: Feed reports no error and the
  // state stays running, so Finish is what detects the cut.
  EXPECT_TRUE(incomplete.Feed(packed.data(), packed.size() - 1));
  EXPECT_EQ(incomplete.GetState(), Inflater::State::kRunning);
  EXPECT_FALSE(incomplete.Finish());
}

}  // namespace
