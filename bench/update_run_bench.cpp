// A whole update run against the cost of its own work: 20 configured games,
// each getting a client, an agent and a server module of 1 MiB from a
// mirror on the loopback update server, with every fixed wait set to zero;
// beside it the bare conversion and digests of the same 60 module pages.
// Both report wall time and the process's CPU time; the target is a run of
// at most 1.2 times the bare work.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "base/timing.h"
#include "config/global_config.h"
#include "config/module_names.h"
#include "engine/convert_htm.h"
#include "engine/updater.h"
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
    for (int i = 0; i < 300 && !fs::exists(portFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    GlobalConfig& config = ResetGlobalConfig();
    for (int g = 0; g < kGames; ++g) {
      fs::create_directories(world.GameDir(g));
      config.AddConfiguredGame(std::make_unique<ConfiguredGame>(AbbreviationOf(g), world.GameDir(g)));
    }
    state.ResumeTiming();

    RVGameUpdater updater;
    updater.SetProgress(0);
    std::string errorText;
    const int32_t result = updater.RunUpdate(nullptr, errorText);
    if (result != UpdateResult::Ok) state.SkipWithError(("update run failed: " + errorText).c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kGames * 3 * kModuleSize);
}
BENCHMARK(BM_UpdateRun)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Repetitions(3);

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
BENCHMARK(BM_BareConvertAndDigest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
