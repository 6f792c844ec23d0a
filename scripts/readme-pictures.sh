#!/usr/bin/env bash
# Makes the README's pictures in docs/pictures: the first screen and the prepared location pages,
# on Linux and under Wine, and every page at once under Wine (build-windows/Marquill_EveryFormat.exe,
# which the Windows build makes with its checks). Run scripts/build.sh and scripts/build-windows.sh
# first; prepares Wine. "scripts/readme-pictures.sh every-page" makes only the picture of every page.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/docs/pictures
bash scripts/setup-wine.sh
mkdir -p "$out"
linux=$PWD/build/Marquill windows=$PWD/build-windows/Marquill.exe
[ "${1:-}" = every-page ] && linux="" windows=""
xvfb-run -a -s "-screen 0 1024x768x24" \
    bash tests/wine/pictures.sh "$linux" "$windows" "$PWD/build-windows/Marquill_EveryFormat.exe" "$out"
