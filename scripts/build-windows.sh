#!/usr/bin/env bash
# Cross-builds the 32-bit Windows installer on Debian 12: build-windows/Marquill.exe (or the name
# MARQUILL_INSTALLER_NAME gives it), whose path it prints at the end.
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

configured=$(cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
                   -DMARQUILL_MINGW_DEPS="$deps" "$@")
# Of the configure's lines, the one that tells the installer's payload passed its check.
grep "^-- Marquill: the payload passes its check: " <<<"$configured" | sed 's/^-- //' || true
cmake --build build-windows
# The installer under the name it was given (MARQUILL_INSTALLER_NAME), as the build wrote it down.
echo "Windows installer: $(cat build-windows/Marquill_installer.path)"
