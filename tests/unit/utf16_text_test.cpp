// The conversion between the program's UTF-8 text and the UTF-16 of Windows'
// system calls, and the file operations of base/ with names in several
// scripts (on Windows these go through that conversion to the wide calls).
#include "base/utf16_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "base/file_ptr.h"
#include "base/run_lock.h"
#include "base/system_calls.h"
#include "support/temp_dir.h"

namespace {

// One text in both encodings, with a label that names the failing case in messages. The two
// lengths differ by script: the Cyrillic sample is 8 bytes but 4 UTF-16 units, and the game
// controller is 4 bytes and 2 units.
struct Sample {
  const char* script;
  std::string utf8;
  std::u16string utf16;
};

// The controller is U+1F3AE: less 0x10000 that leaves 0xF3AE, whose upper bits 0x3C give the high
// half 0xD83C and whose low ten bits 0x3AE give 0xDFAE. The empty entry requires that empty text
// converts with success instead of counting as refused.
const Sample kSamples[] = {
    {"ASCII", "Games", u"Games"},
    {"Latin", "\xC3\x89t\xC3\xA9", u"\u00C9t\u00E9"},                               // Été
    {"Cyrillic", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0", u"\u0418\u0433\u0440\u0430"},  // Игра
    {"CJK", "\xE6\xB8\xB8\xE6\x88\x8F", u"\u6E38\u620F"},                           // 游戏
    {"outside the BMP", "\xF0\x9F\x8E\xAE",
     std::u16string{char16_t(0xD83C), char16_t(0xDFAE)}},  // game controller
    {"empty", "", u""},
};

}  // namespace

TEST(Utf16Text, NamesInEveryScriptConvertBothWays) {
  for (const Sample& sample : kSamples) {
    std::u16string utf16;
    ASSERT_TRUE(Utf8ToUtf16(sample.utf8, utf16)) << sample.script;
    EXPECT_EQ(utf16, sample.utf16) << sample.script;
    std::string utf8;
    ASSERT_TRUE(Utf16ToUtf8(utf16, utf8)) << sample.script;
    EXPECT_EQ(utf8, sample.utf8) << sample.script;
    // The path must come back byte for byte, so the forward slash after the drive may not turn
    // into a backslash on the way.
    EXPECT_EQ(Utf8FromPath(PathFromUtf8("C:/" + sample.utf8)), "C:/" + sample.utf8) << sample.script;
  }
}

TEST(Utf16Text, TextThatIsNotUtf8IsRefusedWithWhereItBreaks) {
  const struct {
    const char* what;
    std::string text;
    // Counts bytes from 0 to the start of the broken character, not to the byte where decoding
    // fails: "ab" with two of three CJK bytes gives 2, not 4.
    size_t badOffset;
    const char* description;
  } kCases[] = {
      {"Latin-1 byte", "Caf\xE9", 3, "the text is not UTF-8: byte 0xE9 at offset 3"},
      {"stray continuation byte", "a\x80", 1, "the text is not UTF-8: byte 0x80 at offset 1"},
      {"character cut short", "ab\xE6\xB8", 2, "the text is not UTF-8: byte 0xE6 at offset 2"},
      {"overlong slash", "\xC0\xAF", 0, "the text is not UTF-8: byte 0xC0 at offset 0"},
      {"overlong three bytes", "\xE0\x80\xAF", 0, "the text is not UTF-8: byte 0xE0 at offset 0"},
      {"encoded surrogate", "x\xED\xA0\x80", 1, "the text is not UTF-8: byte 0xED at offset 1"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, "the text is not UTF-8: byte 0xF4 at offset 0"},
  };
  for (const auto& c : kCases) {
    // Both outputs start with values that no case expects, so a refusal that leaves the text
    // uncleared or the offset unset fails the checks.
    std::u16string utf16 = u"left over";
    size_t badOffset = 99;
    EXPECT_FALSE(Utf8ToUtf16(c.text, utf16, &badOffset)) << c.what;
    EXPECT_TRUE(utf16.empty()) << c.what;
    EXPECT_EQ(badOffset, c.badOffset) << c.what;
    // Takes the offset just reported, not the expected one, so the two functions are checked as a
    // caller would chain them.
    EXPECT_EQ(DescribeInvalidUtf8(c.text, badOffset), c.description) << c.what;
  }
}

TEST(Utf16Text, ASurrogateWithoutItsOtherHalfIsRefused) {
  const struct {
    const char* what;
    std::u16string text;
    // Counts UTF-16 units. For a high half before a letter it points at the half (0), not at the
    // letter that should have been its partner (1).
    size_t badOffset;
  } kCases[] = {
      {"high half at the end", std::u16string(u"ab") + char16_t(0xD83C), 2},
      {"high half before a letter", std::u16string(1, char16_t(0xD83C)) + u"a", 0},
      {"low half alone", std::u16string(u"a") + char16_t(0xDFAE) + u"b", 1},
  };
  for (const auto& c : kCases) {
    std::string utf8 = "left over";
    size_t badOffset = 99;
    EXPECT_FALSE(Utf16ToUtf8(c.text, utf8, &badOffset)) << c.what;
    EXPECT_TRUE(utf8.empty()) << c.what;
    EXPECT_EQ(badOffset, c.badOffset) << c.what;
  }
}

// The file operations the program builds on, in directories named in each
// script: made, found, written, read back, replaced, locked and removed.
TEST(Utf16Text, FileOperationsTakeNamesInEveryScript) {
  TempDir dir;
  for (const Sample& sample : kSamples) {
    // The empty sample serves the conversion tests only; it gives no name for a folder or file.
    if (sample.utf8.empty()) continue;
    const std::string folder = dir.file(sample.utf8);
    ASSERT_TRUE(EnsureDirectory(folder)) << sample.script;
    EXPECT_TRUE(IsDirectory(folder)) << sample.script;
    // The name that was made is the one asked for, read back by the library.
    EXPECT_TRUE(std::filesystem::is_directory(PathFromUtf8(folder))) << sample.script;
    EXPECT_FALSE(IsLink(folder)) << sample.script;

    const std::string file = folder + "/" + sample.utf8 + ".txt";
    FilePtr out = OpenFile(file, "wb");
    ASSERT_TRUE(out) << sample.script;
    ASSERT_EQ(std::fwrite(sample.utf8.data(), 1, sample.utf8.size(), out.get()), sample.utf8.size());
    ASSERT_TRUE(CloseFile(out)) << sample.script;

    // The call puts the name it really made into this string, which is why the rename below can
    // use it as its source.
    std::string scratch = folder + "/new-XXXXXX";
    FilePtr made(CreateUniqueFile(scratch));
    ASSERT_TRUE(made) << sample.script;
    ASSERT_TRUE(CloseFile(made)) << sample.script;
    const std::string renamed = folder + "/" + sample.utf8 + ".new";
    ASSERT_TRUE(RenameWithoutReplacing(scratch, renamed)) << sample.script;
    ASSERT_TRUE(ReplaceByRename(renamed, file)) << sample.script;
    EXPECT_TRUE(FileExists(file)) << sample.script;
    // The sample's bytes were written to this name earlier and the new file has none, so empty
    // contents show that the replacement took place.
    EXPECT_EQ(ReadFile(file), "") << sample.script;
    EXPECT_FALSE(IsFileInUse(file)) << sample.script;

    RunLock lock;
    EXPECT_TRUE(lock.Acquire(folder + "/run.lock", Timing::ms(0))) << sample.script;
    lock.Release();

    std::string subfolder = folder + "/tmpXXXXXX";
    ASSERT_TRUE(CreateUniqueDirectory(subfolder)) << sample.script;
    EXPECT_TRUE(RemoveEmptyDirectory(subfolder)) << sample.script;
    EXPECT_TRUE(RemoveFile(file)) << sample.script;
    EXPECT_FALSE(FileExists(file)) << sample.script;
  }
}

#ifdef _WIN32
// At the wide calls: a name that is not UTF-8 names no file; a broken name
// from the system still reads.
TEST(Utf16Text, TheWideBoundaryRefusesWhatIsNotUtf8) {
  // Cleared first because an empty result alone could also mean empty input; errno is what tells a
  // refusal apart.
  errno = 0;
  EXPECT_EQ(WideFromUtf8("Caf\xE9"), L"");
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_EQ(WideFromUtf8("\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0"), L"\u0418\u0433\u0440\u0430");
  // Unlike Utf16ToUtf8, this direction replaces a lone half with U+FFFD (EF BF BD). The expected
  // literal is split because "b" is a hex digit and would otherwise join the escape before it.
  EXPECT_EQ(Utf8FromWide(std::wstring(L"a") + wchar_t(0xD83C) + L"b"),
            "a\xEF\xBF\xBD"
            "b");
  TempDir dir;
  EXPECT_FALSE(OpenFile(dir.file("Caf\xE9"), "wb"));
  EXPECT_FALSE(EnsureDirectory(dir.file("Caf\xE9")));
}
#endif
