#!/usr/bin/env bash
# Builds, once, what the Windows builds link and Debian does not package for
# mingw-w64: wxWidgets (static; for i686 the GUI and base libraries, for
# x86_64 the base library only) and libcurl (static, HTTP only, Schannel for
# TLS), both from Debian's own sources. The results go to a cache directory
# keyed on the source versions and on this script, so a warm machine skips
# all of it. Prints the cache directory on its last line.
#
#   tools/windows-deps.sh [part...]   parts: curl-x86_64 wx-x86_64 curl-i686 wx-i686
#                                      (default: all)
#
#   RVSETUP_CACHE_DIR   where the cache lives (default ~/.cache/rvsetup)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache_root=${RVSETUP_CACHE_DIR:-$HOME/.cache/rvsetup}
jobs=$(nproc)
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-i686-dev mingw-w64-x86-64-dev
  libz-mingw-w64-dev binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine64 dpkg-dev
  nlohmann-json3-dev)  # the JSON header, the same for every architecture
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
key=$( { echo "$wx_version $curl_version"; cat "$0"; } | sha256sum | cut -c1-16)
cache=$cache_root/windows-deps-$key
mkdir -p "$cache"

fetch_source() {  # name version -> directory of the unpacked source
  local dir=$cache/src/$1
  mkdir -p "$cache/src"
  (
    flock 7
    if [ ! -f "$dir/.unpacked" ]; then
      rm -rf "$dir" && mkdir -p "$dir"
      (cd "$dir" && apt-get source -qq "$1=$2" >/dev/null 2>&1 || apt-get source "$1=$2")
      touch "$dir/.unpacked"
    fi
  ) 7>"$cache/src/$1.lock"
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

# build_one <name>: builds and installs into $cache/<name> (the prefix that
# wx-config and curl-config name); a ".done" file marks it complete, so an
# interrupted build is removed and redone. A lock per part makes a second
# run of this script wait for a part being built instead of disturbing it.
build_one() {
  local name=$1
  (
    flock 8
    [ -f "$cache/$name/.done" ] && exit 0
    rm -rf "$cache/$name" "$cache/build-$name"
    mkdir -p "$cache/build-$name"
    "build_${name//-/_}" "$cache/$name" "$cache/build-$name"
    touch "$cache/$name/.done"
    rm -rf "$cache/build-$name"
  ) 8>"$cache/$name.lock"
}

wx_common=(--disable-shared --with-zlib=sys --with-regex=builtin --without-libpng --without-libjpeg
  --without-libtiff --without-expat --disable-svg --disable-xrc --disable-html
  --disable-webview --disable-mediactrl --disable-stc --disable-richtext --disable-ribbon
  --disable-propgrid --disable-aui --without-opengl --disable-sound --disable-debug_info
  --without-libnotify --without-liblzma)

build_wx_i686() {
  local src; src=$(fetch_source wxwidgets3.2 "$wx_version")
  (cd "$2" && "$src/configure" -q --host=i686-w64-mingw32 --prefix="$1" --with-msw "${wx_common[@]}" &&
    make -s -j"$jobs" && make -s install)
}
build_wx_x86_64() {
  local src; src=$(fetch_source wxwidgets3.2 "$wx_version")
  (cd "$2" && "$src/configure" -q --host=x86_64-w64-mingw32 --prefix="$1" --disable-gui "${wx_common[@]}" &&
    make -s -j"$jobs" && make -s install)
}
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

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(curl-x86_64 wx-x86_64 curl-i686 wx-i686)
for part in "${parts[@]}"; do
  case $part in
    curl-x86_64|wx-x86_64|curl-i686|wx-i686) build_one "$part" ;;
    *) echo "unknown part: $part" >&2; exit 2 ;;
  esac
done
echo "$cache"
