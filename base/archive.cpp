#include "base/archive.h"

#include <memory>
#include <vector>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "base/file_ptr.h"

bool ExtractFirstEntry(const std::string& archive, const std::string& destination) {
  // A damaged archive makes the library log errors, which a graphical program
  // would show as message windows.
  wxLogNull quiet;
  wxFFileInputStream input(wxString::FromUTF8(archive), "rb");
  FilePtr output = OpenFile(destination, "w+b");
  if (!input.IsOk() || !output) return false;

  wxZipInputStream zip(input);
  if (!zip.IsOk()) return false;
  std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
  if (!entry || entry->GetName().empty()) return false;

  std::vector<char> buffer(64 * 1024);
  while (zip.IsOk()) {
    zip.Read(buffer.data(), buffer.size());
    const size_t got = zip.LastRead();
    if (got > 0 && std::fwrite(buffer.data(), 1, got, output.get()) != got) return false;
  }
  // A bad checksum or a cut-off entry shows only as a read error at the end.
  if (zip.GetLastError() != wxSTREAM_EOF) return false;
  return CloseFile(output);
}
