// The program keeps all text, paths included, as UTF-8. Windows names files,
// environment values, registry values and command lines in UTF-16 in its
// wide ("W") calls; its narrow ("A") calls and the C library's narrow file
// functions read bytes in the ANSI code page, which cannot name most paths
// (a user called "Игорь" on a Western system, a folder called "游戏"). So
// every system call on Windows goes through the wide form, converted here,
// once, at the boundary.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// UTF-8 to UTF-16. False for input that is not UTF-8 (a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate, a value above
// U+10FFFF): then `utf16` is left empty and `badOffset`, when given, tells
// the byte where the input stops being UTF-8.
bool Utf8ToUtf16(const std::string& utf8, std::u16string& utf16, size_t* badOffset = nullptr);
// UTF-16 to UTF-8. False for a surrogate without its other half, with the
// same report (`badOffset` counts 16-bit units).
bool Utf16ToUtf8(const std::u16string& utf16, std::string& utf8, size_t* badOffset = nullptr);
// Says where a text that Utf8ToUtf16 refused stops being UTF-8, for a message.
std::string DescribeInvalidUtf8(const std::string& text, size_t badOffset);

// A std::filesystem path for a UTF-8 name, and back: the narrow constructor
// and string() of the Windows library use the ANSI code page.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

#ifdef _WIN32
// The name for a wide call. Text that is not UTF-8 gives an empty string,
// which no wide call accepts as a name, with errno EILSEQ and the system's
// last error ERROR_NO_UNICODE_TRANSLATION, so that the call fails as it
// would for a name that cannot exist.
std::wstring WideFromUtf8(const std::string& utf8);
// What a wide call returned, as UTF-8; a lone surrogate (a broken name that
// only the system itself can make) becomes U+FFFD.
std::string Utf8FromWide(const std::wstring& wide);
#endif
