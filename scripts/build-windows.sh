#!/usr/bin/env bash
# Cross-builds the 32-bit Windows installer on Debian 12: build-windows/Marquill.exe.
# Extra arguments go to CMake's configure step (for example -DMARQUILL_PAYLOAD=...).
# The MinGW builds of libpng and libjpeg-turbo are made once from Debian's sources and kept
# in MARQUILL_CACHE (default ~/.cache/marquill); nothing depends on that cache being there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cache=${MARQUILL_CACHE:-$HOME/.cache/marquill}
deps=$cache/mingw-i686
toolchain=$root/cmake/toolchain-mingw32.cmake

bash scripts/install-deps.sh windows

build_image_libraries() {
    local src=$cache/src
    rm -rf "$src" "$deps"
    mkdir -p "$src" "$deps"

    # Debian's own sources of the two libraries, from the mirror apt already uses.
    local list=/etc/apt/sources.list.d/marquill-src.sources
    if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
        sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
        local uris suites
        uris=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
        suites=$(awk '/^Suites:/ {$1=""; print; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
        printf 'Types: deb-src\nURIs: %s\nSuites:%s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "${uris:-http://deb.debian.org/debian}" "${suites:- bookworm bookworm-updates}" | $sudo tee "$list" >/dev/null
        $sudo apt-get update -qq
    fi
    (cd "$src" && apt-get source -qq libpng1.6 libjpeg-turbo >/dev/null 2>&1)

    local zlib=/usr/i686-w64-mingw32
    cmake -S "$src"/libpng1.6-*/ -B "$src/png-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
          -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include" >/dev/null
    cmake --build "$src/png-build" --target install >/dev/null

    cmake -S "$src"/libjpeg-turbo-*/ -B "$src/jpeg-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
          -DWITH_TURBOJPEG=OFF >/dev/null
    cmake --build "$src/jpeg-build" --target install >/dev/null
    cp "$src"/libjpeg-turbo-*/jpegint.h "$deps/include/"
    # JUCE includes jpeglib inside a namespace of its own after the Windows headers: the
    # typedef must be made there too, whether or not rpcndr.h made one outside.
    sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1|' "$deps/include/jconfig.h"
    rm -rf "$src"
    touch "$deps/.complete"
}

[ -f "$deps/.complete" ] || build_image_libraries

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DMARQUILL_MINGW_DEPS="$deps" "$@" >/dev/null
cmake --build build-windows
echo "Windows installer: $root/build-windows/Marquill.exe"
