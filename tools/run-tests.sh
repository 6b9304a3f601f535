#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the whole suite
# (graphical tests under a virtual X server started here), then all of it
# again built with AddressSanitizer and UndefinedBehaviorSanitizer. Warnings
# are errors in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j"$jobs"
# The README's first command, against its demo mirror: its window path
# under a virtual X server, then its commands without a display.
xvfb-run -a -s "-screen 0 1280x1024x24" tools/check-demo.sh

if [ "${RVSETUP_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DRVSETUP_SANITIZE=ON -DRVSETUP_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-asan --output-on-failure -j"$jobs"
fi

# Each fuzz target briefly, so that a regression in a reader shows here
# (tools/fuzz.sh runs them longer).
if [ "${RVSETUP_SKIP_FUZZ:-0}" != 1 ]; then
  tools/fuzz.sh "${RVSETUP_FUZZ_SECONDS:-20}"
fi

# The cross builds and their suites (RVSETUP_SKIP_CROSS=1 skips them locally).
if [ "${RVSETUP_SKIP_CROSS:-0}" != 1 ]; then
  tools/test-i386.sh
  tools/test-windows.sh
fi
