#!/bin/sh
# window_libraries.sh CONSOLE_PROGRAM [WINDOW_PROGRAM]
# Fails when the loader lists a window-system library (GTK, GDK, X11, Wayland) for
# the console-only program, or, as a check of the check, none for the window
# program.
set -u
pattern='lib(gtk|gdk|X11|wayland)'

# The libraries that load with the program, as ldd lists them. ldd asks the
# program's own loader; for a program of another architecture run through
# qemu-user (the Linux x86 build) ldd itself would list qemu's libraries, so
# the loader named in the program is asked directly, as ldd does.
libraries() {
  loader=$(readelf -l "$1" 2>/dev/null | sed -n 's/.*Requesting program interpreter: \([^]]*\)\].*/\1/p')
  if [ -n "$loader" ] && [ -x "$loader" ]; then
    "$loader" --list "$1" >"$2" 2>&1
  else
    ldd "$1" >"$2" 2>&1
  fi
  if [ $? -ne 0 ]; then
    echo "listing the libraries failed for $1:" >&2
    cat "$2" >&2
    exit 1
  fi
}

listing=$(mktemp) || exit 1
trap 'rm -f "$listing"' EXIT

libraries "$1" "$listing"
if grep -E "$pattern" "$listing" >&2; then
  echo "FAIL: $1 needs the window-system libraries above" >&2
  exit 1
fi
if ! grep -q 'libwx_baseu' "$listing"; then
  echo "FAIL: $1 does not link the wxWidgets base library:" >&2
  cat "$listing" >&2
  exit 1
fi
echo "$1: no window-system library"

if [ $# -ge 2 ]; then
  libraries "$2" "$listing"
  if ! grep -qE "$pattern" "$listing"; then
    echo "FAIL: no window-system library found for the window program $2; the check would miss them" >&2
    exit 1
  fi
  echo "$2: window-system libraries found, as expected"
fi
