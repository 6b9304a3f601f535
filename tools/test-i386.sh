#!/usr/bin/env bash
# The Linux x86 ("L") build and its whole suite (unit, window and
# whole-program tests, on virtual X servers of tools/ctest-displays.sh), in build-i386/.
# On a kernel without 32-bit support the programs run through qemu-user, which
# tools/setup-i386.sh registers; the loopback server and xdotool stay native.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
step i386-setup tools/setup-i386.sh
jobs=$(nproc)

cmake --preset i386 >/dev/null
step i386-build cmake --build build-i386 -j"$jobs"
step i386-tests tools/ctest-displays.sh --test-dir build-i386 --output-on-failure -j"$jobs"
test -x build-i386/rvsetup
test -x build-i386/cli/rvsetup
