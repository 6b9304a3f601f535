/*
 * Builds the updater around a borrowed session and keeps the run's percentage, which the fixed
 * waits hand to the callback when they ask whether to go on.
 */
#include "engine/updater.h"

#include "config/session.h"
#include "engine/failure_texts.h"

RVGameUpdater::RVGameUpdater(Session& session)
    : fileServers(ConfiguredFileServers()), securityServers(ConfiguredSecurityServers()), session_(session) {}

GlobalConfig& RVGameUpdater::Config() const { return session_.Config(); }

WrittenModules& RVGameUpdater::Written() const { return session_.Written(); }

void RVGameUpdater::SetProgress(float value) { progress = value; }

float RVGameUpdater::AddProgress(float delta) {
  progress += delta;
  // A sum between 99 and 100 stays and is reported truncated as 99; 99.5 plus 0.7 passes 100 and
  // drops to 99.
  if (progress >= 100) progress = 99;
  if (progress < 0) progress = 0;
  return progress;
}

int32_t RVGameUpdater::WaitThenCheck(Timing::ms duration, const ProgressCallback& callback,
                                     std::string& errorText, int percent) {
  Wait(duration);
  // An empty text leaves the shown one as it is.
  if (callback && !callback(percent < 0 ? Percent() : percent, "")) {
    errorText = kCanceledText;
    return UpdateResult::Canceled;
  }
  return UpdateResult::Ok;
}
