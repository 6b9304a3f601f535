# Sourced by the build and test scripts.

# The builds' compiler flags and options are the presets of CMakePresets.json
# (cmake --preset NAME): line tables, enough for the file and line of a
# sanitizer report or a crash, cost far less to compile than full debugging
# information; the cross builds need none.

# `step NAME COMMAND...` runs a command and prints how long it took and how
# busy the machine's processors were meanwhile (all processes), so a slow run
# shows where its time went.
busy_ticks() { awk '/^cpu / {print $2 + $3 + $4 + $7 + $8 + $9; exit}' /proc/stat; }
step() {
  local name=$1 start=$SECONDS before
  shift
  before=$(busy_ticks)
  echo "== $name" >&2
  "$@"
  local wall=$((SECONDS - start)) busy=$(( ($(busy_ticks) - before) / $(getconf CLK_TCK) ))
  echo "== $name: ${wall} s, processors busy ${busy} of $((wall * $(nproc))) s" >&2
}
