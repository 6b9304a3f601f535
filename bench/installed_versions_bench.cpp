// The game list with many games: 50 configured games with five 4 MiB module
// libraries each (the test build's modules padded with data). Measured side
// by side in one run:
//   - reading every installed version with nothing remembered,
//   - the same read with everything remembered,
//   - the digest pair and the library load of every file, one after another
//     (the work a read without remembered data has to do),
// and, when a display is available (run under xvfb-run), whole-program starts
// of build/rvsetup to the shown main window with an empty list and with the
// 50 games (second start, so their reads are remembered).
// Targets: remembered read at most 2 % of the first read; first read at most
// 1.1x the digest-and-load work; 50-game window at most 1.3x the empty one.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "base/file_ptr.h"
#include "base/timing.h"
#include "config/global_config.h"
#include "config/module_probe.h"
#include "config/module_reading.h"
#include "interleaved.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kGames = 50;
constexpr size_t kModuleSize = 4u << 20;
constexpr int kProgramStarts = 5;

struct ModuleFileSpec {
  const char* name;
  const char* source;  // a test module
  const char* entry;
  int arguments;
};
const ModuleFileSpec kFiles[] = {
    {"rvcl", "client_2345.so", "cb", 5}, {"rvcls", "client_2346.so", "cb", 5},
    {"rvag", "agent_12.so", "a", 4},     {"rvags", "agent_13.so", "a", 4},
    {"rvsv", "server_3001.so", "sb", 6},
};

std::string MakeDirectory(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// A module library followed by data up to 4 MiB (the loader reads only what
// the library's headers describe, so the padded file still loads).
bool WritePaddedModule(const std::string& source, const std::string& target, uint32_t seed) {
  FilePtr in = OpenFile(source, "rb");
  if (!in) return false;
  std::vector<unsigned char> bytes(kModuleSize);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), in.get());
  if (got == 0 || got >= kModuleSize) return false;
  for (size_t i = got; i < bytes.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<unsigned char>(seed >> 24);
  }
  FilePtr out = OpenFile(target, "wb");
  return out && std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size() && CloseFile(out);
}

bool BuildWorld(const std::string& world) {
  for (int g = 0; g < kGames; ++g) {
    const std::string rv = world + "/game" + std::to_string(g) + "/rv/";
    fs::create_directories(rv);
    for (size_t f = 0; f < std::size(kFiles); ++f)
      if (!WritePaddedModule(std::string(RVBENCH_MODULE_DIR "/") + kFiles[f].source,
                             rv + kFiles[f].name + ".so", static_cast<uint32_t>(g * 5 + f + 1)))
        return false;
  }
  return true;
}

// The digest pair and the version of one file, loaded and asked as the
// reader does, without anything remembered or any threads.
int32_t DigestAndLoad(const std::string& path, const ModuleFileSpec& spec) {
  benchmark::DoNotOptimize(FileDigests(path));
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return -1;
  int32_t version = -1;
  if (void* symbol = dlsym(library, spec.entry)) {
    if (spec.arguments == 5)
      version =
          reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t)>(symbol)(0, 17, 0, 0, 0);
    else if (spec.arguments == 4)
      version = reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>(symbol)(0, 77, 0, 0);
    else
      version = reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>(symbol)(
          0, 17, 0, 0, 0, 0);
  }
  dlclose(library);
  return version;
}

// Keeps each benchmark's best wall time over its repetitions: the best run is
// the one least disturbed by other work on the machine.
class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
      auto [it, added] = best.emplace(run.run_name.function_name, seconds);
      if (!added && seconds < it->second) it->second = seconds;
    }
  }
  std::map<std::string, double> best;
};

// --- whole-program starts --------------------------------------------------

// libX11 is opened at run time, as the program tests do.
struct X11 {
  std::unique_ptr<void, int (*)(void*)> lib{dlopen("libX11.so.6", RTLD_NOW), dlclose};
  template <typename F>
  F Get(const char* name) {
    return lib ? reinterpret_cast<F>(dlsym(lib.get(), name)) : nullptr;
  }
};

// Starts the program in `dir` with its home in dir/home and returns the
// seconds until its main window ("RVSetup ...") is mapped; -1 on failure.
double TimeToMainWindow(const std::string& dir) {
  X11 x;
  auto openDisplay = x.Get<Display* (*)(const char*)>("XOpenDisplay");
  auto closeDisplay = x.Get<int (*)(Display*)>("XCloseDisplay");
  auto rootWindow = x.Get<Window (*)(Display*)>("XDefaultRootWindow");
  auto selectInput = x.Get<int (*)(Display*, Window, long)>("XSelectInput");
  auto pending = x.Get<int (*)(Display*)>("XPending");
  auto nextEvent = x.Get<int (*)(Display*, XEvent*)>("XNextEvent");
  auto fetchName = x.Get<Status (*)(Display*, Window, char**)>("XFetchName");
  auto xfree = x.Get<int (*)(void*)>("XFree");
  auto connection = x.Get<int (*)(Display*)>("XConnectionNumber");
  auto sync = x.Get<int (*)(Display*, Bool)>("XSync");
  if (!openDisplay || !closeDisplay || !rootWindow || !selectInput || !pending || !nextEvent || !fetchName ||
      !xfree || !connection || !sync)
    return -1;
  std::unique_ptr<Display, int (*)(Display*)> display(openDisplay(nullptr), closeDisplay);
  if (!display) return -1;
  // Without a window manager, top-level windows are children of the root.
  selectInput(display.get(), rootWindow(display.get()), SubstructureNotifyMask);
  sync(display.get(), False);

  const std::string program = dir + "/rvsetup.run";
  std::vector<std::string> env{"HOME=" + dir + "/home"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "RVSETUP_", 8) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string accept = "--i-accept-the-rv-eula";
  char* argv[] = {const_cast<char*>(program.c_str()), accept.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  double seconds = -1;
  const auto deadline = start + std::chrono::seconds(60);
  while (seconds < 0 && std::chrono::steady_clock::now() < deadline) {
    if (!pending(display.get())) {
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(connection(display.get()), &fds);
      timeval wait{0, 100000};
      select(connection(display.get()) + 1, &fds, nullptr, nullptr, &wait);
      continue;
    }
    XEvent event;
    nextEvent(display.get(), &event);
    if (event.type != MapNotify) continue;
    char* name = nullptr;
    if (fetchName(display.get(), event.xmap.window, &name) && name) {
      if (std::strncmp(name, "RVSetup", 7) == 0)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      xfree(name);
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return seconds;
}

// A program directory with the configuration and a list of `games` games.
std::string MakeProgramDirectory(const std::string& world, int games) {
  const std::string dir = MakeDirectory("rvbench-program");
  if (dir.empty()) return dir;
  fs::copy_file(RVBENCH_PROGRAM, dir + "/rvsetup.run");
  fs::create_directories(dir + "/home");
  FilePtr config = OpenFile(dir + "/rvgame.htm", "wb");
  std::fputs("# Latest versions of rvsetup\n<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 K L\n",
             config.get());
  CloseFile(config);
  FilePtr list = OpenFile(dir + "/rvuser.htm", "wb");
  for (int g = 0; g < games; ++g) std::fprintf(list.get(), "<p> game bf2 %s/game%d/\n", world.c_str(), g);
  CloseFile(list);
  return dir;
}

// The best of several starts after one start that is not counted (it fills
// the remembered reads and the system's caches).
double BestStart(const std::string& dir) {
  if (TimeToMainWindow(dir) < 0) return -1;
  double best = -1;
  for (int i = 0; i < kProgramStarts; ++i) {
    const double s = TimeToMainWindow(dir);
    if (s < 0) return -1;
    if (best < 0 || s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // Reading installed versions starts copies of this program to ask module
  // libraries: such a copy does only that.
  if (IsModuleProbeCommand(argc, argv)) return RunModuleProbe(argc, argv);
  InitializeInterleaved(argc, argv);

  const std::string world = MakeDirectory("rvbench-world");
  std::printf("building %d games with five %zu MiB modules each in %s\n", kGames, kModuleSize >> 20,
              world.c_str());
  if (world.empty() || !BuildWorld(world)) {
    std::fprintf(stderr, "cannot build the games (build the test modules first: target rvtest_modules)\n");
    return 1;
  }
  const auto built = std::chrono::steady_clock::now();

  const GlobalConfig config;
  std::vector<std::unique_ptr<ConfiguredGame>> games;
  for (int g = 0; g < kGames; ++g)
    games.push_back(std::make_unique<ConfiguredGame>("bf2", world + "/game" + std::to_string(g) + "/"));
  const std::string cacheFile = world + "/rvmodules.dat";
  setenv("RVSETUP_MODULE_CACHE", cacheFile.c_str(), 1);
  // The files were written just now; a real installation's are older.
  Timing timing = GetTiming();
  timing.moduleSettleTime = Timing::ms(0);
  SetTiming(timing);

  ReadInstalledVersionsOf(config, games);
  if (games.back()->serverVersion != 3001 || games.front()->clientDigest.empty()) {
    std::fprintf(stderr, "the padded modules do not read as expected\n");
    return 1;
  }

  benchmark::RegisterBenchmark("FirstRead",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   state.PauseTiming();
                                   std::remove(cacheFile.c_str());
                                   state.ResumeTiming();
                                   ReadInstalledVersionsOf(config, games);
                                 }
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(4);
  benchmark::RegisterBenchmark("FirstReadOneThread",
                               [&](benchmark::State& state) {
                                 setenv("RVSETUP_DIGEST_THREADS", "1", 1);
                                 for (auto _ : state) {
                                   state.PauseTiming();
                                   std::remove(cacheFile.c_str());
                                   state.ResumeTiming();
                                   ReadInstalledVersionsOf(config, games);
                                 }
                                 unsetenv("RVSETUP_DIGEST_THREADS");
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(4);
  benchmark::RegisterBenchmark("RememberedRead",
                               [&](benchmark::State& state) {
                                 ReadInstalledVersionsOf(config, games);  // everything remembered
                                 for (auto _ : state) ReadInstalledVersionsOf(config, games);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(0.2)
      ->Repetitions(4);
  benchmark::RegisterBenchmark(
      "DigestsAndLoads",
      [&](benchmark::State& state) {
        for (auto _ : state)
          for (int g = 0; g < kGames; ++g)
            for (const ModuleFileSpec& spec : kFiles)
              benchmark::DoNotOptimize(
                  DigestAndLoad(world + "/game" + std::to_string(g) + "/rv/" + spec.name + ".so", spec));
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(4);

  BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double first = reporter.best["FirstRead"];
  const double firstOne = reporter.best["FirstReadOneThread"];
  const double remembered = reporter.best["RememberedRead"];
  const double work = reporter.best["DigestsAndLoads"];
  std::printf("\nbest of 4 repetitions each, %d games x 5 modules of %zu MiB\n", kGames, kModuleSize >> 20);
  if (first > 0 && remembered > 0 && work > 0) {
    std::printf("first read (nothing remembered):   %9.1f ms\n", first * 1e3);
    std::printf("first read on one thread:          %9.1f ms\n", firstOne * 1e3);
    std::printf("remembered read:                   %9.3f ms\n", remembered * 1e3);
    std::printf("digest pair + load, one by one:    %9.1f ms\n", work * 1e3);
    std::printf("remembered / first:  %6.2f %%  (target at most 2 %%)\n", 100 * remembered / first);
    std::printf("first / digest+load: %6.3f    (target at most 1.1; one thread: %.3f)\n", first / work,
                firstOne / work);
  }

  if (!std::getenv("DISPLAY")) {
    std::printf("no display: whole-program starts skipped (run under xvfb-run)\n");
  } else {
    // Files changed within the program's settle time are not remembered.
    std::this_thread::sleep_until(built + std::chrono::milliseconds(2500));
    const std::string empty = MakeProgramDirectory(world, 0);
    const std::string full = MakeProgramDirectory(world, kGames);
    const double emptyStart = BestStart(empty);
    const double fullStart = BestStart(full);
    if (emptyStart > 0 && fullStart > 0) {
      std::printf("start to main window, empty list:  %9.1f ms (best of %d)\n", emptyStart * 1e3,
                  kProgramStarts);
      std::printf("start to main window, %d games:    %9.1f ms (second and later starts)\n", kGames,
                  fullStart * 1e3);
      std::printf("%d games / empty:    %6.3f    (target at most 1.3)\n", kGames, fullStart / emptyStart);
    } else {
      std::printf("the program's main window did not appear\n");
    }
    fs::remove_all(empty);
    fs::remove_all(full);
  }
  fs::remove_all(world);
  return 0;
}
