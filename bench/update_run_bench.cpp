// A whole update run against the cost of its own work: 20 configured games,
// each getting a client, an agent and a server module of 1 MiB from a
// mirror on the loopback update server, with every fixed wait set to zero;
// beside it the bare conversion and digests of the same 60 module pages, and
// that bare work plus writing every file the run must leave (the kept page
// and the library under its three names) once, in place, without network,
// scratch files or flushes to disk. All three report wall time and the
// process's CPU time (the server is another process); the target is a run of
// at most 1.2 times the bare work. The repetitions of the three alternate, and
// the closing table compares the best repetition of each.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "base/timing.h"
#include "config/module_names.h"
#include "config/module_probe.h"
#include "config/session.h"
#include "engine/convert_htm.h"
#include "engine/updater.h"
#include "interleaved.h"
#include "publish/mirror_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGames = 20;
constexpr size_t kModuleSize = 1u << 20;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A real module library padded to 1 MiB with code-like filler (trailing
// bytes do not stop it from loading).
void WriteModule(const std::string& source, const std::string& target, uint32_t seed) {
  std::string bytes = ReadAll(source);
  while (bytes.size() < kModuleSize) {
    seed = seed * 1664525u + 1013904223u;
    bytes += static_cast<char>((seed >> 24) & ((seed & 0x300) ? 0x1F : 0xFF));
  }
  std::ofstream(target, std::ios::binary) << bytes;
}

std::string AbbreviationOf(int game) {
  char name[8];
  std::snprintf(name, sizeof name, "g%02d", game);
  return name;
}

// Everything the two benchmarks share: the mirror, its server and a
// working directory for the program's files.
struct World {
  World() {
    char pattern[] = "/tmp/rvbench-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root + "/tmp");
    const std::string modules = RVBENCH_MODULE_DIR;
    WriteModule(modules + "/client_2345.so", root + "/client.so", 1);
    WriteModule(modules + "/agent_12.so", root + "/agent.so", 2);
    WriteModule(modules + "/server_3001.so", root + "/server.so", 3);
    MirrorManifest manifest;
    for (int g = 0; g < kGames; ++g) {
      const std::string name = AbbreviationOf(g);
      manifest.games.push_back({name, "Game " + name, {"K"}, {}});
      manifest.modules.push_back({name, 'K', kClientKind, 2345, root + "/client.so", false});
      manifest.modules.push_back({name, 'K', kAgentKind, 12, root + "/agent.so", false});
      manifest.modules.push_back({name, 'K', kServerKind, 3001, root + "/server.so", false});
    }
    std::string reason;
    if (!PublishMirror(manifest, root + "/mirror", reason)) {
      std::fprintf(stderr, "cannot publish: %s\n", reason.c_str());
      std::exit(1);
    }
    // The server sends in large pieces, so that its own speed (a separate
    // process, not counted) stays out of the run's wall time as far as it can.
    std::ofstream rules(root + "/rules.txt");
    for (int g = 0; g < kGames; ++g)
      for (const char* page : {"kc002345.htm", "ka000012.htm", "ks003001.htm"})
        rules << "/" << ModulePageServerPath(AbbreviationOf(g), page) << " chunk=65536\n";
    rules.close();
    StartServer();
    setenv("RVSETUP_SECURITY_SERVERS", base.c_str(), 1);
    setenv("RVSETUP_FILE_SERVERS", base.c_str(), 1);
    setenv("RVSETUP_MODULE_CACHE", "off", 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    fs::current_path(root);

    Timing timing;
    timing.blockPause = timing.afterGameUpdate = timing.shortWait = timing.newVersionNotice =
        timing.securityFilePause = timing.moduleStepPause = Timing::ms(0);
    SetTiming(timing);
  }
  ~World() {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(root, ec);
  }

  void StartServer() {
    const std::string portFile = root + "/port";
    server = fork();
    if (server == 0) {
      const std::string script = RVBENCH_SERVER_SCRIPT;
      const std::string mirror = root + "/mirror", log = root + "/requests.log", rules = root + "/rules.txt";
      std::freopen("/dev/null", "w", stdout);
      execlp("python3", "python3", "-I", "-S", script.c_str(), "--root", mirror.c_str(), "--log", log.c_str(),
             "--script", rules.c_str(), "--port-file", portFile.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 300 && !fs::exists(portFile); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    base = "http://127.0.0.1:" + ReadAll(portFile).substr(0, ReadAll(portFile).find('\n')) + "/";
  }

  std::string GameDir(int game) const { return root + "/games/" + AbbreviationOf(game) + "/"; }

  std::string root;
  std::string base;
  pid_t server = -1;
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_UpdateRun(benchmark::State& state) {
  World& world = TheWorld();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(world.root + "/games");
    fs::remove("rvgame.htm");
    Session session;
    GlobalConfig& config = session.Config();
    for (int g = 0; g < kGames; ++g) {
      fs::create_directories(world.GameDir(g));
      config.AddConfiguredGame(std::make_unique<ConfiguredGame>(AbbreviationOf(g), world.GameDir(g)));
    }
    state.ResumeTiming();

    RVGameUpdater updater(session);
    updater.SetProgress(0);
    std::string errorText;
    const int32_t result = updater.RunUpdate(nullptr, errorText);
    if (result != UpdateResult::Ok) state.SkipWithError(("update run failed: " + errorText).c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kGames * 3 * kModuleSize);
}
BENCHMARK(BM_UpdateRun)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// A plain copy: the bytes read and written once, nothing more.
bool WriteCopy(const std::string& source, const std::string& target) {
  FILE* in = std::fopen(source.c_str(), "rb");
  FILE* out = std::fopen(target.c_str(), "wb");
  bool ok = in && out;
  std::vector<char> block(64 * 1024);
  for (size_t got = 0; ok && (got = std::fread(block.data(), 1, block.size(), in)) > 0;)
    ok = std::fwrite(block.data(), 1, got, out) == got;
  if (in) std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  return ok;
}

// The same 60 pages converted and digested, nothing else.
void BM_BareConvertAndDigest(benchmark::State& state) {
  World& world = TheWorld();
  const std::string out = world.root + "/tmp/bare.so";
  for (auto _ : state) {
    for (int g = 0; g < kGames; ++g) {
      for (const char* page : {"kc002345.htm", "ka000012.htm", "ks003001.htm"}) {
        std::string errorText;
        const std::string path = world.root + "/mirror/" + ModulePageServerPath(AbbreviationOf(g), page);
        if (ConvertHtm(path, out, errorText) != 0) state.SkipWithError(errorText.c_str());
        benchmark::DoNotOptimize(FileDigests(out));
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kGames * 3 * kModuleSize);
}
BENCHMARK(BM_BareConvertAndDigest)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// The bare work plus the files a run leaves: each page kept, each library
// converted in its game's module directory and copied to its second fixed
// name (client and agent) and its versioned name.
void BM_BareWithFiles(benchmark::State& state) {
  World& world = TheWorld();
  const std::string games = world.root + "/bare-games";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(games);
    for (int g = 0; g < kGames; ++g) {
      fs::create_directories(games + "/" + AbbreviationOf(g) + "/rv/htm");
      fs::create_directories(games + "/" + AbbreviationOf(g) + "/rv/dll");
    }
    state.ResumeTiming();
    for (int g = 0; g < kGames; ++g) {
      const std::string rv = games + "/" + AbbreviationOf(g) + "/rv/";
      struct Page {
        const char* page;
        const char* fixed;
        const char* second;
        const char* versioned;
      };
      for (const Page& p : {Page{"kc002345.htm", "rvcl.so", "rvcls.so", "kc002345.s64"},
                            Page{"ka000012.htm", "rvag.so", "rvags.so", "ka000012.s64"},
                            Page{"ks003001.htm", "rvsv.so", nullptr, "ks003001.s64"}}) {
        std::string errorText;
        const std::string served = world.root + "/mirror/" + ModulePageServerPath(AbbreviationOf(g), p.page);
        const std::string kept = rv + "htm/" + p.page, fixed = rv + p.fixed;
        bool ok = WriteCopy(served, kept) && ConvertHtm(kept, fixed, errorText) == 0;
        benchmark::DoNotOptimize(FileDigests(fixed));
        if (p.second) ok = ok && WriteCopy(fixed, rv + p.second);
        ok = ok && WriteCopy(fixed, rv + "dll/" + p.versioned);
        if (!ok) state.SkipWithError(("cannot write the files of " + kept).c_str());
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kGames * 3 * kModuleSize);
}
BENCHMARK(BM_BareWithFiles)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// Keeps the best CPU and wall time of each benchmark over its repetitions:
// the best is the one least disturbed by other work on the machine.
class BestReporter : public benchmark::ConsoleReporter {
 public:
  struct Best {
    double cpu = 0, wall = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Best& best = times[run.run_name.function_name];
      const double cpu = run.GetAdjustedCPUTime(), wall = run.GetAdjustedRealTime();
      if (best.cpu == 0 || cpu < best.cpu) best.cpu = cpu;
      if (best.wall == 0 || wall < best.wall) best.wall = wall;
    }
  }
  std::map<std::string, Best> times;
};

}  // namespace

int main(int argc, char** argv) {
  // Reading installed versions starts copies of this program to ask module
  // libraries: such a copy does only that.
  if (IsModuleProbeCommand(argc, argv)) return RunModuleProbe(argc, argv);
  InitializeInterleaved(argc, argv);
  BestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto run = reporter.times["BM_UpdateRun"], bare = reporter.times["BM_BareConvertAndDigest"],
             files = reporter.times["BM_BareWithFiles"];
  if (run.cpu > 0 && bare.cpu > 0 && files.cpu > 0) {
    std::printf("best of 3 repetitions each          CPU ms   wall ms\n");
    std::printf("update run                        %8.0f  %8.0f\n", run.cpu, run.wall);
    std::printf("bare conversion and digests       %8.0f  %8.0f\n", bare.cpu, bare.wall);
    std::printf("bare work and the files written   %8.0f  %8.0f\n", files.cpu, files.wall);
    std::printf("run / bare work: %.2f CPU, %.2f wall (target at most 1.2)\n", run.cpu / bare.cpu,
                run.wall / bare.wall);
    std::printf("run / bare work with its files: %.2f CPU, %.2f wall\n", run.cpu / files.cpu,
                run.wall / files.wall);
  }
  return 0;
}
