// Writing module pages, the form in which the update servers publish a module
// library: a header line, then the compressed library as upper-case
// hexadecimal pairs wrapped in markup and split over lines.
#pragma once

#include <cstdint>
#include <string>

enum class PageCompression { kZlib, kGzip };

// The free-text fields of a page header; the program reads them but uses
// none of their values. Name and tag must hold no blanks, no field a "<".
struct ModulePageHeader {
  std::string name = "module";
  std::string tag = "rv";
  std::string note = "Ravelor module";
};

// Compresses `library` (zlib level 9 or gzip) into `out`; false when zlib fails.
bool CompressLibrary(const std::string& library, PageCompression compression, std::string& out);

// The whole page for the library bytes. pairsPerLine > 0.
std::string MakeModulePage(const std::string& library, const ModulePageHeader& header,
                           PageCompression compression = PageCompression::kZlib, size_t pairsPerLine = 40);

// The page published for a platform on which a module is not supported yet.
std::string MakeNotYetSupportedPage();
