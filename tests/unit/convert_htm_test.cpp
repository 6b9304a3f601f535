/*
 * Checks how hexadecimal text inside a page becomes bytes, and how whole pages become library
 * files. The decoder is fed the same text in pieces of each size, because it must carry its state
 * from one call to the next. The conversion tests write a page into a temporary directory, convert
 * it, and compare the result code, the error text and the output file. Most pages come from the
 * project's own page writer, so writer and converter have to agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/module_page_writer.h"
#include "engine/convert_htm.h"
#include "engine/failure_texts.h"
#include "support/temp_dir.h"

namespace {

// One decoder serves all the pieces, so a digit or an open "<" at the end of one piece still
// counts in the next.
std::string Decode(const std::string& text, size_t blockSize) {
  HexPageDecoder decoder;
  std::string out;
  for (size_t at = 0; at < text.size(); at += blockSize) {
    const size_t n = std::min(blockSize, text.size() - at);
    // Two characters make at most one byte, and the extra place is for a digit held over from the
    // previous piece. With pieces of one character, the "1" of "41" completes a byte although n /
    // 2 is 0.
    std::vector<unsigned char> bytes(n / 2 + 1);
    const size_t got = decoder.Decode(text.data() + at, n, bytes.data());
    out.append(reinterpret_cast<const char*>(bytes.data()), got);
  }
  return out;
}

TEST(HexPageDecoder, CharactersToBytesInAnyBlocking) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  // Some expected strings are split in two because a hexadecimal escape takes as many digits as
  // follow: "\x04A" would be one character, 0x4A.
  const Case cases[] = {
      {"4142", "AB"},
      {"a03F", std::string(1, '\x03')},  // "a" ignored, "F" dropped at the end
      {"ff41ab", "A"},                   // lower-case letters are not digits
      {"41\r\n4\n2", "A\x04"},           // a digit before a line end stands alone
      {"4a41",
       "\x04"
       "A"},                                 // ... and so before a lower-case letter
      {"<p class=\"41\">42<br>\n43", "BC"},  // markup is skipped whatever it holds
      {"4<b>1</b>42",
       "\x04\x01"
       "B"},                       // a "<" after a lone digit opens markup
      {"41<unclosed 42 43", "A"},  // no ">": decoding ends
      {"<>41>42", "AB"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    // The last size is one more than the length. It passes the text in a single call, and it gives
    // the empty text one round where it would otherwise have none.
    for (size_t block = 1; block <= text.size() + 1; ++block)
      EXPECT_EQ(Decode(text, block), c.bytes) << "text " << text << ", block " << block;
  }
}

// A library-like byte pattern that compresses moderately.
std::string SampleLibrary(size_t size) {
  std::string s(size, '\0');
  uint32_t seed = 12345;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top three bits range from 0 to 7, so about five bytes in eight follow the repeating
    // pattern of i and the rest are pseudo-random.
    s[i] = (seed >> 29) < 5 ? static_cast<char>(i & 0x3f) : static_cast<char>(seed >> 20);
  }
  return s;
}

TEST(ConvertHtm, PagesToLibraries) {
  const std::string library = SampleLibrary(20000);
  const std::string zlibPage = MakeModulePage(library, {}, PageCompression::kZlib, 37);
  const std::string gzipPage = MakeModulePage(library, {}, PageCompression::kGzip, 1);
  std::string compressed;
  ASSERT_TRUE(CompressLibrary(library, PageCompression::kZlib, compressed));
  std::string bareHex;
  // The bytes are read as unsigned so that the shift gives an index from 0 to 15. The digits are
  // upper case because the decoder ignores lower-case letters.
  for (unsigned char b : compressed) {
    static const char kDigits[] = "0123456789ABCDEF";
    bareHex += kDigits[b >> 4];
    bareHex += kDigits[b & 15];
  }
  // The first field, 4E20, is hexadecimal for 20000, the size of the sample library.
  const std::string header = "<html><body><p>S4E20 1A2B wc001234.dll wc Ravelor module<p>";
  // A "<" with no ">" after it is put halfway through the digits, so decoding stops there and the
  // compressed data is incomplete.
  const std::string cut =
      header + bareHex.substr(0, bareHex.size() / 2) + "<" + bareHex.substr(bareHex.size() / 2);

  struct Case {
    const char* name;
    std::string page;
    std::string library;
    bool prefixOnly = false;  // the output is a true prefix of the library
  };
  const Case cases[] = {
      {"zlib body wrapped and split over lines", zlibPage, library},
      {"gzip body, one pair per line", gzipPage, library},
      {"bare pairs right after the header", header + bareHex, library},
      {"body on the header's line, text after it", header + bareHex + "</body></html>", library},
      {"comment before the header", "<!-- mirror -->\n" + zlibPage, library},
      {"lower-case body decodes to nothing", header + "78da4b4c4a0600024d0127", ""},
      {"unclosed markup ends the body early", cut, library, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.file("page.htm"), c.page);
    // A successful conversion has to clear the text left from before.
    std::string error = "old text";
    // The result is 0 for each case, even the one whose body is cut short. Success alone does not
    // prove that the library is complete.
    ASSERT_EQ(ConvertHtm(dir.file("page.htm"), dir.file("lib.so"), error), 0);
    EXPECT_EQ(error, "");
    const std::string out = ReadFile(dir.file("lib.so"));
    if (c.prefixOnly) {
      // The output must be strictly shorter; a complete library would mean that the "<" had not
      // ended the body.
      EXPECT_LT(out.size(), c.library.size());
      EXPECT_EQ(out, c.library.substr(0, out.size()));
    } else {
      EXPECT_EQ(out, c.library);
    }
  }
}

TEST(ConvertHtm, RefusedPages) {
  TempDir dir;
  const std::string good = MakeModulePage("library", {});
  struct Case {
    const char* name;
    const char* content;  // null: no file
    std::string page;
    int32_t result;
    std::string error;
  };
  const std::string page = dir.file("wc001234.htm");
  // The 250 spaces leave just six characters of the header within the first 256 bytes. The zero
  // byte is built with an explicit length, as the literal alone would give an empty string.
  const Case cases[] = {
      {"missing page", nullptr, "", 111, PageMissingText(page)},
      {"zero-byte page", "", "", 112, PageEmptyText(page)},
      {"not yet supported", "x", "<html><body><p>Not Yet Supported<p>", 135, kNotYetSupportedText},
      {"header beyond the first 256 bytes", "x", std::string(250, ' ') + good, 114, kBadPageHeaderText},
      {"header with four fields", "x", "<html><body><p>S1 2 three four<p>41", 114, kBadPageHeaderText},
      {"header in other letter case", "x", "<HTML><BODY><P>S1 2 a b c<P>41", 114, kBadPageHeaderText},
      {"header after a zero byte", "x", std::string("\0", 1) + good, 114, kBadPageHeaderText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(page.c_str());
    // The content field merely says whether a file is written; its bytes come from the page field.
    if (c.content) WriteFile(page, c.page);
    WriteFile(dir.file("lib.so"), "previous");
    std::string error;
    EXPECT_EQ(ConvertHtm(page, dir.file("lib.so"), error), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ReadFile(dir.file("lib.so")), "previous");  // untouched on refusal
  }
}

// The header's numbers mean nothing agreed: publishers write any hexadecimal
// numbers (or none) there, and the page converts whatever they say. Only the
// expansion bound holds the conversion, and it can be canceled.
TEST(ConvertHtm, HeaderNumbersAreReadButNotUsed) {
  TempDir dir;
  const std::string library = SampleLibrary(20000);
  const std::string page = MakeModulePage(library, {});
  // The opening "<html><body><p>" takes 15 characters, so a search from 16 finds the "<p>" that
  // closes the header. Adding 3 keeps that tag in the header.
  const std::string header = page.substr(0, page.find("<p>", 16) + 3);
  const std::string body = page.substr(header.size());
  // Starts at the second number. The helper below cuts once more at the next space, which replaces
  // both numbers and keeps the remaining fields.
  const std::string rest = header.substr(header.find(' ') + 1);
  auto withFields = [&](const std::string& first, const std::string& second) {
    return "<html><body><p>S" + first + " " + second + rest.substr(rest.find(' ')) + body;
  };
  const std::string path = dir.file("page.htm");
  struct Case {
    const char* name;
    std::string page;
    uint64_t bound;
    int32_t result;
    std::string error;
  };
  // A bound of 0 does not stop the 20000 bytes. Otherwise the bound is inclusive: 20000 lets the
  // library through and 19999 refuses it. The field 4E1F is 19999, one less than the true size,
  // and does no harm.
  const Case cases[] = {
      {"the true size", page, 0, 0, ""},
      {"a first number smaller than the library", withFields("4E1F", "0"), 0, 0, ""},
      {"a first number of 1", withFields("1", "1"), 20000, 0, ""},
      {"numbers far larger than the bound", withFields("FFFFFFFFFFFFFFFFFFFF", "FFFFFFFF"), 20000, 0, ""},
      {"fields that are no numbers", withFields("size", "x"), 20000, 0, ""},
      {"past the bound, whatever the header says", page, 19999, 114, ExpandsTooFarText(path, 19999)},
      {"past the bound with a small first number", withFields("10", "0"), 100, 114,
       ExpandsTooFarText(path, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.page);
    std::string error;
    ConvertLimits limits;
    limits.maxBytes = c.bound;
    EXPECT_EQ(ConvertHtm(path, dir.file("lib.so"), error, limits), c.result);
    EXPECT_EQ(error, c.error);
    // The refusals in this table are all for size, so the flag has to match a nonzero result
    // exactly.
    EXPECT_EQ(limits.refusedForSize, c.result != 0);
    if (c.result == 0) {
      EXPECT_EQ(ReadFile(dir.file("lib.so")), library);
    }
  }

  // A large page asks before each block; false cancels.
  WriteFile(path, MakeModulePage(SampleLibrary(400000), {}));
  int asked = 0;
  ConvertLimits limits;
  // The first call returns true and the second false. A final count of 2 shows that one block was
  // let through and that nothing was asked after the cancel.
  limits.keepGoing = [&asked] { return ++asked < 2; };
  std::string error;
  EXPECT_EQ(ConvertHtm(path, dir.file("lib.so"), error, limits), 1);
  EXPECT_EQ(error, kCanceledText);
  EXPECT_EQ(asked, 2);
}

}  // namespace
