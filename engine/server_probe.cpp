#include "engine/server_probe.h"

#include "base/timing.h"
#include "engine/http_client.h"

ServerState ProbeServer(const std::string& baseUrl, ProbeRule rule, const std::string& proxy) {
  // The probe sends no User-Agent.
  HttpTransfer transfer(HttpTransfer::Request{baseUrl, std::string(), proxy, {}});
  if (transfer.setup() == HttpTransfer::Setup::NoHandle) return ServerState::Untested;
  if (transfer.setup() == HttpTransfer::Setup::BadUrl) return ServerState::Unreachable;

  const Timing::ms bound = GetTiming().probeTimeout;
  const HttpTransfer::Answer answer =
      rule == ProbeRule::AnyAnswer ? transfer.WaitForFirstByte(bound) : transfer.WaitForAnswer(bound);
  if (answer == HttpTransfer::Answer::Unresolved) return ServerState::Untested;
  // Bytes that are not HTTP still show a server that answers.
  if (answer == HttpTransfer::Answer::NotHttp)
    return rule == ProbeRule::AnyAnswer ? ServerState::Reachable : ServerState::Unreachable;
  if (answer != HttpTransfer::Answer::Received) return ServerState::Unreachable;
  if (rule == ProbeRule::AnyAnswer) return ServerState::Reachable;

  const long status = transfer.Status();
  if (status == 0) {
    // Data without a status line is an answer; a bare close is not.
    return transfer.ReceivedAnything() ? ServerState::Reachable : ServerState::Unreachable;
  }
  return status >= 100 && status < 400 ? ServerState::Reachable : ServerState::Unreachable;
}
