#include "publish/mirror_tree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "base/digest.h"
#include "base/file_replace.h"
#include "base/process.h"
#include "base/scratch_file.h"
#include "base/text_lines.h"
#include "base/timing.h"
#include "config/module_names.h"
#include "engine/module_patch.h"
#include "publish/mirror_patches.h"

namespace fs = std::filesystem;

namespace {

bool ReadWhole(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  content = text.str();
  return static_cast<bool>(in) || in.eof();
}

bool WriteTreeFile(const std::string& root, const std::string& path, const std::string& content,
                   std::string& reason) {
  const fs::path target = fs::path(root) / path;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  std::string why;
  if (!ReplaceFileContent(target.string(), content, why)) {
    reason = "cannot write " + target.string() + ": " + why;
    return false;
  }
  return true;
}

std::string ExecutableExtensionFor(PlatformLetter letter) {
  return letter == 'W' || letter == 'V' ? "exe" : "run";
}

// The program as the first entry of a zip archive, beside the target and
// renamed into place.
bool WriteSetupZip(const MirrorSetup& setup, const std::string& root, std::string& reason) {
  const std::string flavour = setup.consoleOnly ? kConsoleFlavour : kWindowFlavour;
  const fs::path target = fs::path(root) / "downloads" / std::string(1, setup.letter) / flavour /
                          ("rvsetup_" + std::to_string(setup.version) + ".zip");
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  std::string program;
  if (!ReadWhole(setup.program, program)) {
    reason = "cannot read " + setup.program;
    return false;
  }
  std::unique_ptr<ScratchFile> zip = ScratchFile::CreateBeside(target.string());
  if (!zip || !zip->Close()) {
    reason = "cannot write " + target.string();
    return false;
  }
  {
    wxLogNull quiet;
    wxFileOutputStream file(wxString::FromUTF8(zip->path()));
    wxZipOutputStream archive(file);
    const bool ok = archive.PutNextEntry("rvsetup." + ExecutableExtensionFor(setup.letter)) &&
                    archive.Write(program.data(), program.size()).IsOk() && archive.Close() && file.Close();
    if (!ok) {
      reason = "cannot write " + target.string();
      return false;
    }
  }
  if (!zip->MoveTo(target.string())) {
    reason = "cannot write " + target.string();
    return false;
  }
  return true;
}

std::string GlobalConfigText(const MirrorManifest& manifest, int64_t securitySignedAt) {
  std::string text = "# Latest versions of rvsetup\n";
  std::set<PlatformLetter> versioned;  // one version line per letter
  for (const MirrorSetup& setup : manifest.setups) {
    if (versioned.insert(setup.letter).second)
      text += "<p> rvsetup_ver " + std::string(1, setup.letter) + " " + std::to_string(setup.version) + "\n";
    // Every digest goes on a general line, which programs that know no build
    // kinds read; the console-only build's also on a line of its own, so that
    // programs that know the kinds start only a build of their own kind.
    const std::string digestText = std::string(1, setup.letter) + " " + FileDigest(setup.program, 0) + "\n";
    text += "<p> rvsetup_md5 " + digestText;
    if (setup.consoleOnly) text += "<p> rvsetup_cli_md5 " + digestText;
  }
  if (!manifest.agreementDigest.empty()) text += "<p> eula_md5 " + manifest.agreementDigest + "\n";
  for (const MirrorGame& game : manifest.games) {
    text += "<p> game " + game.abbreviation + " \"" + game.displayName + "\"\n";
    text += "<p> game_os " + game.abbreviation;
    for (const std::string& letter : game.letters) text += " " + letter;
    text += "\n";
    for (const InstallHint& hint : game.hints)
      text += "<p> game_hint " + std::string(1, hint.platformLetter) + " " + game.abbreviation + " \"" +
              hint.expression + "\"\n";
    // When the game's rvsecsv.htm was signed: programs take no older copy of
    // it, even as their first. Readers that do not know the line skip it.
    if (securitySignedAt > 0)
      text += "<p> rvsecsv_signed " + game.abbreviation + " " + std::to_string(securitySignedAt) + "\n";
  }
  return text;
}

// Blank-separated words; a word may be quoted to hold blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      words.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      const size_t end = line.find_first_of(" \t", i);
      words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? line.size() : end;
    }
  }
  return words;
}

// A letter has one published version, which all its builds carry: a second
// build of the letter under another version, or the same build twice, is refused.
bool SharesItsLettersVersion(const MirrorSetup& setup, const std::vector<MirrorSetup>& earlier) {
  for (const MirrorSetup& other : earlier)
    if (other.letter == setup.letter &&
        (other.version != setup.version || other.consoleOnly == setup.consoleOnly))
      return false;
  return true;
}

bool ParseKind(const std::string& word, char& kind) {
  if (word != "C" && word != "A" && word != "S") return false;
  kind = word[0];
  return true;
}

bool ParseNumber(const std::string& word, int32_t& value) {
  if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 9)
    return false;
  value = std::stoi(word);
  return true;
}

}  // namespace

std::string SecurityLine(PlatformLetter letter, char kind, int32_t version, uint32_t number,
                         const std::string& digest, const std::string& tailDigest) {
  char numberText[16];
  std::snprintf(numberText, sizeof numberText, "%X", number);
  return "<p> F " + std::string(1, kind) + " " + std::string(1, letter) + " " + std::to_string(version) +
         " " + numberText + " " + digest + " " + tailDigest;
}

bool ReadMirrorManifest(const std::string& path, MirrorManifest& manifest, std::string& reason) {
  std::vector<std::string> lines;
  if (!ReadTextLines(path, lines)) {
    reason = "cannot read " + path;
    return false;
  }
  const fs::path base = fs::path(path).parent_path();
  auto file = [&base](const std::string& name) {
    return fs::path(name).is_absolute() || base.empty() ? name : (base / name).string();
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> w = Words(lines[n]);
    if (w.empty() || w[0][0] == '#') continue;
    bool ok = false;
    if (w[0] == "game" && w.size() >= 3) {
      manifest.games.push_back({w[1], w[2], std::vector<std::string>(w.begin() + 3, w.end()), {}});
      ok = true;
    } else if (w[0] == "hint" && w.size() == 4 && w[1].size() == 1) {
      for (MirrorGame& game : manifest.games)
        if (game.abbreviation == w[2]) {
          game.hints.push_back({w[1][0], w[3]});
          ok = true;
        }
    } else if ((w[0] == "module" && w.size() == 6) || (w[0] == "unsupported" && w.size() == 5)) {
      MirrorModule module;
      module.game = w[1];
      module.notYetSupported = w[0] == "unsupported";
      ok = w[2].size() == 1 && ParseKind(w[3], module.kind) && ParseNumber(w[4], module.version);
      module.letter = w[2][0];
      if (!module.notYetSupported) module.library = file(w[5]);
      if (ok) manifest.modules.push_back(module);
    } else if ((w[0] == "setup" || w[0] == "setup-cli") && w.size() == 4 && w[1].size() == 1) {
      MirrorSetup setup;
      setup.letter = w[1][0];
      setup.program = file(w[3]);
      setup.consoleOnly = w[0] == "setup-cli";
      ok = ParseNumber(w[2], setup.version) && SharesItsLettersVersion(setup, manifest.setups);
      if (ok) manifest.setups.push_back(setup);
    } else if (w[0] == "eula" && w.size() == 2) {
      manifest.agreementDigest = w[1];
      ok = true;
    } else if (w[0] == "compression" && w.size() == 2 && (w[1] == "zlib" || w[1] == "gzip")) {
      manifest.compression = w[1] == "gzip" ? PageCompression::kGzip : PageCompression::kZlib;
      ok = true;
    }
    if (!ok) {
      reason = path + ":" + std::to_string(n + 1) + ": not understood: " + lines[n];
      return false;
    }
  }
  return true;
}

bool PublishMirror(const MirrorManifest& manifest, const std::string& root, std::string& reason) {
  // Every file is signed with one time stamp, which rvgame.htm names as
  // the signing time of each game's rvsecsv.htm.
  std::optional<MirrorSigning> signing = manifest.signing;
  if (signing && signing->timestamp == 0) signing->timestamp = UnixNow();
  // What an index names is in place before the index: the builds before
  // rvgame.htm, the pages before their game's rvsecsv.htm.
  for (const MirrorSetup& setup : manifest.setups)
    if (!WriteSetupZip(setup, root, reason)) return false;

  std::map<std::string, std::string> securityLines;  // by game, in module order
  for (const MirrorGame& game : manifest.games) securityLines[game.abbreviation];
  for (const MirrorModule& module : manifest.modules) {
    const std::string page = ModulePageName(module.letter, module.kind, module.version);
    std::string content, library, digest = kUnpublishedDigest, tailDigest = kUnpublishedDigest;
    uint32_t number = 0;
    if (module.notYetSupported) {
      // The signed security information marks the module as not published:
      // a program that pins the key honours the page only then.
      content = MakeNotYetSupportedPage();
    } else {
      if (!ReadWhole(module.library, library) || library.size() < 2) {
        reason = "cannot read the module library " + module.library;
        return false;
      }
      content = MakeModulePage(library, ModulePageHeaderFor(module.letter, module.kind, module.version),
                               manifest.compression);
      const FileDigestPair digests = FileDigests(module.library);
      digest = digests.whole;
      tailDigest = digests.tail;
      number = static_cast<uint32_t>(library.size());
    }
    // Patches from the earlier pages, before the new page replaces any.
    std::string patchLines;
    if (!module.notYetSupported && manifest.patches > 0 &&
        !WriteModulePatches(module, library, manifest.patches, root, patchLines, reason))
      return false;
    if (!WriteTreeFile(root, ModulePageServerPath(module.game, page), content, reason)) return false;
    securityLines[module.game] +=
        SecurityLine(module.letter, module.kind, module.version, number, digest, tailDigest) + "<br>\n" +
        patchLines;
  }
  // After the pages they name, so that a program that reads a new security
  // information finds its pages in place; each with its signature as a pair.
  const MirrorSigning* signer = signing ? &*signing : nullptr;
  for (const auto& [game, lines] : securityLines) {
    const std::string text = "<html><body>\n" + lines + "</body></html>\n";
    if (!WriteSignedTreeFile(root, SecurityInfoServerPath(game), text, signer, reason)) return false;
  }
  // Last, so that a program that reads the new rvgame.htm finds the builds
  // and the security information it names already in place.
  return WriteSignedTreeFile(root, "downloads/rvgame.htm",
                             GlobalConfigText(manifest, signing ? signing->timestamp : 0), signer, reason);
}
