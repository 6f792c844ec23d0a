#!/usr/bin/env bash
# Builds the installer for the sample product (or MARQUILL_PAYLOAD) and starts it on the
# emulated Windows system. Without a display it runs under Xvfb, saves a screenshot of the
# first screen, prints its path and ends the installer.
set -euo pipefail
cd "$(dirname "$0")/.."

args=()
[ -n "${MARQUILL_PAYLOAD:-}" ] && args+=("-DMARQUILL_PAYLOAD=$MARQUILL_PAYLOAD")
bash scripts/build.sh "${args[@]}"

# The installer's file name is the build's choice (-DMARQUILL_INSTALLER_NAME).
installer=build/$(sed -n 's/^MARQUILL_INSTALLER_NAME:[A-Z]*=//p' build/CMakeCache.txt)
[ "$installer" != build/ ] || installer=build/Marquill

export MARQUILL_SYSTEM_ROOT="${MARQUILL_SYSTEM_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/marquill/C}"
echo "Emulated Windows system (drive C:): $MARQUILL_SYSTEM_ROOT"

if [ -n "${DISPLAY:-}" ]; then
    exec "$installer" "$@"
fi

shot="${MARQUILL_SCREENSHOT:-$PWD/build/first-screen.png}"
export MARQUILL_RUN_INSTALLER=$installer
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$MARQUILL_RUN_INSTALLER" "$@" &
    pid=$!
    for _ in $(seq 100); do
        xdotool search --name " Setup$" >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 1
    import -window root "'"$shot"'"
    kill $pid
    wait $pid 2>/dev/null || true
' run-installer "$@"
echo "Screenshot of the first screen: $shot"
