// One entry of the user's game list together with the versions and digests of
// the module libraries installed in its directory.
#pragma once

#include <cstdint>
#include <string>

// The installed versions and digests of a game's five module libraries
// (config/module_kind.h maps each file and kind to its fields).
struct ModuleVersion {
  int32_t clientVersion = -1;        // rv/rvcl
  int32_t serverClientVersion = -1;  // rv/rvcls
  int32_t agentVersion = -1;         // rv/rvag
  int32_t serverAgentVersion = -1;   // rv/rvags
  int32_t serverVersion = -1;        // rv/rvsv
  std::string clientDigest, agentDigest, serverDigest;
  std::string clientTailDigest, agentTailDigest, serverTailDigest;
  std::string serverClientDigest, serverAgentDigest;
  std::string serverClientTailDigest, serverAgentTailDigest;
};

class GlobalConfig;
class WrittenModules;

class ConfiguredGame : public ModuleVersion {
 public:
  ConfiguredGame(std::string abbreviationIn, std::string pathIn)
      : abbreviation(std::move(abbreviationIn)), path(std::move(pathIn)) {}

  const std::string& GetAbbreviation() const { return abbreviation; }
  const std::string& GetPath() const { return path; }
  int32_t GetIndex() const { return index; }

  // Fills the ModuleVersion block from the module libraries in path + "rv"
  // (see ReadInstalledVersionsOf).
  void ReadInstalledVersions(const GlobalConfig& config, const WrittenModules* written = nullptr);
  std::string ClientVersionText() const;
  std::string ServerVersionText() const;

  std::string abbreviation;
  std::string path;  // ends with the path separator once in the list
  int32_t index = -1;
};
