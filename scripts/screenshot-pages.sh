#!/usr/bin/env bash
# Starts the built installer on a fresh emulated system, presses "I Agree", and saves a
# screenshot of the prepared location pages, so that the look can be checked again.
# Usage: scripts/screenshot-pages.sh [OUTPUT.png] [INSTALLER] (after scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-$PWD/build/pages.png}
exe=${2:-$PWD/build/Marquill}
xvfb-run -a -s "-screen 0 1024x768x24" bash tests/e2e/pages.sh "$exe" "$out"
echo "Screenshot of the location pages: $out"
