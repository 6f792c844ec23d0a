#!/usr/bin/env bash
# Cross-builds the 32-bit Windows installer on Debian 12: build-windows/Marquill.exe.
# Extra arguments go to CMake's configure step (for example -DMARQUILL_PAYLOAD=...).
# The MinGW builds of libpng and libjpeg-turbo are made once from Debian's sources and kept
# in MARQUILL_CACHE (default ~/.cache/marquill); nothing depends on that cache being there
# (a configure without MARQUILL_MINGW_DEPS makes them there too: scripts/mingw-image-libraries.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cache=${MARQUILL_CACHE:-$HOME/.cache/marquill}
deps=$cache/mingw-i686
toolchain=$root/cmake/toolchain-mingw32.cmake

bash scripts/install-deps.sh windows

bash scripts/mingw-image-libraries.sh "$deps"
bash scripts/mingw-zstd.sh "$cache/mingw-zstd-i686"

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DMARQUILL_MINGW_DEPS="$deps" -DMARQUILL_MINGW_ZSTD="$cache/mingw-zstd-i686" "$@" >/dev/null
cmake --build build-windows
echo "Windows installer: $root/build-windows/Marquill.exe"
