#!/bin/sh
# Checks the Windows program file: a 32-bit x86 Windows program (PE32) that
# needs no DLL but the system's own, so that it runs from wherever it is
# copied to. The C and C++ runtimes, threads, zlib, libcurl and wxWidgets
# must all be linked in.
#
#   check_program_file.sh PROGRAM.exe [OBJDUMP]
set -eu
program=$1
objdump=${2:-i686-w64-mingw32-objdump}

fail() {
  echo "$program: $*" >&2
  exit 1
}

[ -f "$program" ] || fail "no such file"
headers=$("$objdump" -p "$program") || fail "not readable by $objdump"
echo "$headers" | grep -q 'file format pei-i386' || fail "not a 32-bit x86 Windows program"
# 010b: the optional header of PE32 (PE32+ has 020b).
echo "$headers" | grep -Eq '^Magic[[:space:]]+010b' || fail "optional header is not PE32"
echo "$headers" | grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' || fail "not a window program (subsystem 2)"

# The DLLs that every Windows installation has (names compared in lower case).
system_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll gdiplus.dll
  imm32.dll iphlpapi.dll kernel32.dll msimg32.dll msvcrt.dll normaliz.dll ole32.dll oleacc.dll
  oleaut32.dll rpcrt4.dll secur32.dll shell32.dll shlwapi.dll user32.dll usp10.dll uxtheme.dll
  version.dll winhttp.dll winmm.dll winspool.drv wldap32.dll ws2_32.dll wsock32.dll "

# One blank around every name, also where the list above breaks its lines.
system_dlls=" $(echo $system_dlls) "
dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || fail "imports no DLL at all (is this an import table objdump can read?)"
foreign=""
for dll in $dlls; do
  case "$system_dlls" in
    *" $dll "*) ;;
    *) foreign="$foreign $dll" ;;
  esac
done
[ -z "$foreign" ] || fail "needs DLLs that are not part of Windows:$foreign"
echo "$program: PE32 i386 window program; imports only system DLLs:" $dlls
