// Throughput of the one-pass whole and tail digests of a 64 MiB file against
// one plain MD5 pass over the same bytes. Every byte goes through two MD5
// streams in the pair, so 0.5 of the single pass is the limit; 0.45 is the
// target.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/file_ptr.h"
#include "interleaved.h"

namespace {

constexpr size_t kFileSize = 64u << 20;

std::string MakeFile() {
  char pattern[] = "/tmp/rvbench-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return std::string();
  close(fd);
  FilePtr file = OpenFile(pattern, "wb");
  std::vector<unsigned char> block(1 << 20);
  uint32_t seed = 1;
  for (size_t written = 0; written < kFileSize; written += block.size()) {
    for (unsigned char& b : block) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<unsigned char>(seed >> 24);
    }
    std::fwrite(block.data(), 1, block.size(), file.get());
  }
  if (!CloseFile(file)) return std::string();
  return pattern;
}

// One plain libcrypto MD5 pass, reading the same way the digest helper does.
std::string PlainMd5(const std::string& path) {
  FilePtr file = OpenFile(path, "rb");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  std::vector<unsigned char> buffer(64 * 1024);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
    EVP_DigestUpdate(ctx.get(), buffer.data(), got);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  return DigestText(digest);
}

// Keeps each benchmark's best throughput over its repetitions for the closing
// ratio: the best run is the one least disturbed by other work on the machine.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (run.run_type != Run::RT_Iteration || it == run.counters.end()) continue;
      double& best = rates[run.run_name.function_name];
      if (it->second.value > best) best = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  // Throughput is taken from CPU time.
  InitializeInterleaved(argc, argv);
  const std::string path = MakeFile();
  if (path.empty()) {
    std::fprintf(stderr, "cannot write the 64 MiB test file in /tmp\n");
    return 1;
  }
  if (FileDigests(path).whole != PlainMd5(path)) {
    std::fprintf(stderr, "the two digests disagree\n");
    std::remove(path.c_str());
    return 1;
  }

  benchmark::RegisterBenchmark(
      "PlainMd5",
      [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(PlainMd5(path));
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
      })
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.5)
      ->Repetitions(8);
  benchmark::RegisterBenchmark(
      "WholeAndTailDigests",
      [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(FileDigests(path));
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
      })
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.5)
      ->Repetitions(8);

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::remove(path.c_str());

  const double plain = reporter.rates["PlainMd5"];
  const double pair = reporter.rates["WholeAndTailDigests"];
  if (plain > 0 && pair > 0) {
    std::printf("best of 8 repetitions each\n");
    std::printf("plain MD5 pass:          %8.1f MiB/s\n", plain / (1 << 20));
    std::printf("whole and tail digests:  %8.1f MiB/s\n", pair / (1 << 20));
    std::printf("ratio: %.3f (target at least 0.45)\n", pair / plain);
  }
  return 0;
}
