// What one run of the program shares: made once by the program's entry point
// (or by a test) and handed by reference to the engine, the logic hosts and
// the windows, so that nothing of a run lives in process-wide state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/process.h"
#include "config/global_config.h"
#include "config/written_modules.h"

class Session {
 public:
  // With the configuration of the real build and running system.
  Session();
  // With a given configuration (a test's identity); null gives the real one.
  explicit Session(std::unique_ptr<GlobalConfig> config);

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  GlobalConfig& Config() { return *config_; }
  const GlobalConfig& Config() const { return *config_; }
  // Replaces the configuration with a fresh one (a new identity); the old one
  // and everything that pointed into it are gone.
  GlobalConfig& ReplaceConfig(std::unique_ptr<GlobalConfig> fresh = nullptr);

  // The arguments the program was started with (the first is its own path),
  // as the entry point handed them over; a restarted or updated copy gets
  // the same.
  const std::vector<std::string>& Arguments() const { return arguments_; }
  void SetArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  // Which build of the program this is (kWindowFlavour, kConsoleFlavour):
  // its self-update fetches the same kind.
  const std::string& Flavour() const { return flavour_; }
  void SetFlavour(std::string flavour) { flavour_ = std::move(flavour); }
  // The module files this run has written, with their digests.
  WrittenModules& Written() { return written_; }

 private:
  std::unique_ptr<GlobalConfig> config_;
  std::vector<std::string> arguments_;
  std::string flavour_ = kWindowFlavour;
  WrittenModules written_;
};
