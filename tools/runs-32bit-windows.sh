#!/usr/bin/env bash
# Exits 0 when this machine can run 32-bit Windows programs under Wine, else
# prints why not on standard error and exits 1. Two checks:
#  1. The kernel itself runs 32-bit code. An i386 ELF file is no proof (an
#     emulator registered in binfmt_misc may run it, and Wine does not get
#     going that way), so a 64-bit program makes one call through the 32-bit
#     system-call gate, which a kernel without 32-bit support ends with a fault.
#  2. Only then is Wine's 32-bit part installed (Debian's wine32:i386, if
#     missing), and a tiny PE32 program must run under it with its status.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/gate.c" <<'C'
int main(void) {
  long result = 20; /* getpid in the 32-bit call table */
  __asm__ volatile("int $0x80" : "+a"(result) : : "r8", "r9", "r10", "r11", "memory");
  return result > 0 ? 0 : 1;
}
C
cc -O0 "$work/gate.c" -o "$work/gate"
if ! { "$work/gate"; } 2>/dev/null; then
  echo "note: this machine's kernel runs no 32-bit code, so 32-bit Windows programs cannot run here" >&2
  exit 1
fi

if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq wine32:i386 >/dev/null
fi
printf 'int main(void) { return 7; }\n' >"$work/tiny.c"
i686-w64-mingw32-gcc "$work/tiny.c" -o "$work/tiny.exe"
status=0
WINEPREFIX="$work/prefix" WINEDEBUG=-all timeout 300 /usr/lib/wine/wine "$work/tiny.exe" >/dev/null 2>&1 || status=$?
WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
if [ "$status" -ne 7 ]; then
  echo "note: a 32-bit Windows program does not run under Wine here (status $status)" >&2
  exit 1
fi
