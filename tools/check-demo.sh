#!/usr/bin/env bash
# Checks the demo of tools/run-program.sh without a display: the sample game
# is added at its proposed directory, updated from the demo mirror, and the
# mirror's server ends with the program.
set -euo pipefail
cd "$(dirname "$0")/.."
unset DISPLAY WAYLAND_DISPLAY RVSETUP_SECURITY_SERVERS RVSETUP_FILE_SERVERS
rm -f build/demo/rvuser.htm build/demo/rvgame.htm
rm -rf build/demo/games
tools/run-program.sh -ag demo --i-accept-the-rv-eula
tools/run-program.sh -u --i-accept-the-rv-eula
for module in rvcl.so rvsv.so; do
  cmp build/tests/modules/"$( [ $module = rvcl.so ] && echo client_2345.so || echo server_3001.so )" \
    build/demo/games/demo/rv/$module
done
if pgrep -f "http.server .*--directory $PWD/build/demo/mirror" >/dev/null; then
  echo "the demo mirror's server outlived the program" >&2
  exit 1
fi
echo "demo check passed"
