# Sourced by the build and test scripts.

# Compiler flags of the builds (CMake options). Line tables are enough
# for the file and line of a sanitizer report or a crash and cost far less to
# compile than full debugging information; the cross builds need none.
optimized_with_lines=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
debug_with_lines=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
optimized_bare=(-DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")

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
