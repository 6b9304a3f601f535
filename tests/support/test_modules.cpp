#include "support/test_modules.h"

#include <filesystem>

#include "base/utf16_text.h"

namespace fs = std::filesystem;

namespace test_modules {

void InstallTestModule(const std::string& file, const std::string& target) {
  const fs::path to = PathFromUtf8(target);
  if (to.has_parent_path()) fs::create_directories(to.parent_path());
  // Replace rather than overwrite in place: a library file is never rewritten
  // under a process that may still map it.
  std::error_code ignored;
  fs::remove(to, ignored);
  fs::copy_file(Path(file), to);
}

void InstallGameModules(const std::string& gameDir, const std::string& client, const std::string& agent,
                        const std::string& server) {
  const std::string rv = gameDir + "/rv/";
  const std::pair<const std::string*, const char*> modules[] = {
      {&client, "rvcl."}, {&client, "rvcls."}, {&agent, "rvag."}, {&agent, "rvags."}, {&server, "rvsv."}};
  for (const auto& [source, name] : modules)
    if (!source->empty()) InstallTestModule(*source, rv + name + kSystemLibraryExtension);
}

}  // namespace test_modules
