// Filling an outdated entry of a game from an up-to-date entry of the same
// game, so that a second install directory needs no download.
#include "base/text_lines.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_names.h"
#include "engine/failure_texts.h"
#include "engine/file_install.h"
#include "engine/game_layout.h"
#include "engine/updater.h"

int32_t RVGameUpdater::CopyFromTwin(ConfiguredGame& target, const ConfiguredGame* source,
                                    const ProgressCallback&, int, std::string& errorText) {
  if (!source) {
    errorText = NoLongerSupportedText(target.abbreviation);
    return UpdateResult::GameNotSupported;
  }
  const int32_t result = EnsureGameDirectories(target, errorText);
  if (result != UpdateResult::Ok) return result;

  const GlobalConfig& config = GetGlobalConfig();
  const char separator = config.PathSeparator();
  const GameLayout from = GameLayoutFor(source->path, separator);
  const GameLayout to = GameLayoutFor(target.path, separator);
  const std::string extension = config.GetLibraryExtension();
  auto copyModule = [&](const std::string& name) { CopyFileInto(from.modules + name, to.modules + name); };

  // Every copy replaces its target; none of their outcomes decides anything.
  // A kind's own module decides, and its server copy goes along.
  for (const ModuleKind& kind : kModuleKinds) {
    if (!target.ModuleNeedsUpdate(PrimaryFile(kind))) continue;
    copyModule(std::string(PrimaryFile(kind).name) + "." + extension);
    if (const ModuleFile* copy = ServerCopyFile(kind)) copyModule(std::string(copy->name) + "." + extension);
  }

  if (const SupportedGame* game = config.FindGame(source->abbreviation)) {
    for (const auto& set : game->latestModules) {
      const PlatformLetter letter = set->platformLetter;
      const std::string setExtension = FixedModuleExtension(config, *set);
      for (const ModuleKind& kind : kModuleKinds) {
        if (kind.ownPlatformOnly && letter != config.platformLetter) continue;
        const std::string page = ModulePageName(letter, kind.letter, (*set).*(kind.version));
        CopyFileInto(from.pages + page, to.pages + page);
      }
      for (const ModuleKind& kind : kModuleKinds) {
        const std::string name = std::string(PrimaryFile(kind).name) + "." + setExtension;
        if (IsExistingFile(from.modules + name)) copyModule(name);
      }
    }
  }
  target.ReadInstalledVersions();
  return UpdateResult::Ok;
}
