/*
 * Checks ExtractFirstEntry on archives built for each test: what it writes, which inputs it
 * refuses, what it leaves in the destination and where it stops. A test lists its archives and
 * their entries, has MakeZips write them all in one call, damages some by hand where needed and
 * then extracts. MakeZips has one form per platform with the same parameters, so the tests
 * themselves are the same on both.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/archive.h"
#include "support/stored_zip.h"
#include "support/temp_dir.h"

namespace {

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflated = true;
};

using ZipLayout = std::pair<std::string, std::vector<ZipEntry>>;  // archive path, entries

#ifdef _WIN32
// A Windows program under Wine cannot wait for the Linux python3: the
// archives come from the tests' own writer.
void MakeZips(const TempDir&, const std::vector<ZipLayout>& zips) {
  for (const auto& [zipPath, entries] : zips) {
    std::vector<ZipItem> items;
    for (const ZipEntry& entry : entries) items.push_back({entry.name, entry.data, entry.deflated});
    WriteFile(zipPath, ZipArchive(items));
  }
}
#else
// Writes zip archives with python3's zipfile module, an independent writer;
// one interpreter start for all of them.
void MakeZips(const TempDir& dir, const std::vector<ZipLayout>& zips) {
  // The script splits these lines at tabs, so names may contain spaces but no tab or line feed.
  // Entry data goes through files of its own and can hold any bytes; n runs on across archives, so
  // no data file is used twice.
  std::string manifest;
  int n = 0;
  for (const auto& [zipPath, entries] : zips) {
    manifest += "zip\t" + zipPath + "\n";
    for (const ZipEntry& entry : entries) {
      const std::string dataFile = dir.file("entry" + std::to_string(n++));
      WriteFile(dataFile, entry.data);
      manifest += "entry\t" + entry.name + "\t" + dataFile + "\t" + (entry.deflated ? "d" : "s") + "\n";
    }
  }
  WriteFile(dir.file("manifest"), manifest);
  // The shell gets the script in single quotes, so its Python uses double quotes only. Each "zip"
  // line closes the archive before it and the last line closes the final one; zipfile writes an
  // archive's directory on closing.
  const std::string command =
      "python3 -c 'import sys, zipfile\n"
      "z = None\n"
      "for line in open(sys.argv[1]).read().splitlines():\n"
      "    f = line.split(\"\\t\")\n"
      "    if f[0] == \"zip\":\n"
      "        z = z.close() if z else None\n"
      "        z = zipfile.ZipFile(f[1], \"w\")\n"
      "    else:\n"
      "        info = zipfile.ZipInfo(f[1])\n"
      "        info.compress_type = zipfile.ZIP_DEFLATED if f[3] == \"d\" else zipfile.ZIP_STORED\n"
      "        z.writestr(info, open(f[2], \"rb\").read())\n"
      "z.close()\n"
      "' '" +
      dir.file("manifest") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}
#endif

// Gives the same text on every run, exactly size bytes long, that compresses without being one
// repeated line: the numbers go 0, 7919, 5831 (15838 - 10007) and so on. The last line may be cut
// short.
std::string Sample(size_t size) {
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) s += "line " + std::to_string(i * 7919 % 10007) + "\n";
  s.resize(size);
  return s;
}

TEST(ExtractFirstEntry, WritesTheFirstEntryWhateverItsName) {
  TempDir dir;
  const std::string big = Sample(300000);
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"deflated", {{"rvsetup.run", big, true}}, big},
      {"stored", {{"x", "plain bytes", false}}, "plain bytes"},
      {"first of two", {{"a.bin", "first", true}, {"b.bin", "second", true}}, "first"},
      {"other name", {{"dir/other.exe", big, true}}, big},
      {"empty entry", {{"empty", "", true}}, ""},
  };
  std::vector<ZipLayout> zips;
  for (const Case& c : cases) zips.push_back({dir.file(std::string(c.name) + ".zip"), c.entries});
  MakeZips(dir, zips);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.file("out");
    // Longer than some of the expected results, such as the empty entry, so leftover bytes would
    // show in the comparison.
    WriteFile(out, "previous content that must go");
    EXPECT_EQ(ExtractFirstEntry(dir.file(std::string(c.name) + ".zip"), out), ExtractResult::kOk);
    EXPECT_EQ(ReadFile(out), c.expected);
  }
}

TEST(ExtractFirstEntry, RefusesUnreadableOrDamagedArchives) {
  TempDir dir;
  // The leading digits are a mark for finding the data; the badcrc entry is stored, so they stand
  // unchanged in its archive.
  const std::string data = "0123456789abcdefghijklmnopqrstuvwxyz" + Sample(5000);
  MakeZips(dir, {{dir.file("noentry.zip"), {}},
                 {dir.file("emptyname.zip"), {{"", data, true}}},
                 {dir.file("badcrc.zip"), {{"x", data, false}}},
                 {dir.file("cut.zip"), {{"x", Sample(200000), true}}}});
  WriteFile(dir.file("text.zip"), "this is not an archive\n");
  WriteFile(dir.file("empty.zip"), "");

  // A changed byte inside a stored entry: only the checksum shows it.
  std::string bytes = ReadFile(dir.file("badcrc.zip"));
  const size_t at = bytes.find("0123456789");
  ASSERT_NE(at, std::string::npos);
  // Turns the digit 3 into Z and leaves every length as it was.
  bytes[at + 3] = 'Z';
  WriteFile(dir.file("badcrc.zip"), bytes);

  bytes = ReadFile(dir.file("cut.zip"));
  // A zip's directory lies at its end, so the first half lacks it as well as part of the data.
  WriteFile(dir.file("cut.zip"), bytes.substr(0, bytes.size() / 2));

  // No step above creates missing.zip, so it stands for an archive that cannot be opened.
  for (const char* name :
       {"missing.zip", "noentry.zip", "emptyname.zip", "text.zip", "empty.zip", "badcrc.zip", "cut.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExtractFirstEntry(dir.file(name), dir.file("out")), ExtractResult::kNotArchive);
  }
}

TEST(ExtractFirstEntry, DestinationIsEmptiedFirstAndMustBeWritable) {
  TempDir dir;
  MakeZips(dir, {{dir.file("good.zip"), {{"x", "data", true}}}});
  WriteFile(dir.file("text.zip"), "not a zip");
  WriteFile(dir.file("out"), "old");
  EXPECT_EQ(ExtractFirstEntry(dir.file("text.zip"), dir.file("out")), ExtractResult::kNotArchive);
  // A refused archive still costs the old content: the file stays, but with no bytes.
  EXPECT_TRUE(FileExists(dir.file("out")));
  EXPECT_EQ(ReadFile(dir.file("out")), "");

  // The archive is a good one here, so the failure comes from the missing parent directory, which
  // extraction is not expected to create.
  EXPECT_EQ(ExtractFirstEntry(dir.file("good.zip"), dir.file("no/such/dir/out")),
            ExtractResult::kWriteFailed);
}

TEST(ExtractFirstEntry, StopsAtTheBoundOrWhenCanceled) {
  TempDir dir;
  const std::string data = Sample(300000);
  MakeZips(dir, {{dir.file("big.zip"), {{"x", data, true}}}, {dir.file("stored.zip"), {{"x", data, false}}}});
  for (const char* name : {"big.zip", "stored.zip"}) {
    SCOPED_TRACE(name);
    ExtractLimits limits;
    limits.maxBytes = data.size();  // exactly the entry's size passes
    EXPECT_EQ(ExtractFirstEntry(dir.file(name), dir.file("out"), limits), ExtractResult::kOk);
    // At 299999 the entry is one byte too long. Part of it may remain in the destination, but
    // never more than the bound.
    limits.maxBytes = data.size() - 1;
    EXPECT_EQ(ExtractFirstEntry(dir.file(name), dir.file("out"), limits), ExtractResult::kTooLarge);
    EXPECT_LE(ReadFile(dir.file("out")).size(), data.size() - 1);

    int asked = 0;
    limits.maxBytes = 0;
    // Says yes twice and no at the third call. A count of 3 shows that extraction asks repeatedly
    // along the way and not again after the refusal.
    limits.keepGoing = [&asked] { return ++asked < 3; };
    EXPECT_EQ(ExtractFirstEntry(dir.file(name), dir.file("out"), limits), ExtractResult::kCanceled);
    EXPECT_EQ(asked, 3);
  }
}

}  // namespace
