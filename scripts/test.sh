#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh

cd build
if [ -n "${DISPLAY:-}" ]; then
    ctest --output-on-failure -j2
else
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2
fi
