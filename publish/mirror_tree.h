// Publishing an update-server tree (a mirror) from module libraries and their
// versions: the global configuration, each game's security information with
// the digests computed here, the module pages, "Not Yet Supported" pages and
// the program's zip for a self-update. Used by the rvpublish tool and by the
// tests, which serve such trees from a loopback server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/module_page_writer.h"
#include "config/supported_game.h"
#include "publish/mirror_signing.h"

struct MirrorGame {
  std::string abbreviation;
  std::string displayName;
  std::vector<std::string> letters;  // platforms on which the game runs
  std::vector<InstallHint> hints;
};

struct MirrorModule {
  std::string game;
  PlatformLetter letter = 'K';
  char kind = kClientKind;  // 'C', 'A' or 'S'
  int32_t version = 0;
  std::string library;           // the module library file
  bool notYetSupported = false;  // publish a "Not Yet Supported" page instead
};

struct MirrorSetup {
  PlatformLetter letter = 'K';
  int32_t version = 0;  // in tenths: 32 is 3.2
  std::string program;  // the program file to publish
  // Which build: the window program or the console-only one, each published
  // in its own folder of downloads/<letter>/. The builds of one letter share
  // its version; every build's digest is published.
  bool consoleOnly = false;
};

struct MirrorManifest {
  std::vector<MirrorGame> games;
  std::vector<MirrorModule> modules;
  std::vector<MirrorSetup> setups;
  std::string agreementDigest;
  PageCompression compression = PageCompression::kZlib;
  // Patches beside each module page from at most this many earlier versions
  // whose pages the tree already holds; 0: none.
  int patches = 3;
  // When set, "rvgame.htm" and every "rvsecsv.htm" are signed.
  std::optional<MirrorSigning> signing;
};

// Reads a manifest file; relative file names are taken from the manifest's
// directory. False with a reason naming the line when a line is not understood.
bool ReadMirrorManifest(const std::string& path, MirrorManifest& manifest, std::string& reason);

// Writes the tree under root (root/downloads/...). Every file is written
// beside its place and renamed in; what an index names comes before the
// index (builds and pages, then each rvsecsv.htm, then rvgame.htm), and a
// signed file and its signature are renamed in together. False with a
// reason on the first failure.
bool PublishMirror(const MirrorManifest& manifest, const std::string& root, std::string& reason);

// The security-information line of one module.
std::string SecurityLine(PlatformLetter letter, char kind, int32_t version, uint32_t number,
                         const std::string& digest, const std::string& tailDigest);
