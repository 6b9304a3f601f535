#include "engine/archive.h"

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <memory>

bool ExtractFirstEntry(const std::string& archive, const std::string& destination) {
  wxLogNull quiet;
  wxFFileInputStream in(wxString::FromUTF8(archive), "rb");
  wxFFileOutputStream out(wxString::FromUTF8(destination), "w+b");
  if (!in.IsOk() || !out.IsOk()) return false;
  wxZipInputStream zip(in);
  std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
  if (!entry || entry->GetName().empty()) return false;
  zip.Read(out);
  // A bad checksum shows only as a read error at the end of the entry.
  if (zip.GetLastError() != wxSTREAM_EOF) return false;
  return out.Close();
}
