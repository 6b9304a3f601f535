#include "engine/updater.h"

RVGameUpdater::RVGameUpdater()
    : fileServers(ConfiguredFileServers()), securityServers(ConfiguredSecurityServers()) {}

void RVGameUpdater::SetProgress(float value) { progress = value; }

float RVGameUpdater::AddProgress(float delta) {
  progress += delta;
  if (progress >= 100) progress = 99;
  if (progress < 0) progress = 0;
  return progress;
}
