/*
 * Keeps one process-wide set of bounds, built from the defaults and the environment on first use.
 * Later changes to the environment have no effect; SetBounds does.
 */
#include "base/bounds.h"

#include <cstdlib>

namespace {

// A positive whole number from the environment replaces the default.
void Override(const char* name, uint64_t& value) {
  const char* text = std::getenv(name);
  if (!text || !*text) return;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  // The whole text must be digits to the end, so "12k" leaves the default. strtoull would wrap
  // "-1" to the largest value, hence the sign test.
  if (*end == '\0' && parsed > 0 && text[0] != '-') value = parsed;
}

Bounds DefaultBounds() {
  Bounds bounds;
  Override("RVSETUP_MAX_FILE_BYTES", bounds.fileBytes);
  Override("RVSETUP_MAX_TEXT_BYTES", bounds.textFileBytes);
  Override("RVSETUP_MAX_EXPANDED_BYTES", bounds.expandedBytes);
  Override("RVSETUP_MIN_TRANSFER_RATE", bounds.minTransferRate);
  Override("RVSETUP_MAX_FILE_SECONDS", bounds.fileSeconds);
  Override("RVSETUP_MAX_SIGNATURE_BYTES", bounds.signatureBytes);
  return bounds;
}

Bounds& Current() {
  static Bounds bounds = DefaultBounds();
  return bounds;
}

}  // namespace

const Bounds& GetBounds() { return Current(); }

Bounds SetBounds(const Bounds& bounds) {
  Bounds previous = Current();
  Current() = bounds;
  return previous;
}
