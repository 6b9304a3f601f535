#!/usr/bin/env bash
# Builds, once, what the Windows builds link and Debian does not package for
# mingw-w64: wxWidgets (static, GUI and base libraries), libcurl (static, HTTP
# only, Schannel for TLS), libsodium (static) and libzstd (static), all from Debian's own
# sources, for i686 and x86_64. Each part is cached in a directory of its own,
# keyed on its source version, its recipe and the compiler, so a warm machine
# skips all of it and a changed recipe rebuilds only its own part. The
# directory printed on the last line gathers the parts by their plain names
# (wx-x86_64, curl-i686, ...) as links.
#
#   tools/windows-deps.sh [part...]   parts: curl-x86_64 wx-x86_64 sodium-x86_64 zstd-x86_64
#                                      curl-i686 wx-i686 sodium-i686 zstd-i686 (default: all)
#
#   RVSETUP_CACHE_DIR   where the cache lives (default ~/.cache/rvsetup)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache_root=${RVSETUP_CACHE_DIR:-$HOME/.cache/rvsetup}
jobs=$(nproc)
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-i686-dev mingw-w64-x86-64-dev
  libz-mingw-w64-dev binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine64 dpkg-dev
  autoconf automake libtool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
src_list=/etc/apt/sources.list.d/rvsetup-sources.sources
need_update=0
if [ ! -f "$src_list" ]; then
  # The source twin of Debian's package entries, for apt-get source.
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$src_list.tmp"
  mv "$src_list.tmp" "$src_list"
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  apt_get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The posix thread model, which has std::thread and std::mutex.
for t in i686 x86_64; do
  update-alternatives --set $t-w64-mingw32-g++ /usr/bin/$t-w64-mingw32-g++-posix >/dev/null
  update-alternatives --set $t-w64-mingw32-gcc /usr/bin/$t-w64-mingw32-gcc-posix >/dev/null
done

source_version() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -1; }
wx_version=$(source_version wxwidgets3.2)
curl_version=$(source_version curl)
sodium_version=$(source_version libsodium)
zstd_version=$(source_version libzstd)
parts_dir=$cache_root/windows-parts
src_root=$cache_root/windows-src
mkdir -p "$parts_dir" "$src_root"

fetch_source() {  # name version -> directory of the unpacked source
  local dir=$src_root/$1
  (
    flock 7
    if [ ! -f "$dir/.unpacked" ]; then
      rm -rf "$dir" && mkdir -p "$dir"
      (cd "$dir" && apt-get source -qq "$1=$2" >/dev/null 2>&1 || apt-get source "$1=$2")
      touch "$dir/.unpacked"
    fi
  ) 7>"$src_root/$1.lock"
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

wx_common=(--disable-shared --with-zlib=sys --with-regex=builtin --without-libpng --without-libjpeg
  --without-libtiff --without-expat --disable-svg --disable-xrc --disable-html
  --disable-webview --disable-mediactrl --disable-stc --disable-richtext --disable-ribbon
  --disable-propgrid --disable-aui --without-opengl --disable-sound --disable-debug_info
  --without-libnotify --without-liblzma)

build_wx() {  # host prefix build
  local src; src=$(fetch_source wxwidgets3.2 "$wx_version")
  (cd "$3" && "$src/configure" -q --host="$1" --prefix="$2" --with-msw "${wx_common[@]}" &&
    make -s -j"$jobs" && make -s install)
}
build_wx_i686() { build_wx i686-w64-mingw32 "$1" "$2"; }
build_wx_x86_64() { build_wx x86_64-w64-mingw32 "$1" "$2"; }
build_curl() {  # host prefix build
  local src; src=$(fetch_source curl "$curl_version")
  (cd "$3" && "$src/configure" -q --host="$1" --prefix="$2" --disable-shared --enable-static \
    --with-schannel --with-zlib --disable-ftp --disable-file --disable-ldap --disable-ldaps \
    --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 --disable-imap \
    --disable-smb --disable-smtp --disable-gopher --disable-mqtt --disable-manual --disable-docs \
    --without-libpsl --without-brotli --without-zstd --without-nghttp2 --without-libidn2 \
    --without-librtmp --without-libssh2 --disable-ntlm &&
    make -s -j"$jobs" -C lib && make -s -C lib install && make -s -C include install &&
    make -s install-pkgconfigDATA install-binSCRIPTS)
}
build_curl_i686() { build_curl i686-w64-mingw32 "$1" "$2"; }
build_curl_x86_64() { build_curl x86_64-w64-mingw32 "$1" "$2"; }

build_sodium() {  # host prefix build
  local src; src=$(fetch_source libsodium "$sodium_version")
  # Debian's source has no generated configure (its package build makes one
  # the same way); autoreconf works offline, unlike the source's autogen.sh.
  (
    flock 7
    [ -x "$src/configure" ] || (cd "$src" && autoreconf -if >/dev/null 2>&1)
  ) 7>"$src_root/libsodium.lock"
  (cd "$3" && "$src/configure" -q --host="$1" --prefix="$2" --disable-shared --enable-static \
    --disable-pie --disable-ssp &&
    make -s -j"$jobs" && make -s install)
}
build_sodium_i686() { build_sodium i686-w64-mingw32 "$1" "$2"; }
build_sodium_x86_64() { build_sodium x86_64-w64-mingw32 "$1" "$2"; }

# libzstd's newest source can live where a mirror does not carry sources
# (the security archive): the newest version that downloads is unpacked.
fetch_zstd_source() {
  local dir=$src_root/libzstd
  (
    flock 7
    if [ ! -f "$dir/.unpacked" ]; then
      for v in $(apt-cache showsrc libzstd | awk '/^Version:/ {print $2}' | sort -Vr); do
        rm -rf "$dir" && mkdir -p "$dir"
        if (cd "$dir" && apt-get source -qq "libzstd=$v" >/dev/null 2>&1); then
          touch "$dir/.unpacked"
          break
        fi
      done
    fi
  ) 7>"$src_root/libzstd.lock"
  [ -f "$dir/.unpacked" ] || { echo "cannot fetch the source of libzstd" >&2; return 1; }
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

build_zstd() {  # host prefix build
  local src; src=$(fetch_zstd_source)
  # The static library alone, single-threaded, without the legacy formats and
  # the assembly decoder (ELF only): built from a copy of lib/ in the build
  # directory, so the two architectures never share objects.
  cp -r "$src/lib" "$3/lib"
  make -s -j"$jobs" -C "$3/lib" libzstd.a CC="$1-gcc" AR="$1-ar" ZSTD_LEGACY_SUPPORT=0 ZSTD_NO_ASM=1 \
    ZSTD_LIB_DICTBUILDER=0 ZSTD_LIB_DEPRECATED=0
  mkdir -p "$2/lib" "$2/include"
  cp "$3/lib/libzstd.a" "$2/lib/"
  cp "$3/lib/zstd.h" "$3/lib/zstd_errors.h" "$2/include/"
}
build_zstd_i686() { build_zstd i686-w64-mingw32 "$1" "$2"; }
build_zstd_x86_64() { build_zstd x86_64-w64-mingw32 "$1" "$2"; }

# A part's key: its source version, the recipe that builds it (the shell
# functions and options, as bash prints them) and the cross compiler's version.
part_key() {  # name
  local name=$1 version
  case $name in
    wx-*) version=$wx_version ;; curl-*) version=$curl_version ;; sodium-*) version=$sodium_version ;;
    zstd-*) version=$zstd_version ;;
  esac
  local arch=${name#*-}
  { echo "$version"; declare -f "build_${name//-/_}" "build_${name%%-*}" build_one
    [[ $name != zstd-* ]] || declare -f fetch_zstd_source
    [[ $name != wx-* ]] || printf '%s\n' "${wx_common[@]}"
    "$arch-w64-mingw32-gcc" -dumpfullversion; } | sha256sum | cut -c1-16
}

# build_one <name> <prefix>: builds and installs into <prefix> (the prefix
# that wx-config names); a ".done" file marks it complete, so an interrupted
# build is removed and redone. A lock per part makes a second run of this
# script wait for a part being built instead of disturbing it.
build_one() {
  local name=$1 prefix=$2
  (
    flock 8
    [ -f "$prefix/.done" ] && exit 0
    rm -rf "$prefix" "$prefix.build"
    mkdir -p "$prefix.build"
    "build_${name//-/_}" "$prefix" "$prefix.build"
    touch "$prefix/.done"
    rm -rf "$prefix.build"
  ) 8>"$prefix.lock"
}

all_parts=(curl-x86_64 wx-x86_64 sodium-x86_64 curl-i686 wx-i686 sodium-i686 zstd-x86_64 zstd-i686)
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=("${all_parts[@]}")
for part in "${parts[@]}"; do
  case " ${all_parts[*]} " in
    *" $part "*) build_one "$part" "$parts_dir/$part-$(part_key "$part")" ;;
    *) echo "unknown part: $part" >&2; exit 2 ;;
  esac
done

# The gathering directory, named by all the parts' keys; a part not built yet
# is linked too, and its missing ".done" tells the build so.
keys=""
for part in "${all_parts[@]}"; do keys+="$part-$(part_key "$part") "; done
cache=$cache_root/windows-deps-$(echo "$keys" | sha256sum | cut -c1-16)
mkdir -p "$cache"
for entry in $keys; do
  ln -sfn "../windows-parts/$entry" "$cache/${entry%-*}"
done
echo "$cache"
