#!/usr/bin/env bash
# Takes screenshots of the main window (with a few configured games), of the
# agreement dialog, of the Add a Game and Remove Game dialogs, and of an
# update run against a loopback mirror (when the test build's stand-in
# modules exist), on a virtual X server; when build-win64 holds the Windows
# program, the same of it under wine64 (windows-*.png), its progress dialog
# included. Needs a built tree:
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

# The Windows program (build-win64, 64-bit, under wine64) in a directory of
# its own: the same games, paths through Wine's drive Z:, modules as DLLs.
win_modules=build-win64/tests/modules
if [ -f build-win64/rvsetup.exe ]; then
  win=$work/win
  mkdir -p "$win/games/Battlefield 2" "$win/games/cod4" "$win/games/bf3" "$win/games/unknown" "$win/upd/games/bf2"
  cp build-win64/rvsetup.exe "$win/rvsetup.exe"
  cp "$work/rvgame.htm" "$win/"
  zpath() { printf 'Z:%s' "$1" | tr / '\\'; }
  {
    printf '<p> game bf2 %s\\\r\n' "$(zpath "$win/games/Battlefield 2")"
    printf '<p> game cod4 %s\\\r\n' "$(zpath "$win/games/cod4")"
    printf '<p> game bf3 %s\\\r\n' "$(zpath "$win/games/bf3")"
    printf '<p> game mygame %s\\\r\n' "$(zpath "$win/games/unknown")"
  } > "$win/rvuser.htm"
  if [ -f "$win_modules/client_2345.so" ]; then
    mkdir -p "$win/games/cod4/rv"
    for f in rvcl rvcls; do cp "$win_modules/client_2345.so" "$win/games/cod4/rv/$f.dll"; done
    for f in rvag rvags; do cp "$win_modules/agent_12.so" "$win/games/cod4/rv/$f.dll"; done
    cp "$win_modules/server_3001.so" "$win/games/cod4/rv/rvsv.dll"
    if [ -x build/rvpublish ]; then
      printf '%s\n' 'game bf2 "Battlefield 2" W K L' \
        "module bf2 W C 2345 $PWD/$win_modules/client_2345.so" \
        "module bf2 W A 12 $PWD/$win_modules/agent_12.so" \
        "module bf2 W S 3001 $PWD/$win_modules/server_3001.so" > "$win/manifest.txt"
      build/rvpublish "$win/manifest.txt" "$win/mirror" >/dev/null
      cp build-win64/rvsetup.exe "$win/upd/rvsetup.exe"
      cp "$win/mirror/downloads/rvgame.htm" "$win/upd/"
      printf '<p> game bf2 %s\\\r\n' "$(zpath "$win/upd/games/bf2")" > "$win/upd/rvuser.htm"
      # A slow page keeps the progress dialog up long enough to be shot.
      echo "downloads/bf2/wc002345.htm chunk=512 slow=150" > "$win/rules.txt"
    fi
  fi
fi

cat > "$work/shoot.sh" <<'SHOOT'
set -u
work=$1 out=$2
# Crops a screenshot of the whole screen to one window.
shoot() {
  local window=$1 file=$2
  # A window that never came would leave the last one's place to crop.
  [ -n "$window" ] || { echo "screenshots.sh: no window for $file" >&2; return 1; }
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

[ -d "$work/win" ] || exit 0
cat > "$work/shoot-windows.sh" <<'SHOOT'
set -u
work=$1 out=$2 win=$1/win
export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wine=/usr/lib/wine/wine64
trap '/usr/lib/wine/wineserver -k 2>/dev/null' EXIT
"$wine" wineboot -i >/dev/null 2>&1
shoot() {
  local window=$1 file=$2
  # A window that never came would leave the last one's place to crop.
  [ -n "$window" ] || { echo "screenshots.sh: no window for $file" >&2; return 1; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$file"
  echo "wrote $file"
}
# Windows under Wine take keys and clicks once focused (no window manager).
click() { xdotool windowfocus --sync "$1" mousemove --window "$1" "$2" "$3" click 1; }
run() { (cd "$win" && "$wine" "$@") & pid=$!; }
end() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }

run "$win/rvsetup.exe"
w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ravelor End User License Agreement$')
shoot "$w" "$out/windows-agreement.png"
end

run "$win/rvsetup.exe" --i-accept-the-rv-eula
w=$(timeout 30 xdotool search --sync --onlyvisible --name '^RVSetup v')
shoot "$w" "$out/windows-main-window.png"
click "$w" 54 20
d=$(timeout 15 xdotool search --sync --onlyvisible --name '^Add a Game$')
shoot "$d" "$out/windows-add-game.png"
end

run "$win/rvsetup.exe" --i-accept-the-rv-eula
w=$(timeout 30 xdotool search --sync --onlyvisible --name '^RVSetup v')
sleep 1
click "$w" 150 85
sleep 0.3
click "$w" 175 20
d=$(timeout 15 xdotool search --sync --onlyvisible --name '^Remove a Game$')
shoot "$d" "$out/windows-remove-game.png"
end

if [ -d "$win/mirror" ]; then
  python3 "$work/update_server.py" --root "$win/mirror" --log "$win/requests.log" \
    --script "$win/rules.txt" --port-file "$win/port" >/dev/null & server=$!
  while [ ! -s "$win/port" ]; do sleep 0.1; done
  base="http://127.0.0.1:$(cat "$win/port")/"
  export RVSETUP_SECURITY_SERVERS=$base RVSETUP_FILE_SERVERS=$base RVSETUP_WAIT_SCALE=0.1
  run "$win/upd/rvsetup.exe" --i-accept-the-rv-eula
  w=$(timeout 30 xdotool search --sync --onlyvisible --name '^RVSetup v')
  sleep 1
  click "$w" 252 14
  d=$(timeout 30 xdotool search --sync --onlyvisible --name '^Update in Progress$')
  shoot "$d" "$out/windows-update-progress.png"
  d=$(timeout 90 xdotool search --sync --onlyvisible --name '^Finished With Update$')
  shoot "$d" "$out/windows-update-finished.png"
  xdotool windowfocus --sync "$d" key Return
  shoot "$w" "$out/windows-main-window-updated.png"
  end
  kill "$server"; wait "$server" 2>/dev/null
fi
true
SHOOT
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/shoot-windows.sh" "$work" "$out"
