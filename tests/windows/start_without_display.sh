#!/bin/sh
# Starts the Windows program where it cannot show any window (Wine without an
# X display): each start must end at once with status 255 and the one line
# that says why, never with a debugger trap or a window nobody sees, and
# touch nothing beside the program.
#
#   start_without_display.sh WINE PROGRAM.exe
set -u
wine=$1
program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/rvsetup.exe"
line='rvsetup: no window can be shown in this session; the program needs a desktop to run.'
failed=0
fail() {
  echo "rvsetup.exe $args: $*" >&2
  failed=1
}
# No command, the quiet first run, a console command, the option list.
for args in "" "-q --i-accept-the-rv-eula" "-l --i-accept-the-rv-eula" "--help"; do
  # shellcheck disable=SC2086 # the options are separate words
  env -u DISPLAY -u WAYLAND_DISPLAY "$wine" "$dir/rvsetup.exe" $args >"$dir/out.txt" 2>"$dir/err.txt"
  status=$?
  # Windows ends a written line with CR LF.
  tr -d '\r' <"$dir/err.txt" >"$dir/err" && mv "$dir/err" "$dir/err.txt"
  [ "$status" = 255 ] || fail "status $status, not 255"
  grep -Fxq "$line" "$dir/err.txt" || fail "no line \"$line\" on standard error"
  if grep -q 'Unhandled exception' "$dir/err.txt"; then fail "ended in an unhandled exception"; fi
  if grep -q 'check of the window library failed' "$dir/err.txt"; then fail "a check of the library failed"; fi
  [ -s "$dir/out.txt" ] && fail "wrote to standard output: $(cat "$dir/out.txt")"
  left=$(cd "$dir" && ls | grep -Fvx -e rvsetup.exe -e out.txt -e err.txt)
  [ -z "$left" ] && continue
  fail "left $left beside the program"
  (cd "$dir" && rm -f $left)
done
[ "$failed" = 0 ] || { sed 's/^/  standard error: /' "$dir/err.txt" >&2; exit 1; }
echo "4 starts without a display ended with 255 and the line"
