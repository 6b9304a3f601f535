/*
 * Turns a page of hexadecimal text into a library file in one streaming pass. Blocks of the page
 * go through HexPageDecoder, its bytes go to the Inflater, and the expanded data reaches a
 * callback that writes the library. The page's size, notice and header are checked before the
 * library is opened, so a page refused there leaves an existing library untouched. A later failure
 * or a cancel can leave a partly written one behind.
 */
#include "engine/convert_htm.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/bounds.h"
#include "base/file_ptr.h"
#include "base/inflate.h"
#include "base/line_pattern.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "base/update_result.h"
#include "engine/failure_texts.h"

namespace {

// The two classes follow the digit values 0 to 15, so a single comparison with 16 tells a digit
// from everything else.
constexpr unsigned char kMarkupOpen = 16;
constexpr unsigned char kOther = 17;

// Character classes of the hexadecimal stage: a digit's value, "<", or other.
// Only upper-case letters are digits; lower-case ones are ignored like text.
constexpr std::array<unsigned char, 256> MakeClasses() {
  std::array<unsigned char, 256> classes{};
  for (auto& c : classes) c = kOther;
  for (int c = 0; c < 256; ++c) {
    const int digit = HexDigitValue(static_cast<char>(c), HexLetters::kUpperOnly);
    if (digit >= 0) classes[c] = static_cast<unsigned char>(digit);
  }
  classes['<'] = kMarkupOpen;
  return classes;
}
constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

constexpr size_t kReadBlock = 64 * 1024;

// The end of the page header within `text`, or npos when the text has none.
// The header's fields are read but none of their values is used: publishers'
// tools write what they like there.
size_t HeaderEnd(const std::string& text) {
  // The second pattern decides whether the header is valid, as it asks for the "S" and five
  // fields; the first serves to find where the header ends.
  static const LinePattern header("(<html><body><p>[^<]+<p>)", LetterCase::kExact);
  static const LinePattern fields("<html><body><p>S([^ ]+) ([^ ]+) ([^ ]+) ([^ ]+) ([^<]+)<p>",
                                  LetterCase::kExact);
  std::vector<std::string> captures;
  if (!fields.Search(text, captures)) return std::string::npos;
  return header.MatchEnd(text);
}

}  // namespace

// For example, "4D<b>5" gives the byte 0x4D, skips the tag and keeps 5 in first_; if the next
// block starts with "A", the byte 0x5A follows. In "7G" the 7 stands alone and gives 0x07, and the
// "G" is used up with it.
size_t HexPageDecoder::Decode(const char* text, size_t size, unsigned char* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = p + size;
  unsigned char* o = out;
  State state = state_;
  while (p < end) {
    if (state == State::kMarkup) {
      // Markup may span blocks: without a ">" the rest of this block is dropped and the state
      // stays kMarkup for the next call.
      const void* close = std::memchr(p, '>', static_cast<size_t>(end - p));
      if (!close) {
        p = end;
        break;
      }
      p = static_cast<const unsigned char*>(close) + 1;
      state = State::kText;
    } else if (state == State::kSecondDigit) {
      const unsigned char second = kClasses[*p++];
      if (second < 16) {
        *o++ = static_cast<unsigned char>(first_ * 16 + second);
        state = State::kText;
      } else {
        *o++ = first_;
        // A "<" read in place of a second digit must still open markup, or letters such as the "B"
        // in "<B>" would be decoded as digits.
        state = second == kMarkupOpen ? State::kMarkup : State::kText;
      }
    } else {
      // The common case: pairs of digits, decoded without leaving this loop.
      while (p < end) {
        const unsigned char first = kClasses[*p++];
        if (first == kMarkupOpen) {
          state = State::kMarkup;
          break;
        }
        if (first >= 16) continue;
        // The block ends between two digits. The first is saved for the next call, where the
        // kSecondDigit branch completes it.
        if (p == end) {
          first_ = first;
          state = State::kSecondDigit;
          break;
        }
        const unsigned char second = kClasses[*p++];
        if (second < 16) {
          *o++ = static_cast<unsigned char>(first * 16 + second);
        } else {
          *o++ = first;
          if (second == kMarkupOpen) {
            state = State::kMarkup;
            break;
          }
        }
      }
    }
  }
  state_ = state;
  return static_cast<size_t>(o - out);
}

int32_t ConvertHtm(const std::string& pagePath, const std::string& libraryPath, std::string& errorText) {
  ConvertLimits limits;
  limits.maxBytes = GetBounds().expandedBytes;
  return ConvertHtm(pagePath, libraryPath, errorText, limits);
}

int32_t ConvertHtm(const std::string& pagePath, const std::string& libraryPath, std::string& errorText,
                   const ConvertLimits& limits) {
  errorText.clear();
  if (!IsExistingFile(pagePath)) {
    errorText = PageMissingText(pagePath);
    return UpdateResult::PageMissing;
  }
  FilePtr page = OpenFile(pagePath, "rb");
  // A page that cannot be opened and one whose size cannot be told both give -1 and share one
  // result.
  const int64_t size = page ? OpenFileSize(page.get()) : -1;
  if (size < 0) {
    errorText = PageUnreadableText(pagePath);
    return UpdateResult::PageUnreadable;
  }
  if (size == 0) {
    errorText = PageEmptyText(pagePath);
    return UpdateResult::PageEmpty;
  }

  char head[kPageHeadBytes];
  const size_t headSize = std::fread(head, 1, sizeof head, page.get());
  // The head has no terminating zero of its own, so strnlen is bounded by the bytes read; text
  // after a zero byte is not searched.
  const std::string text(head, strnlen(head, headSize));
  if (text.find("Not Yet Supported") != std::string::npos) {
    errorText = kNotYetSupportedText;
    return UpdateResult::GameNotSupported;
  }
  const size_t bodyStart = HeaderEnd(text);
  if (bodyStart == std::string::npos) {
    errorText = kBadPageHeaderText;
    return UpdateResult::PageBadHeader;
  }
  // The library may not grow past the general bound: a page cannot fill the
  // disk before its digests are checked.
  const uint64_t bound = limits.maxBytes > 0 ? limits.maxBytes : UINT64_MAX;
  // The head was read from the start of the file, so an offset in `text` is also a file position.
  // Seeking back lets the decoder see the part of the body that was already read with the head.
  if (std::fseek(page.get(), static_cast<long>(bodyStart), SEEK_SET) != 0) {
    errorText = PageUnreadableText(pagePath);
    return UpdateResult::PageUnreadable;
  }

  // Damaged output is left to the digest check of the caller; output that
  // cannot be written is a failure of its own.
  errno = 0;
  FilePtr library = OpenFile(libraryPath, "wb");
  if (!library) {
    errorText = WriteFailedText(libraryPath, errno);
    return UpdateResult::TransferFailed;
  }
  FILE* const out = library.get();
  uint64_t written = 0;
  bool tooLarge = false;
  int writeError = 0;
  Inflater inflater([&](const unsigned char* data, size_t size) {
    written += size;
    // The size is tested before writing, so the file stays within the bound: with a bound of 100
    // and 90 bytes written, a piece of 20 makes 110 and none of it is written.
    if (written > bound) {
      tooLarge = true;
      return false;
    }
    errno = 0;
    if (std::fwrite(data, 1, size, out) == size) return true;
    writeError = errno != 0 ? errno : EIO;
    return false;
  });
  HexPageDecoder decoder;
  std::vector<char> block(kReadBlock);
  // Two characters make at most one byte, except that a digit carried over from the previous block
  // needs just one more; the extra byte is for that case.
  std::vector<unsigned char> decoded(kReadBlock / 2 + 1);
  // The loop ends when the inflater stops running or the page gives no more bytes. The flags set
  // by the callback tell afterwards whether the size or a write was the reason.
  while (inflater.GetState() == Inflater::State::kRunning) {
    if (limits.keepGoing && !limits.keepGoing()) {
      errorText = kCanceledText;
      return UpdateResult::Canceled;
    }
    const size_t got = std::fread(block.data(), 1, block.size(), page.get());
    if (got == 0) break;
    const size_t bytes = decoder.Decode(block.data(), got, decoded.data());
    if (bytes > 0) inflater.Feed(decoded.data(), bytes);
  }
  if (tooLarge) {
    limits.refusedForSize = true;
    errorText = ExpandsTooFarText(pagePath, bound);
    return UpdateResult::PageBadHeader;
  }
  errno = 0;
  // Buffered data may meet a full disk only when it is flushed or closed, so both are checked
  // before reporting success. After a failed write they are skipped, which keeps the first error
  // as the reason.
  if (writeError == 0 && (std::fflush(out) != 0 || !CloseFile(library)))
    writeError = errno != 0 ? errno : EIO;
  if (writeError != 0) {
    errorText = WriteFailedText(libraryPath, writeError);
    return UpdateResult::TransferFailed;
  }
  return UpdateResult::Ok;
}
