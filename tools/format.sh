#!/usr/bin/env bash
# Lays out the project's C and C++ files as .clang-format says.
#
#   tools/format.sh            rewrites the files that differ
#   tools/format.sh --check    lists them and ends with 1 when there are any
#
# The files are those git knows (tracked or new, not ignored) below the
# project's own folders; nothing third-party or generated is among them.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format.sh: clang-format is needed (tools/setup.sh installs it)" >&2; exit 1; }
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  'app/*' 'base/*' 'bench/*' 'config/*' 'engine/*' 'gui/*' 'logic/*' 'publish/*' 'tests/*' 'tools/*' |
  grep -E '\.(c|cpp|h)$' | while read -r f; do [ -f "$f" ] && echo "$f"; done)

if [ "$check" = 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r clang-format -i --style=file
  exit 0
fi
# One clang-format per batch of files, on every processor: starting it once per
# file took most of the check's time.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
printf '%s\0' "${files[@]}" |
  xargs -0 -r -n 32 -P "$(nproc)" clang-format --style=file --dry-run 2>"$report" >/dev/null ||
  { cat "$report" >&2; echo "format.sh: clang-format failed" >&2; exit 2; }
mapfile -t differ < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' "$report" | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
  printf '%s\n' "${differ[@]}"
  echo "format.sh: ${#differ[@]} files differ from .clang-format's layout (tools/format.sh rewrites them)" >&2
  exit 1
fi
