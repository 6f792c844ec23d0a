#!/usr/bin/env bash
# Makes the README's pictures in docs/pictures: the first screen and the prepared location pages,
# on Linux and under Wine. Run scripts/build.sh and scripts/build-windows.sh first; prepares Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/docs/pictures
bash scripts/setup-wine.sh
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1024x768x24" \
    bash tests/wine/pictures.sh "$PWD/build/Marquill" "$PWD/build-windows/Marquill.exe" "$out"
