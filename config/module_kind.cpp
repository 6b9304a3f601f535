/*
 * Constant tables tie each module kind and file to the fields holding its version and digests, as
 * pointers to members, so a caller loops over rows and reaches a field with set.*(kind.version).
 * File rows refer to kind rows by reference. The lookups from kind to file compare addresses, not
 * letters, so they need a row of kModuleKinds itself; a copied ModuleKind matches no file.
 */
#include "config/module_kind.h"

// Position matters: the named references and the file table below pick rows by index, so
// reordering these rows means changing both.
const ModuleKind kModuleKinds[kModuleKindCount] = {
    {kClientKind, "client", false, &LatestModuleSet::clientVersion, &LatestModuleSet::clientDigest,
     &LatestModuleSet::clientTailDigest, "cb", "_cb", EntryCall::kClient},
    {kAgentKind, "agent", false, &LatestModuleSet::agentVersion, &LatestModuleSet::agentDigest,
     &LatestModuleSet::agentTailDigest, "a", "_a", EntryCall::kAgent},
    {kServerKind, "server", true, &LatestModuleSet::serverVersion, &LatestModuleSet::serverDigest,
     &LatestModuleSet::serverTailDigest, "sb", "_sb", EntryCall::kServer},
};
const ModuleKind& kClientModule = kModuleKinds[0];
const ModuleKind& kAgentModule = kModuleKinds[1];
const ModuleKind& kServerModule = kModuleKinds[2];

// A server copy shares its kind's entry point but fills other fields: "rvcls" is asked as a
// client, yet its version goes to serverClientVersion.
const ModuleFile kModuleFiles[kModuleFileCount] = {
    {"rvcl", kModuleKinds[0], false, &ModuleVersion::clientVersion, &ModuleVersion::clientDigest,
     &ModuleVersion::clientTailDigest},
    {"rvcls", kModuleKinds[0], true, &ModuleVersion::serverClientVersion, &ModuleVersion::serverClientDigest,
     &ModuleVersion::serverClientTailDigest},
    {"rvag", kModuleKinds[1], false, &ModuleVersion::agentVersion, &ModuleVersion::agentDigest,
     &ModuleVersion::agentTailDigest},
    {"rvags", kModuleKinds[1], true, &ModuleVersion::serverAgentVersion, &ModuleVersion::serverAgentDigest,
     &ModuleVersion::serverAgentTailDigest},
    {"rvsv", kModuleKinds[2], false, &ModuleVersion::serverVersion, &ModuleVersion::serverDigest,
     &ModuleVersion::serverTailDigest},
};

const ModuleKind* FindModuleKind(char letter) {
  for (const ModuleKind& kind : kModuleKinds)
    if (kind.letter == letter) return &kind;
  return nullptr;
}

const ModuleFile& PrimaryFile(const ModuleKind& kind) {
  for (const ModuleFile& file : kModuleFiles)
    if (&file.kind == &kind && !file.serverCopy) return file;
  return kModuleFiles[0];  // unreachable: every kind has its own module
}

// For the agent this passes over "rvag" and returns "rvags".
const ModuleFile* ServerCopyFile(const ModuleKind& kind) {
  for (const ModuleFile& file : kModuleFiles)
    if (&file.kind == &kind && file.serverCopy) return &file;
  return nullptr;
}

bool PublishesKind(const LatestModuleSet& set, const ModuleKind& kind) { return set.*(kind.version) > 0; }
