#!/usr/bin/env bash
# The Windows builds, cross-compiled with mingw-w64 (tools/run-tests.sh runs
# this; RVSETUP_SKIP_CROSS=1 skips it there):
#   build-win32/  the program rvsetup.exe (32-bit x86). Its test checks the
#                 file (PE32, only system DLLs imported); where the machine runs
#                 32-bit Windows programs (tools/runs-32bit-windows.sh installs
#                 wine32:i386 there), the whole Windows suite runs against it
#                 under Wine's 32-bit loader as well.
#   build-win64/  the same sources for 64-bit Windows, the program with its
#                 windows included, and the tests run under wine64 on a
#                 virtual X server: the unit tests (Windows paths, registry,
#                 CR LF, downloads from the loopback server, digests by CNG),
#                 the window tests and the whole-program tests.
# tools/windows-deps.sh first installs the toolchains and Wine and builds
# wxWidgets, libcurl and libsodium for both into its cache (nothing to do when warm).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
jobs=$(nproc)
# The JSON header, Debian's own and the same for every architecture (found in
# /usr/include by the cross builds too).
if ! dpkg-query -W -f='${Status}' nlohmann-json3-dev 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y nlohmann-json3-dev
fi
# The x86-64 build and its Wine suite come first: they need only the x86-64
# libraries, and while they run, the early background build of
# tools/run-tests.sh goes on with the x86 libraries in what they leave idle.
deps_of() {  # part...: builds the parts if needed; prints the libraries' directory
  step "windows-deps ($*)" tools/windows-deps.sh "$@" >/dev/null
  tools/windows-deps.sh "$@" | tail -1
}
configure_and_build() {  # preset directory libraries: the preset's build, with those libraries
  local preset=$1 dir=$2
  cmake --preset "$preset" -DRVSETUP_WINDOWS_DEPS="$3" >/dev/null
  step "$dir" cmake --build "$dir" -j"$jobs"
}

configure_and_build win64 build-win64 "$(deps_of curl-x86_64 wx-x86_64 sodium-x86_64 zstd-x86_64)"
# The last test ends what runs in a prefix; should ctest be interrupted,
# nothing of it stays running either.
end_wine() {
  for dir in build-win64 build-win32; do
    WINEPREFIX="$PWD/$dir/wine-prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  done
}
trap end_wine EXIT
step build-win64-tests xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build-win64 --output-on-failure -j"$jobs"

# The 32-bit program: its file is checked everywhere; where this machine runs
# 32-bit Windows programs, the whole Windows suite runs against it too.
win32_deps=$(deps_of curl-i686 wx-i686 sodium-i686 zstd-i686)
wine32=OFF
if tools/runs-32bit-windows.sh; then
  wine32=ON
else
  echo "note: the 32-bit Windows program's file is checked; its tests need a machine that runs 32-bit code" >&2
fi
cmake --preset win32 -DRVSETUP_WINDOWS_DEPS="$win32_deps" -DRVSETUP_WINE32_TESTS="$wine32" >/dev/null
step build-win32 cmake --build build-win32 -j"$jobs"
if [ "$wine32" = ON ]; then
  step build-win32-tests xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build-win32 --output-on-failure -j"$jobs"
else
  step build-win32-tests ctest --test-dir build-win32 --output-on-failure
fi
