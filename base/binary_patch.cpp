#include "base/binary_patch.h"

#include <zstd.h>

#include <algorithm>
#include <memory>

namespace {

struct CContextFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct DContextFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// The largest window a patch may ask for: 2^27 bytes (zstd's own default
// limit for decoders). Larger files still patch, only with less reach.
constexpr int kMaxWindowLog = 27;
constexpr int kMinWindowLog = 10;  // zstd's smallest window
constexpr int kLevel = 19;

// The window that holds the reference and the target together, so that the
// whole reference can be referred to.
int WindowLogFor(uint64_t bytes) {
  int log = kMinWindowLog;
  while (log < kMaxWindowLog && (uint64_t{1} << log) < bytes) ++log;
  return log;
}

bool Failed(size_t code) { return ZSTD_isError(code) != 0; }

}  // namespace

bool MakeBinaryPatch(const std::string& reference, const std::string& target, std::string& patch) {
  patch.clear();
  std::unique_ptr<ZSTD_CCtx, CContextFree> context(ZSTD_createCCtx());
  if (!context) return false;
  ZSTD_CCtx* c = context.get();
  const int windowLog = WindowLogFor(uint64_t{reference.size()} + target.size());
  if (Failed(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kLevel)) ||
      Failed(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog)) ||
      Failed(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1)) ||
      Failed(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1)) ||
      Failed(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1)) ||
      Failed(ZSTD_CCtx_refPrefix(c, reference.data(), reference.size())))
    return false;
  patch.resize(ZSTD_compressBound(target.size()));
  const size_t written = ZSTD_compress2(c, &patch[0], patch.size(), target.data(), target.size());
  if (Failed(written)) {
    patch.clear();
    return false;
  }
  patch.resize(written);
  return true;
}

bool ApplyBinaryPatch(const std::string& reference, const std::string& patch, uint64_t maxBytes,
                      std::string& target) {
  target.clear();
  // The output size is named up front and held to the bound before any
  // memory is taken for it.
  const unsigned long long size = ZSTD_getFrameContentSize(patch.data(), patch.size());
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size > maxBytes) return false;
  std::unique_ptr<ZSTD_DCtx, DContextFree> context(ZSTD_createDCtx());
  if (!context) return false;
  ZSTD_DCtx* d = context.get();
  if (Failed(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, kMaxWindowLog)) ||
      Failed(ZSTD_DCtx_refPrefix(d, reference.data(), reference.size())))
    return false;
  // One byte of room beyond the named size: a frame that runs past it shows.
  std::string out(static_cast<size_t>(size) + 1, '\0');
  ZSTD_inBuffer in{patch.data(), patch.size(), 0};
  ZSTD_outBuffer to{&out[0], out.size(), 0};
  size_t left = 1;
  while (left != 0) {
    const size_t before = in.pos + to.pos;
    left = ZSTD_decompressStream(d, &to, &in);
    if (Failed(left)) return false;
    if (left != 0 && in.pos + to.pos == before) return false;  // a frame cut short
  }
  // Exactly one frame, and exactly the bytes it named.
  if (in.pos != in.size || to.pos != size) return false;
  out.resize(to.pos);
  target.swap(out);
  return true;
}
