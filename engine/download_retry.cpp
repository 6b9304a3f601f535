/*
 * Works out how a broken-off download goes on. The validator saved from the first answer is sent
 * with the range request, then compared with the one in the reply. Failed tries are spaced by a
 * capped, randomized pause.
 */
#include "engine/download_retry.h"

#include <algorithm>
#include <cstdlib>

#include "engine/http_client.h"

// With 500 bytes kept, offsets 0 to 499 are held, so the count is itself the next offset:
// "bytes=500-".
std::vector<std::string> PartialBody::RangeHeaders() const {
  return {"Range: bytes=" + std::to_string(bytes) + "-", "If-Range: " + validator};
}

std::string ValidatorOf(const HttpTransfer& transfer) {
  const std::string etag = transfer.Field("etag");
  if (!etag.empty() && etag.compare(0, 2, "W/") != 0) return etag;
  return transfer.Field("last-modified");
}

bool ContinuesPartial(const HttpTransfer& transfer, const PartialBody& partial) {
  // "bytes first-last/length" (the length may be "*").
  const std::string range = transfer.Field("content-range");
  const std::string prefix = "bytes ";
  if (range.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string first = range.substr(prefix.size(), range.find('-') - prefix.size());
  if (first.empty() || first.size() > 19 || first.find_first_not_of("0123456789") != std::string::npos)
    return false;
  if (std::strtoull(first.c_str(), nullptr, 10) != partial.bytes) return false;
  return ValidatorOf(transfer) == partial.validator;
}

bool IsPassingStatus(long status) {
  return status == 429 || (status >= 500 && status <= 599 && status != 505);
}

Timing::ms BackOffPause(const Timing& timing, int retry) {
  Timing::ms pause = std::max(timing.retryPause, Timing::ms(0));
  // Doubling stops once the cap is reached: 1000 with a cap of 5000 and `retry` 3 goes 2000, 4000,
  // 8000, is cut to 5000, and the draw is from 2500 to 5000.
  for (int i = 0; i < retry && pause < timing.retryMaxPause; ++i) pause *= 2;
  pause = std::min(pause, std::max(timing.retryMaxPause, Timing::ms(0)));
  return RandomBetween(pause / 2, pause);
}
