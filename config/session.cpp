/*
 * Keeps a configuration present at all times: null is replaced by a new default one, so Config()
 * dereferences without checking.
 */
#include "config/session.h"

Session::Session() : config_(std::make_unique<GlobalConfig>()) {}

Session::Session(std::unique_ptr<GlobalConfig> config)
    : config_(config ? std::move(config) : std::make_unique<GlobalConfig>()) {}

GlobalConfig& Session::ReplaceConfig(std::unique_ptr<GlobalConfig> fresh) {
  config_ = fresh ? std::move(fresh) : std::make_unique<GlobalConfig>();
  return *config_;
}
