// Time to load "rvgame.htm": a 1 MiB file of ordinary lines (thousands of
// games) against a 1 MiB file of long lines built to make a pattern matcher
// try every split (install hints whose fields never close, statements cut
// short) and to fill lists that refuse repeats (platform letters, digests).
// Both must load at a rate of the same order: the target is a hostile rate of
// at least a quarter of the ordinary one (a backtracking hint pattern, or
// repeat checks by scanning, need seconds for the hostile file).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "config/global_config.h"

namespace {

constexpr size_t kFileSize = 1u << 20;

std::string WriteTemp(const std::string& text) {
  char pattern[] = "/tmp/rvbench-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return std::string();
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written ? pattern : std::string();
}

std::string OrdinaryFile() {
  std::string text = "# Latest versions of rvsetup\n<p> rvsetup_ver K 32\n";
  for (int i = 0; text.size() < kFileSize; ++i) {
    const std::string game = "g" + std::to_string(i);
    text += "<p> game " + game + " \"Game number " + std::to_string(i) + "\"\n<p> game_os " + game +
            " W K L\n" + "<p> game_hint K " + game + " \"$HOME/games/" + game + "\"\n";
  }
  return text;
}

std::string HostileFile() {
  std::string text = "# Latest versions of rvsetup\n<p> game g \"G\"\n";
  const char* starts[] = {"<p> game_hint ", "<p> game_hint K g \"x\" ", "<p> game a \"", "<p> rvsetup_md5 K ",
                          "<p> game_os g "};
  for (int i = 0; text.size() < kFileSize; ++i) {
    std::string line = starts[i % 5];
    // Distinct words, so that lists that refuse repeats grow with the line.
    for (int word = 0; line.size() < 64 * 1024; ++word) line += "a" + std::to_string(word) + " ";
    text += line + "\"\n";
  }
  return text;
}

void Load(benchmark::State& state, const std::string& text) {
  const std::string path = WriteTemp(text);
  if (path.empty()) {
    state.SkipWithError("cannot write the file");
    return;
  }
  for (auto _ : state) {
    auto config = std::make_unique<GlobalConfig>('K', OsIdentity{"Unix", 0, 6, 1}, "/tmp");
    std::string error;
    benchmark::DoNotOptimize(config->Load(path, error));
  }
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_OrdinaryLines(benchmark::State& state) { Load(state, OrdinaryFile()); }
void BM_HostileLines(benchmark::State& state) { Load(state, HostileFile()); }
BENCHMARK(BM_OrdinaryLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
