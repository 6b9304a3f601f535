#!/usr/bin/env bash
# Takes screenshots of the main window (with a few configured games), of the
# agreement dialog, of the Add a Game and Remove Game dialogs, and of an
# update run against a loopback mirror (when the test build's stand-in
# modules exist), on a virtual X server. Needs a built tree:
#   cmake -S . -B build && cmake --build build
#   tools/screenshots.sh [output directory]     (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
[ -x build/rvsetup ] || { echo "build/rvsetup is missing: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp build/rvsetup "$work/rvsetup.run"
mkdir -p "$work/games/Battlefield 2" "$work/games/cod4" "$work/games/bf3" "$work/games/unknown"
cat > "$work/rvgame.htm" <<'CONFIG'
# Latest versions of rvsetup
<p> game bf2 "Battlefield 2"
<p> game_os bf2 W K L
<p> game cod4 "Call of Duty 4"
<p> game_os cod4 W K L
<p> game bf3 "Battlefield 3"
<p> game_os bf3 W K L
<p> game mygame "A Game Without Its Own Icon"
<p> game_os mygame W K L
CONFIG
{
  echo "<p> game bf2 $work/games/Battlefield 2/"
  echo "<p> game cod4 $work/games/cod4/"
  echo "<p> game bf3 $work/games/bf3/"
  echo "<p> game mygame $work/games/unknown/"
} > "$work/rvuser.htm"
# Installed modules for one game, when the test build made its stand-ins.
modules=build/tests/modules
if [ -f "$modules/client_2345.so" ]; then
  mkdir -p "$work/games/cod4/rv"
  cp "$modules/client_2345.so" "$work/games/cod4/rv/rvcl.so"
  cp "$modules/client_2345.so" "$work/games/cod4/rv/rvcls.so"
  cp "$modules/agent_12.so" "$work/games/cod4/rv/rvag.so"
  cp "$modules/agent_12.so" "$work/games/cod4/rv/rvags.so"
  cp "$modules/server_3001.so" "$work/games/cod4/rv/rvsv.so"
fi
# A mirror with newer modules of bf2 for the update run.
if [ -f "$modules/client_2345.so" ] && [ -x build/rvpublish ]; then
  printf '%s\n' 'game bf2 "Battlefield 2" W K L' \
    "module bf2 K C 2345 $PWD/$modules/client_2345.so" \
    "module bf2 K A 12 $PWD/$modules/agent_12.so" \
    "module bf2 K S 3001 $PWD/$modules/server_3001.so" > "$work/manifest.txt"
  build/rvpublish "$work/manifest.txt" "$work/mirror" >/dev/null
  # A program directory of its own whose list holds bf2 alone.
  mkdir -p "$work/upd/games/bf2"
  cp build/rvsetup "$work/upd/rvsetup.run"
  cp "$work/mirror/downloads/rvgame.htm" "$work/upd/"
  echo "<p> game bf2 $work/upd/games/bf2/" > "$work/upd/rvuser.htm"
fi
cp tests/server/update_server.py "$work/"

cat > "$work/shoot.sh" <<'SHOOT'
set -u
work=$1 out=$2
# Crops a screenshot of the whole screen to one window.
shoot() {
  local window=$1 file=$2
  sleep 0.7
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$file"
  echo "wrote $file"
}
"$work/rvsetup.run" --i-accept-the-rv-eula & pid=$!
w=$(timeout 15 xdotool search --sync --onlyvisible --name '^RVSetup v')
shoot "$w" "$out/main-window.png"
kill "$pid"; wait "$pid" 2>/dev/null

"$work/rvsetup.run" & pid=$!
w=$(timeout 15 xdotool search --sync --onlyvisible --name '^Ravelor End User License Agreement$')
shoot "$w" "$out/agreement.png"
kill "$pid"; wait "$pid" 2>/dev/null

# The Add a Game dialog from its tool, and the Remove Game dialog after
# selecting the first row (points relative to the main window).
"$work/rvsetup.run" --i-accept-the-rv-eula & pid=$!
w=$(timeout 15 xdotool search --sync --onlyvisible --name '^RVSetup v')
sleep 0.5
xdotool mousemove --window "$w" 54 20 click 1
d=$(timeout 15 xdotool search --sync --onlyvisible --name '^Add a Game$')
shoot "$d" "$out/add-game.png"
kill "$pid"; wait "$pid" 2>/dev/null

"$work/rvsetup.run" --i-accept-the-rv-eula & pid=$!
w=$(timeout 15 xdotool search --sync --onlyvisible --name '^RVSetup v')
sleep 0.5
xdotool mousemove --window "$w" 150 85 click 1
sleep 0.3
xdotool mousemove --window "$w" 175 20 click 1
d=$(timeout 15 xdotool search --sync --onlyvisible --name '^Remove a Game$')
shoot "$d" "$out/remove-game.png"
kill "$pid"; wait "$pid" 2>/dev/null

# "Update Ravelor" against the mirror on 127.0.0.1: the result message, then
# the list with the installed versions.
if [ -d "$work/mirror" ]; then
  python3 "$work/update_server.py" --root "$work/mirror" --log "$work/requests.log" \
    --script "$work/rules.txt" --port-file "$work/port" >/dev/null & server=$!
  while [ ! -s "$work/port" ]; do sleep 0.1; done
  base="http://127.0.0.1:$(cat "$work/port")/"
  RVSETUP_SECURITY_SERVERS=$base RVSETUP_FILE_SERVERS=$base RVSETUP_WAIT_SCALE=0.1 \
    "$work/upd/rvsetup.run" --i-accept-the-rv-eula & pid=$!
  w=$(timeout 15 xdotool search --sync --onlyvisible --name '^RVSetup v')
  sleep 0.5
  xdotool mousemove --window "$w" 306 20 click 1
  d=$(timeout 60 xdotool search --sync --onlyvisible --name '^Finished With Update$')
  shoot "$d" "$out/update-finished.png"
  xdotool windowfocus --sync "$d" key Return
  shoot "$w" "$out/main-window-updated.png"
  kill "$pid"; wait "$pid" 2>/dev/null
  kill "$server"; wait "$server" 2>/dev/null
fi
true
SHOOT
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/shoot.sh" "$work" "$out"
