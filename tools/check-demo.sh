#!/usr/bin/env bash
# Checks the demo of tools/run-program.sh.
# With a display (tools/run-tests.sh runs this under xvfb-run), on a fresh
# demo directory: the agreement comes first, the main window after it, and
# the demo mirror's server ends when the window is closed.
# Without a display: the sample game is added at its proposed directory,
# updated from the demo mirror (whose signatures the program checks), and the
# server ends with the program.
set -euo pipefail
cd "$(dirname "$0")/.."
unset RVSETUP_SECURITY_SERVERS RVSETUP_FILE_SERVERS
demo=$PWD/build/demo
# A fault (a window that never comes, a program that never ends) shows as
# the end of a wait this long; nothing waits for a fixed time.
limit=300

fail() {
  echo "demo check: $*" >&2
  exit 1
}
mirror_server_running() { pgrep -f "http.server .*--directory $demo/mirror" >/dev/null; }

# Asks a window to close, as a window manager's close box does (there is no
# window manager under Xvfb, and xdotool has no such command here).
close_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.POINTER(Event)]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.l[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
sent = x.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
sys.exit(0 if sent else "the close request was not sent")
PY
}

check_window_path() {
  rm -rf "$demo"
  setsid tools/run-program.sh >"$PWD/build/demo-window.log" 2>&1 &
  local program=$!
  # On failure the script, the program and the mirror's server go together.
  trap 'kill -- -'"$program"' 2>/dev/null || true' EXIT

  # The first visible window whose title matches, once it appears. xdotool
  # gives up when another window vanishes while it looks: search again.
  wait_for_window() {
    local deadline=$((SECONDS + limit)) id
    while [ $SECONDS -lt $deadline ]; do
      id=$(timeout $((deadline - SECONDS)) xdotool search --sync --onlyvisible --name "$1" 2>/dev/null |
        head -n1) || true
      [ -n "$id" ] && { echo "$id"; return 0; }
      kill -0 "$program" 2>/dev/null || return 1  # it ended: nothing more will appear
      sleep 0.2
    done
    return 1
  }

  local agreement notice window
  # Whichever of the program's windows comes first must be the agreement.
  agreement=$(wait_for_window '^(Ravelor End User License Agreement|RVSetup v.*|Message)$') ||
    fail "no window came (see build/demo-window.log)"
  [ "$(xdotool getwindowname "$agreement")" = "Ravelor End User License Agreement" ] ||
    fail "the first window was \"$(xdotool getwindowname "$agreement")\", not the agreement"
  [ ! -e "$demo/rvgame.htm" ] || fail "the configuration was fetched before the agreement"
  # "I Agree" (its centre, relative to the dialog).
  xdotool mousemove --window "$agreement" 261 412 click 1
  notice=$(wait_for_window '^Message$') || fail "no first-run notice after the agreement"
  xdotool windowfocus --sync "$notice" key Return
  window=$(wait_for_window '^RVSetup v') || fail "no main window after the first-run notice"
  cmp -s "$demo/mirror/downloads/rvgame.htm" "$demo/rvgame.htm" ||
    fail "the configuration was not fetched from the demo mirror"
  mirror_server_running || fail "the demo mirror's server is not running while the program runs"

  close_window "$window"
  local deadline=$((SECONDS + limit))
  while kill -0 "$program" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail "the program did not end when its window was closed"
  local status=0
  wait "$program" || status=$?
  trap - EXIT
  [ "$status" = 0 ] || fail "tools/run-program.sh ended with $status (see build/demo-window.log)"
  ! mirror_server_running || fail "the demo mirror's server outlived the program"
  echo "demo window path passed"
}

if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  check_window_path
fi

# Without a display from here on.
unset DISPLAY WAYLAND_DISPLAY
rm -f "$demo/rvuser.htm" "$demo/rvgame.htm"
rm -rf "$demo/games" "$demo/data"
# A home of its own, to see that the demo leaves the user's data directory alone.
home=$(mktemp -d)
HOME=$home tools/run-program.sh -ag demo --i-accept-the-rv-eula
HOME=$home tools/run-program.sh -u --i-accept-the-rv-eula
[ -s "$demo/data/rvsigned.dat" ] || fail "the demo's signature record is not in $demo/data"
[ ! -e "$home/.Ravelor" ] || fail "the demo wrote into the user's data directory $home/.Ravelor"
rm -rf "$home"
for module in rvcl.so rvsv.so; do
  cmp build/tests/modules/"$( [ $module = rvcl.so ] && echo client_2345.so || echo server_3001.so )" \
    "$demo/games/demo/rv/$module"
done
! mirror_server_running || fail "the demo mirror's server outlived the program"
# The demo trusts its mirror's key: the signatures were fetched and accepted.
for path in rvgame.htm demo/rvsecsv.htm; do
  grep -q "GET /downloads/$path.minisig " "$demo/server.log" || fail "the signature of $path was not fetched"
  grep -q "accepted http://127.0.0.1:[0-9]*/downloads/$path: signed by " "$demo/rvsetup.log" ||
    fail "the signature of $path was not accepted (see $demo/rvsetup.log)"
done
echo "demo check passed"
