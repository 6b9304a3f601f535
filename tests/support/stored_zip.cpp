/*
 * Builds zip archives in memory in one pass over the entries. Each entry's local header and body
 * go straight into the archive, while its central directory record gathers in a second string that
 * is appended after the last body, followed by the end record. Counts take 16 bits, sizes and
 * offsets 32, with no zip64 records, so this suits small archives only.
 */
#include "support/stored_zip.h"

#include <zlib.h>

#include <cstdint>

namespace {

// Zip fields are little-endian whatever the host: 0x0021 becomes the bytes 21 00.
void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// The raw deflate stream of data (no zlib header), as zip entries hold it.
std::string Deflated(const std::string& data) {
  z_stream stream{};
  // Negative window bits make zlib leave out its header and checksum trailer.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound is the worst case for this stream's settings, so one Z_FINISH call has room for
  // everything; the surplus is cut off afterwards.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<ZipItem> items;
  for (const auto& [name, data] : entries) items.push_back({name, data, false});
  return ZipArchive(items);
}

std::string ZipArchive(const std::vector<ZipItem>& entries) {
  std::string archive;
  std::string directory;
  for (const ZipItem& entry : entries) {
    const std::string& name = entry.name;
    const std::string body = entry.deflated ? Deflated(entry.data) : entry.data;
    const uint32_t method = entry.deflated ? 8 : 0;
    // The checksum covers the original data, also for a deflated entry.
    const auto crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
    const auto size = static_cast<uint32_t>(entry.data.size());
    const auto packed = static_cast<uint32_t>(body.size());
    // Taken before the local header is appended, because the directory record must point at that
    // header; the first entry gets 0.
    const auto offset = static_cast<uint32_t>(archive.size());
    // Local header: version 2.0, no flags, 1980-01-01 00:00.
    Put32(archive, 0x04034b50);
    Put16(archive, 20);
    Put16(archive, 0);
    Put16(archive, method);
    Put16(archive, 0);
    // Year since 1980, month and day packed: 0 << 9 | 1 << 5 | 1 = 0x21.
    Put16(archive, 0x21);
    Put32(archive, crc);
    Put32(archive, packed);
    Put32(archive, size);
    Put16(archive, static_cast<uint32_t>(name.size()));
    Put16(archive, 0);
    archive += name;
    archive += body;

    Put32(directory, 0x02014b50);
    Put16(directory, 20);
    Put16(directory, 20);
    Put16(directory, 0);
    Put16(directory, method);
    Put16(directory, 0);
    Put16(directory, 0x21);
    Put32(directory, crc);
    Put32(directory, packed);
    Put32(directory, size);
    Put16(directory, static_cast<uint32_t>(name.size()));
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    directory += name;
  }
  // Must be read before the directory is appended. Without entries it is 0 and the archive is just
  // the 22-byte end record.
  const auto directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put32(archive, static_cast<uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, 0);
  return archive;
}
