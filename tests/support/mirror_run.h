// Whole update runs for engine tests: a mirror tree written by the publisher
// from the test module libraries and served by the loopback update server,
// a working directory of the test's own, a fresh configuration of the
// build's own platform, and waits that are recorded instead of slept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/session.h"
#include "engine/updater.h"
#include "support/loopback_mirror.h"
#include "support/scoped_current_dir.h"
#include "support/scoped_timing.h"
#include "support/test_modules.h"
#include "support/test_platform.h"

class MirrorRunTest : public ::testing::Test, public LoopbackMirror {
 public:  // also reached from the lambdas of case tables
  MirrorRunTest() {
    // Real waits, recorded: a wait is part of the behaviour, never slept.
    Timing t = ShortNetworkTiming();
    t.sleep = [this](Timing::ms d) {
      if (d.count() > 0) waits.push_back(d.count());
      if (duringWait) duringWait(d);
    };
    timing_ = std::make_unique<ScopedTiming>(t);
    NewProcess();
  }
  // What a new process starts with: a fresh configuration, no
  // "rvgame.htm" fetched yet.
  GlobalConfig& NewProcess() {
    return session.ReplaceConfig(
        std::make_unique<GlobalConfig>(test_platform::Letter(), test_platform::Os(), work.file("user")));
  }

  // Adds an entry of the game in a new directory work/<dir>; returns its path.
  std::string Configure(const std::string& abbreviation, const std::string& dir) {
    const std::string path = work.file(dir) + test_platform::kSeparator;
    std::filesystem::create_directories(path);
    auto game = std::make_unique<ConfiguredGame>(abbreviation, path);
    game->ReadInstalledVersions(Config());  // as loading the list does
    Config().AddConfiguredGame(std::move(game));
    return path;
  }

  // One update run as the window runs it; its reports land in `reports`.
  int32_t Run() {
    reports.clear();
    RVGameUpdater updater(session);
    updater.SetProgress(0);
    updater.fileInUse = fileInUse;
    const int32_t result = updater.RunUpdate(
        [this](int percent, const std::string& text) {
          reports.emplace_back(percent, text);
          return !cancel;
        },
        errorText);
    progress = updater.progress;
    skippedGames = updater.skippedGames;
    return result;
  }

  GlobalConfig& Config() { return session.Config(); }
  const GlobalConfig& Config() const { return session.Config(); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& report : reports)
      if (!report.second.empty()) texts.push_back(report.second);
    return texts;
  }
  bool Reported(const std::string& text) const {
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  bool Requested(const std::string& path) const {
    const auto targets = server.Targets();
    return std::find(targets.begin(), targets.end(), "/" + path) != targets.end();
  }
  // Requests of module pages ("/downloads/<game>/<x><kind>NNNNNN.htm").
  int PageRequests() const {
    int count = 0;
    for (const std::string& target : server.Targets())
      if (target.size() > 17 && target.compare(target.size() - 4, 4, ".htm") == 0 &&
          target.find("rvsecsv") == std::string::npos && target.find("rvgame") == std::string::npos)
        ++count;
    return count;
  }

  static std::set<std::string> Names(const std::string& directory) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
      names.insert(entry.path().filename().string());
    return names;
  }

  // The run's session, as the program makes one per process.
  Session session;
  std::vector<long long> waits;
  // Called in every wait (each slice of it while an event yield is
  // installed), after it was recorded: a test acts "during" a wait here.
  std::function<void(Timing::ms)> duringWait;
  std::vector<std::pair<int, std::string>> reports;
  std::string errorText;
  float progress = 0;
  bool cancel = false;
  // Files that a running program holds, as the installs of a run see them
  // (on Windows such a file cannot be moved); empty: the system's answer.
  std::function<bool(const std::string&)> fileInUse;
  std::vector<SkippedGame> skippedGames;  // of the last Run

 private:
  ScopedCurrentDir inWork_{work.path()};
  std::unique_ptr<ScopedTiming> timing_;
};
