// What one run of the program shares: made once by the program's entry point
// (or by a test) and handed by reference to the engine, the logic hosts and
// the windows, so that nothing of a run lives in process-wide state.
#pragma once

#include <memory>

#include "config/global_config.h"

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

 private:
  std::unique_ptr<GlobalConfig> config_;
};
