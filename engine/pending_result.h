// Result codes used by the installation code until the engine's result table
// is available on this branch.
#pragma once

#include <cstdint>

namespace UpdateResult {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t FileMissing = 100;
inline constexpr int32_t PageMissing = 111;
inline constexpr int32_t PageEmpty = 112;
inline constexpr int32_t PageUnreadable = 113;
inline constexpr int32_t PageBadHeader = 114;
inline constexpr int32_t GamePathMissing = 115;
inline constexpr int32_t ModuleDirFailed = 116;
inline constexpr int32_t PageDirFailed = 117;
inline constexpr int32_t LibraryDirFailed = 118;
inline constexpr int32_t GameNotSupported = 135;
inline constexpr int32_t ModuleDigestMismatch = 137;
}  // namespace UpdateResult
