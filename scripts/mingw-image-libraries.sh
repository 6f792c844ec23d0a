#!/usr/bin/env bash
# Makes the MinGW builds of libpng and libjpeg-turbo, from Debian's own sources, in the folder given
# (its .complete marks it done; then nothing is done), for the target given second: i686 (32-bit
# Windows, the default) or x86_64 (64-bit). scripts/build-windows.sh runs it, and so does a MinGW
# configure given no MARQUILL_MINGW_DEPS (cmake/internal/Juce.cmake). A lock keeps two builds that
# start together from making it at once.
set -euo pipefail
deps=$1
arch=${2:-i686}
root=$(cd "$(dirname "$0")/.." && pwd)
case $arch in
    i686) toolchain=$root/cmake/toolchain-mingw32.cmake ;;
    x86_64) toolchain=$root/cmake/toolchain-mingw64.cmake ;;
    *) echo "mingw-image-libraries.sh: unknown target '$arch' (i686 or x86_64)" >&2; exit 2 ;;
esac

mkdir -p "$(dirname "$deps")"
exec 9>"$deps.lock"
flock 9
[ -f "$deps/.complete" ] && exit 0

bash "$root/scripts/install-deps.sh" mingw
echo "Building libpng and libjpeg-turbo for MinGW ($arch) into $deps (once; a few minutes)"

src=$(mktemp -d "$deps.src.XXXXXX")
trap 'rm -rf "$src"' EXIT
rm -rf "$deps"
mkdir -p "$deps"

# Debian's own sources of the two libraries, from the mirror apt already uses.
list=/etc/apt/sources.list.d/marquill-src.sources
if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    uris=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    suites=$(awk '/^Suites:/ {$1=""; print; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    printf 'Types: deb-src\nURIs: %s\nSuites:%s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "${uris:-http://deb.debian.org/debian}" "${suites:- bookworm bookworm-updates}" | $sudo tee "$list" >/dev/null
    $sudo apt-get update -qq
fi
(cd "$src" && apt-get source -qq libpng1.6 libjpeg-turbo >/dev/null 2>&1)

zlib=/usr/$arch-w64-mingw32
cmake -Wno-dev -S "$src"/libpng1.6-*/ -B "$src/png-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include" >/dev/null
cmake --build "$src/png-build" --target install >/dev/null

cmake -Wno-dev -S "$src"/libjpeg-turbo-*/ -B "$src/jpeg-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
      -DWITH_TURBOJPEG=OFF >/dev/null
cmake --build "$src/jpeg-build" --target install >/dev/null
cp "$src"/libjpeg-turbo-*/jpegint.h "$deps/include/"
# JUCE includes jpeglib inside a namespace of its own after the Windows headers: the
# typedef must be made there too, whether or not rpcndr.h made one outside.
sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1|' "$deps/include/jconfig.h"
touch "$deps/.complete"
