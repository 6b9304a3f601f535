#!/usr/bin/env bash
# clang-tidy over the project's C++ files with the checks of .clang-tidy
# (warnings are errors), using the compile database of build/ (the default
# preset writes it: cmake --preset default).
#
#   tools/tidy.sh          the files changed since the commit in tools/tidy-base
#                          (committed or not), and the sources beside changed headers
#   tools/tidy.sh --all    every file; after a clean pass, put the commit in
#                          tools/tidy-base so that later runs check only what changed
#
# RVSETUP_TIDY_BUILD names another build directory with a compile database.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${RVSETUP_TIDY_BUILD:-build}
database=$build/compile_commands.json
command -v clang-tidy >/dev/null || { echo "tidy.sh: clang-tidy is needed (tools/setup.sh installs it)" >&2; exit 1; }
[ -f "$database" ] || { echo "tidy.sh: no $database: configure first (cmake --preset default)" >&2; exit 1; }

if [ "${1:-}" = --all ]; then
  mapfile -t changed < <(git ls-files -- '*.cpp' '*.h')
else
  base=$(tr -d '[:space:]' < tools/tidy-base)
  mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h')
fi

# The translation units to check: changed sources, and for a changed header
# the source beside it (other includers show its findings when they change).
# Only files the build compiles have a command line in the database.
declare -A seen=()
files=()
for file in "${changed[@]}"; do
  case $file in
    *.h) source=${file%.h}.cpp ;;
    *) source=$file ;;
  esac
  [ -f "$source" ] || continue
  [ -z "${seen[$source]:-}" ] || continue
  seen[$source]=1
  grep -qF "\"$PWD/$source\"" "$database" && files+=("$source")
done
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy.sh: no C++ file to check" >&2
  exit 0
fi
echo "tidy.sh: ${#files[@]} files" >&2
# The compile commands without the precompiled headers, which are GCC's and
# which clang cannot read; every file includes what it uses itself.
tidy_db=$build/tidy
mkdir -p "$tidy_db"
sed -e 's/ -Winvalid-pch//g' -e 's| -include [^ "]*/cmake_pch\.hxx||g' "$database" > "$tidy_db/compile_commands.json.tmp"
mv "$tidy_db/compile_commands.json.tmp" "$tidy_db/compile_commands.json"
jobs=$(nproc); [ "$jobs" -gt 2 ] && jobs=2
printf '%s\0' "${files[@]}" | xargs -0 -n 4 -P "$jobs" clang-tidy -p "$tidy_db" --quiet
