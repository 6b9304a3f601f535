#!/usr/bin/env bash
# Prepares this machine for the Linux x86 (i386) build and its tests: the
# cross compilers, a way to run 32-bit programs, the i386 architecture in dpkg
# and the i386 libraries. Each step checks first and does only what is
# missing, so a second run changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 "$@"; }
updated=0
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$updated" = 0 ]; then apt_get update; updated=1; fi
  apt_get install -y "${missing[@]}"
}

# The native tools (cmake, Xvfb, xdotool, python3 for the loopback server).
tools/setup.sh
install_missing crossbuild-essential-i386 qemu-user

# Can this machine run a 32-bit program? An x86-64 kernel with IA32
# emulation runs it natively; otherwise hand i386 ELF files to qemu-user.
# Done before the i386 libraries are installed, whose set-up scripts run
# 32-bit helpers (the probe is static, so it needs none of them).
# The entry's flags: F opens qemu now, so it is found in any mount namespace
# later; O hands qemu the open program file, so a program started from a
# close-on-exec descriptor, which leaves no path to open, runs too; P keeps
# the program's own argv[0]. An entry of that name with
# other flags (an earlier run, a system package) is replaced.
binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386
flags=POF
if [ -e "$entry" ] && ! grep -qx "flags: $flags" "$entry"; then
  echo -1 | $SUDO tee "$entry" >/dev/null
fi
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'int main(void) { return sizeof(void*) == 4 ? 0 : 1; }\n' >"$probe_dir/probe.c"
i686-linux-gnu-gcc -static -o "$probe_dir/probe" "$probe_dir/probe.c"
if ! "$probe_dir/probe" 2>/dev/null; then
  [ -e "$binfmt/register" ] || $SUDO mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ ! -e "$entry" ]; then
    # Debian's qemu-user-binfmt leaves i386 out on amd64 hosts, so the entry
    # is written here: the ELF header of a 32-bit x86 executable or shared
    # object.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::${magic}:${mask}:/usr/bin/qemu-i386:${flags}" | $SUDO tee "$binfmt/register" >/dev/null
  elif ! grep -qx enabled "$entry"; then
    echo 1 | $SUDO tee "$entry" >/dev/null
  fi
  if ! "$probe_dir/probe"; then
    echo "setup-i386: a 32-bit program still does not run on this machine" >&2
    exit 1
  fi
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  updated=0
fi
# Installing the i386 libraries also brings their amd64 twins (libc6,
# libssl3, zlib1g, ...) to the same versions: multiarch requires it.
install_missing libwxgtk3.2-dev:i386 libcurl4-openssl-dev:i386 libssl-dev:i386 zlib1g-dev:i386 \
  libsodium-dev:i386 libzstd-dev:i386 libgtest-dev:i386

# Libraries installed while 32-bit programs could not run were left without
# their caches (image loaders, input methods, settings schemas): build them.
if [ ! -s /usr/lib/i386-linux-gnu/gdk-pixbuf-2.0/2.10.0/loaders.cache ]; then
  $SUDO dpkg-reconfigure libglib2.0-0:i386 libgdk-pixbuf-2.0-0:i386 libgtk-3-0:i386
fi
