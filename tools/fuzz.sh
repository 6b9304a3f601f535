#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, and runs each for a given time.
#
#   tools/fuzz.sh [SECONDS] [TARGET ...]     (default: 60 seconds, every target)
#
# Each target starts from its seeds in tests/fuzz/corpus/<target>/ and keeps
# what it finds in build-fuzz/corpus/<target>/ (the seeds in the repository
# are not changed), so a later, longer run goes on from there. A broken
# property or a sanitizer report stops the target; the input is saved as
# build-fuzz/crash-* and the script ends with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
seconds=${1:-60}
shift || true
jobs=$(nproc); [ "$jobs" -gt 2 ] && jobs=2

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (tools/setup.sh installs it)" >&2; exit 1; }
cmake --preset fuzz >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build build-fuzz -j"$jobs" --target "${targets[@]}"

# A target is one process on one processor: run as many at once as there are
# processors (at most two), each for the full time, and report them in order.
run_target() {  # target: its report in build-fuzz/<target>.summary; fails on a finding
  local target=$1 corpus=build-fuzz/corpus/$1
  mkdir -p "$corpus"
  if (cd build-fuzz && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
        -print_final_stats=1 "corpus/$target" "../tests/fuzz/corpus/$target" 2>"$target.log"); then
    grep -E '^stat::number_of_executed_units|^Done' "build-fuzz/$target.log" >"build-fuzz/$target.summary" || true
  else
    tail -40 "build-fuzz/$target.log" >"build-fuzz/$target.summary"
    return 1
  fi
}

status=0
running=()
for target in "${targets[@]}"; do
  if [ ${#running[@]} -ge "$jobs" ]; then
    wait "${running[0]}" || status=1
    running=("${running[@]:1}")
  fi
  run_target "$target" &
  running+=($!)
done
for pid in "${running[@]}"; do wait "$pid" || status=1; done
for target in "${targets[@]}"; do
  echo "== $target: $seconds s"
  cat "build-fuzz/$target.summary"
done
exit $status
