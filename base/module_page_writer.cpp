/*
 * Deflates a library in memory and writes the result as hexadecimal text inside a small HTML page.
 * Compression comes first because the header line states the compressed size as well as the
 * original one; when it fails, the page is the empty text.
 */
#include "base/module_page_writer.h"

#include <zlib.h>

#include <cstdio>

namespace {
constexpr int kZlibWindowBits = 15;
// By zlib's convention, 16 added to the window bits selects a gzip wrapper instead of a zlib one.
constexpr int kGzipWindowBits = 15 + 16;

std::string HexNumber(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
  return buffer;
}
}  // namespace

bool CompressLibrary(const std::string& library, PageCompression compression, std::string& out) {
  z_stream z{};
  const int bits = compression == PageCompression::kGzip ? kGzipWindowBits : kZlibWindowBits;
  if (deflateInit2(&z, 9, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // deflateBound leaves room for the whole result, so a single deflate call with Z_FINISH can
  // complete and no loop is needed.
  out.assign(deflateBound(&z, library.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(library.data()));
  z.avail_in = static_cast<uInt>(library.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  const bool ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(z.total_out);
  deflateEnd(&z);
  return ok;
}

std::string MakeModulePage(const std::string& library, const ModulePageHeader& header,
                           PageCompression compression, size_t pairsPerLine) {
  std::string compressed;
  if (!CompressLibrary(library, compression, compressed)) return std::string();
  // Zero would divide by zero in the size estimate and the line test below.
  if (pairsPerLine == 0) pairsPerLine = 40;

  static const char kDigits[] = "0123456789ABCDEF";
  // Both sizes are in hexadecimal: 4096 library bytes give "S1000".
  std::string page = "<html><body><p>S" + HexNumber(library.size()) + " " + HexNumber(compressed.size()) +
                     " " + header.name + " " + header.tag + " " + header.note + "<p>\n";
  page.reserve(page.size() + compressed.size() * 2 + compressed.size() / pairsPerLine * 6 + 32);
  for (size_t i = 0; i < compressed.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(compressed[i]);
    page += kDigits[byte >> 4];
    page += kDigits[byte & 15];
    if ((i + 1) % pairsPerLine == 0) page += "<br>\n";
  }
  page += "\n</body></html>\n";
  return page;
}

std::string MakeNotYetSupportedPage() { return "<html><body><p>Not Yet Supported<p>\n</body></html>\n"; }
