#!/usr/bin/env bash
# Prepares the pairs of the patch benchmark (bench/patch_bench.cpp) and runs
# it, all pairs in one run:
#  (a) this project's console-only program built at HEAD~20 and at HEAD (the
#      given build directory's own, built from HEAD), as built and stripped;
#  (b) libcrypto.so.3 and libssl.so.3 of two versions of Debian's libssl3
#      that the package registry serves (fetched with apt-get download).
#
#   bench/patch_inputs.sh [BUILD_DIR]      (default: build)
#
#   RVBENCH_PATCH_DIR   where the older build and the packages go
#                       (default /tmp/rv_patch_bench)
#   RVBENCH_LIBSSL      the two libssl3 versions (default "3.0.17-1~deb12u2 3.0.20-1~deb12u2")
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
work=${RVBENCH_PATCH_DIR:-/tmp/rv_patch_bench}
read -r ssl_old ssl_new <<<"${RVBENCH_LIBSSL:-3.0.17-1~deb12u2 3.0.20-1~deb12u2}"
mkdir -p "$work"

# (a) The program twenty commits back, built like the default preset.
old=$work/program-$(git -C "$here" rev-parse --short HEAD~20)
if [ ! -x "$old/build/cli/rvsetup" ]; then
  rm -rf "$old" && mkdir -p "$old"
  git -C "$here" archive HEAD~20 | tar -x -C "$old"
  (cd "$old" && cmake --preset default -DRVSETUP_BUILD_BENCH=OFF >/dev/null &&
    nice cmake --build build --target rvsetup_cli >/dev/null)
fi
cmake --build "$build" --target rvsetup_cli patch_bench >/dev/null

# (b) Two versions of a Debian shared library.
for v in "$ssl_old" "$ssl_new"; do
  dir=$work/libssl3-$v
  if [ ! -f "$dir/.done" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get download -qq "libssl3=$v" >/dev/null 2>&1 && dpkg-deb -x libssl3_*.deb root)
    touch "$dir/.done"
  fi
done
lib() { find "$work/libssl3-$1/root" -name "$2" -type f | head -1; }
# The program builds carry debug information; shipped libraries usually do not.
strip -o "$work/rvsetup-old.stripped" "$old/build/cli/rvsetup"
strip -o "$work/rvsetup-new.stripped" "$build/cli/rvsetup"

"$build/bench/patch_bench" \
  "rvsetup-cli HEAD~20 -> HEAD" "$old/build/cli/rvsetup" "$build/cli/rvsetup" \
  "the same, stripped" "$work/rvsetup-old.stripped" "$work/rvsetup-new.stripped" \
  "libcrypto.so.3 $ssl_old -> $ssl_new" "$(lib "$ssl_old" libcrypto.so.3)" "$(lib "$ssl_new" libcrypto.so.3)" \
  "libssl.so.3 $ssl_old -> $ssl_new" "$(lib "$ssl_old" libssl.so.3)" "$(lib "$ssl_new" libssl.so.3)"
