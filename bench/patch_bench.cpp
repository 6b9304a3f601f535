// Patch against page: for pairs of real library versions (an older one that
// a game has installed, a newer one that is published), the bytes a program
// moves and the time it takes at the program's fixed download pace (a pause
// of Timing's blockPause, 100 ms, after every 4096-byte block), for the whole
// module page and for the patch that the publisher writes beside it; plus the
// processor time of turning each into the library (converting the page,
// applying the patch). All pairs side by side in one run.
//
//   build/bench/patch_bench NAME OLD NEW [NAME OLD NEW ...]
//
// bench/patch_inputs.sh prepares the pairs of the README's figures and runs it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/binary_patch.h"
#include "base/module_page_writer.h"
#include "base/timing.h"
#include "engine/convert_htm.h"

namespace {

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return static_cast<bool>(in) && !bytes.empty();
}

// Seconds of pauses at the pace for a body of `bytes` (the transfer itself
// on a fast line is negligible beside them).
double PacedSeconds(uint64_t bytes) {
  const double blocks = std::ceil(static_cast<double>(bytes) / 4096.0);
  return blocks * static_cast<double>(Timing().blockPause.count()) / 1000.0;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Row {
  std::string name;
  uint64_t oldBytes = 0, newBytes = 0, pageBytes = 0, patchBytes = 0;
  double convertCpu = 0, applyCpu = 0;
  bool ok = false;
};

Row Measure(const std::string& name, const std::string& oldPath, const std::string& newPath) {
  Row row;
  row.name = name;
  std::string older, newer;
  if (!ReadWhole(oldPath, older) || !ReadWhole(newPath, newer)) {
    std::fprintf(stderr, "%s: cannot read %s or %s\n", name.c_str(), oldPath.c_str(), newPath.c_str());
    return row;
  }
  row.oldBytes = older.size();
  row.newBytes = newer.size();
  const std::string page = MakeModulePage(newer, ModulePageHeader{});
  std::string patch;
  if (page.empty() || !MakeBinaryPatch(older, newer, patch)) return row;
  row.pageBytes = page.size();
  row.patchBytes = patch.size();

  const std::string pagePath = "/tmp/rv_patch_bench_page.htm", libraryPath = "/tmp/rv_patch_bench_library";
  std::ofstream(pagePath, std::ios::binary) << page;
  std::string reason;
  double start = CpuSeconds();
  const bool converted = ConvertHtm(pagePath, libraryPath, reason) == 0;
  row.convertCpu = CpuSeconds() - start;
  std::string made;
  start = CpuSeconds();
  const bool applied = ApplyBinaryPatch(older, patch, newer.size(), made);
  row.applyCpu = CpuSeconds() - start;
  std::string convertedBytes;
  ReadWhole(libraryPath, convertedBytes);
  std::remove(pagePath.c_str());
  std::remove(libraryPath.c_str());
  row.ok = converted && applied && made == newer && convertedBytes == newer;
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 1) % 3 != 0) {
    std::fprintf(stderr, "usage: patch_bench NAME OLD NEW [NAME OLD NEW ...]\n");
    return 2;
  }
  std::vector<Row> rows;
  for (int i = 1; i + 2 < argc; i += 3) rows.push_back(Measure(argv[i], argv[i + 1], argv[i + 2]));
  std::printf("%-40s %10s %10s %10s %10s %8s %9s %9s %9s %9s\n", "pair", "old B", "new B", "page B",
              "patch B", "ratio", "page s", "patch s", "conv cpu", "apply cpu");
  int status = 0;
  for (const Row& r : rows) {
    if (!r.ok) {
      std::printf("%-40s failed\n", r.name.c_str());
      status = 1;
      continue;
    }
    std::printf("%-40s %10llu %10llu %10llu %10llu %7.2f%% %9.1f %9.1f %9.3f %9.3f\n", r.name.c_str(),
                static_cast<unsigned long long>(r.oldBytes), static_cast<unsigned long long>(r.newBytes),
                static_cast<unsigned long long>(r.pageBytes), static_cast<unsigned long long>(r.patchBytes),
                100.0 * static_cast<double>(r.patchBytes) / static_cast<double>(r.pageBytes),
                PacedSeconds(r.pageBytes) + r.convertCpu, PacedSeconds(r.patchBytes) + r.applyCpu,
                r.convertCpu, r.applyCpu);
  }
  return status;
}
