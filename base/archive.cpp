#include "base/archive.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "base/file_ptr.h"
#include "base/system_calls.h"

namespace {
constexpr size_t kBlockSize = 64 * 1024;

ExtractResult WriteFailure() {
  return IsDiskFullError(errno) ? ExtractResult::kDiskFull : ExtractResult::kWriteFailed;
}
}  // namespace

ExtractResult ExtractFirstEntry(const std::string& archive, const std::string& destination,
                                const ExtractLimits& limits) {
  // A damaged archive makes the library log errors, which a graphical program
  // would show as message windows.
  wxLogNull quiet;
  wxFFileInputStream input(wxString::FromUTF8(archive), "rb");
  FilePtr output = OpenFile(destination, "w+b");
  if (!output) return WriteFailure();
  if (!input.IsOk()) return ExtractResult::kNotArchive;

  wxZipInputStream zip(input);
  if (!zip.IsOk()) return ExtractResult::kNotArchive;
  std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
  if (!entry || entry->GetName().empty()) return ExtractResult::kNotArchive;

  std::vector<char> buffer(kBlockSize);
  uint64_t written = 0;
  while (zip.IsOk()) {
    if (limits.keepGoing && !limits.keepGoing()) return ExtractResult::kCanceled;
    zip.Read(buffer.data(), buffer.size());
    const size_t got = zip.LastRead();
    written += got;
    if (limits.maxBytes > 0 && written > limits.maxBytes) return ExtractResult::kTooLarge;
    errno = 0;
    if (got > 0 && std::fwrite(buffer.data(), 1, got, output.get()) != got) return WriteFailure();
  }
  // A bad checksum or a cut-off entry shows only as a read error at the end.
  if (zip.GetLastError() != wxSTREAM_EOF) return ExtractResult::kNotArchive;
  // On disk before the caller renames it over a file it replaces.
  errno = 0;
  if (!FlushToDisk(output.get())) return WriteFailure();
  return CloseFile(output) ? ExtractResult::kOk : WriteFailure();
}
