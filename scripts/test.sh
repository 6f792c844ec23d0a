#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
# Builds run beside other work on small machines: two jobs unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

# The Windows installer first, so that every change keeps it compiling; its checks run below.
bash scripts/build-windows.sh
wine=OFF
if bash scripts/setup-wine.sh; then
    wine=ON
elif [ -n "${MARQUILL_REQUIRE_WINE:-}" ]; then
    echo "FAIL: Wine could not be set up, and the checks under Wine are required here." >&2
    exit 1
else
    echo "The checks under Wine are skipped on this machine."
fi
bash scripts/build.sh -DMARQUILL_WINDOWS_BUILD="$PWD/build-windows" -DMARQUILL_WINE=$wine

cd build
if [ -n "${DISPLAY:-}" ]; then
    ctest --output-on-failure -j2
else
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2
fi
