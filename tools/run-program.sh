#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
#
# With no update server set (RVSETUP_SECURITY_SERVERS and RVSETUP_FILE_SERVERS
# both unset or empty) it runs against a demo mirror: rvpublish writes one from
# sample module libraries that the build compiles, a web server serves it on
# 127.0.0.1 for as long as the program runs, and the program works in
# build/demo, next to a sample game directory (build/demo/games/demo), which
# "Add a Game" (or -ag demo) proposes. The mirror is signed with a key made
# at the first run (build/demo/keys), which the demo program trusts. The game
# list of build/demo is kept between runs. With a server set, the program starts from build/ as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
tools/setup.sh
cmake --preset default >/dev/null
if [ -n "${RVSETUP_SECURITY_SERVERS:-}${RVSETUP_FILE_SERVERS:-}" ]; then
  cmake --build build -j"$(nproc)" --target rvsetup
  exec build/rvsetup "$@"
fi

cmake --build build -j"$(nproc)" --target rvsetup rvpublish rvtest_modules
demo=$PWD/build/demo
modules=$PWD/build/tests/modules
rm -rf "$demo/mirror"
mkdir -p "$demo/mirror" "$demo/games/demo"
cat >"$demo/manifest.txt" <<MANIFEST
game demo "Demo Game" K L
hint K demo "\$RVSETUP_DEMO_GAMES/demo"
hint L demo "\$RVSETUP_DEMO_GAMES/demo"
module demo K C 2345 $modules/client_2345.so
module demo K A 12 $modules/agent_12.so
module demo K S 3001 $modules/server_3001.so
MANIFEST
# The demo mirror is signed with a key made here once, and the demo program
# trusts it (rvsetup.pub beside it): it refuses any file the key did not sign.
[ -f "$demo/keys/rvsetup.key" ] || build/rvpublish --keygen "$demo/keys" >/dev/null
build/rvpublish --sign "$demo/keys/rvsetup.key" "$demo/manifest.txt" "$demo/mirror" >/dev/null
cp build/rvsetup "$demo/rvsetup.run"
cp "$demo/keys/rvsetup.pub" "$demo/rvsetup.pub"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$demo/mirror" >"$demo/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
# Until the server answers (a few tenths of a second).
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done
echo "demo mirror on http://127.0.0.1:$port/ (log: $demo/server.log); the program runs in $demo" >&2

export RVSETUP_SECURITY_SERVERS="http://127.0.0.1:$port/"
export RVSETUP_FILE_SERVERS="http://127.0.0.1:$port/"
export RVSETUP_DEMO_GAMES="$demo/games"
# The demo's own data directory: what it remembers (the time stamps of the
# demo key's signatures, module readings) stays out of the user's ~/.Ravelor.
export RVSETUP_DATA_DIR="$demo/data"
status=0
"$demo/rvsetup.run" "$@" || status=$?
exit "$status"
