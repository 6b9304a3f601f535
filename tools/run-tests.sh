#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the whole suite (graphical tests on virtual X servers of tools/ctest-displays.sh),
# clang-tidy over what changed since tools/tidy-base, then all of it again
# built with AddressSanitizer and UndefinedBehaviorSanitizer, the tests of the
# digest threads under ThreadSanitizer, the fuzz targets briefly, and the
# Linux x86 and Windows builds with their suites. The builds are the presets
# of CMakePresets.json. Warnings are errors in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
all_start=$SECONDS
step setup tools/setup.sh
jobs=$(nproc)

# On a machine without them, the Windows builds' libraries take a long time to
# build: start that now at the lowest priority, so that it uses what the Linux
# builds and tests leave idle (their waits, their servers), instead of adding
# all of its time at the end. tools/test-windows.sh waits for it through the
# per-part locks of tools/windows-deps.sh.
deps_pid=
if [ "${RVSETUP_SKIP_CROSS:-0}" != 1 ]; then
  mkdir -p build
  # Its own session (so that it can be ended as a group) is also its own
  # scheduling group where the kernel groups by session (autogroup): there
  # the group, not only its processes, gets the lowest priority.
  setsid bash -c '{ echo 19 >/proc/self/autogroup; } 2>/dev/null; exec nice -n 19 tools/windows-deps.sh' \
    >build/windows-deps.log 2>&1 &
  deps_pid=$!
  trap '[ -z "$deps_pid" ] || kill -- -"$deps_pid" 2>/dev/null || true' EXIT
fi
xvfb() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

# The layout of the C and C++ files, as .clang-format says (seconds).
step format tools/format.sh --check

cmake --preset default >/dev/null
step build cmake --build build -j"$jobs"
step tests tools/ctest-displays.sh --test-dir build --output-on-failure -j"$jobs"
# The README's first command, against its demo mirror: its window path
# under a virtual X server, then its commands without a display.
step demo xvfb tools/check-demo.sh

# clang-tidy over the files changed since tools/tidy-base, with build/'s
# compile database (RVSETUP_SKIP_TIDY=1 skips it).
if [ "${RVSETUP_SKIP_TIDY:-0}" != 1 ]; then
  step tidy tools/tidy.sh
fi

if [ "${RVSETUP_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake --preset asan >/dev/null
  step sanitizer-build cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1 \
    step sanitizer-tests tools/ctest-displays.sh --test-dir build-asan --output-on-failure -j"$jobs"
fi

# The digest threads under ThreadSanitizer: the window-free libraries and the
# tests that start those threads (RVSETUP_SKIP_TSAN=1 skips it).
if [ "${RVSETUP_SKIP_TSAN:-0}" != 1 ]; then
  cmake --preset tsan >/dev/null
  step tsan-build cmake --build build-tsan -j"$jobs"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    step tsan-tests ctest --test-dir build-tsan --output-on-failure -j"$jobs"
fi

# Each fuzz target briefly, so that a regression in a reader shows here
# (tools/fuzz.sh runs them longer).
if [ "${RVSETUP_SKIP_FUZZ:-0}" != 1 ]; then
  step fuzz tools/fuzz.sh "${RVSETUP_FUZZ_SECONDS:-20}"
fi

# The cross builds and their suites (RVSETUP_SKIP_CROSS=1 skips them locally).
if [ "${RVSETUP_SKIP_CROSS:-0}" != 1 ]; then
  tools/test-i386.sh
  tools/test-windows.sh
  # tools/test-windows.sh's own call decides; the early one only saves time.
  wait "$deps_pid" || echo "note: the early build of the Windows libraries failed (build/windows-deps.log)" >&2
  deps_pid=
fi
echo "== all: $((SECONDS - all_start)) s" >&2
