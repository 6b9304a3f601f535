#!/usr/bin/env bash
# Runs ctest with virtual X servers of its own, so that tests with windows run
# side by side, each on a display of its own.
#
#   tools/ctest-displays.sh [ctest options...]
#
# Each test that shows windows asks CTest for one display (tests/CMakeLists.txt);
# CTest hands out the servers started here and never gives one to two tests
# at once: focus, and windows found by their titles, belong to the test that
# made them. DISPLAY names the first server, for whatever else needs one.
#
#   RVSETUP_TEST_DISPLAYS   how many servers (default: the number of
#                           processors, as many as the test scripts' -j)
set -euo pipefail
count=${RVSETUP_TEST_DISPLAYS:-$(nproc)}
work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

ids=()
for i in $(seq "$count"); do
  # The server picks a free display number and writes it once it is ready.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display$i" 2>"$work/server$i.log" &
  servers+=($!)
  for _ in $(seq 100); do
    [ -s "$work/display$i" ] && break
    kill -0 "${servers[-1]}" 2>/dev/null || { cat "$work/server$i.log" >&2; exit 1; }
    sleep 0.1
  done
  id=$(head -1 "$work/display$i")
  [ -n "$id" ] || { echo "ctest-displays.sh: Xvfb did not start" >&2; exit 1; }
  ids+=("$id")
done

entries=$(printf '{"id": "%s"},' "${ids[@]}")
printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [%s]}]}\n' "${entries%,}" \
  >"$work/displays.json"
# Not exec: the servers end with this script (set -e keeps ctest's status).
DISPLAY=":${ids[0]}" ctest --resource-spec-file "$work/displays.json" "$@"
