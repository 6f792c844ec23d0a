#!/usr/bin/env bash
# The README's pictures: the first screen and the prepared location pages of the sample product,
# on Linux (the emulated Windows) and under Wine (the Windows installer in a fresh 64-bit prefix).
# Arguments: the Linux installer, the Windows installer, the folder for the PNG files. Needs
# DISPLAY; scripts/readme-pictures.sh runs it.
source "$(dirname "$0")/lib.sh"
linux=$1
windows=$2
out=$3

# window_picture WINDOW FILE: the window alone, cut from a picture of the screen.
window_picture() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    shoot "$E2E_ROOT/screen.png"
    convert "$E2E_ROOT/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$2"
    echo "$2"
}

# Linux: a system root with a short, fixed name, as it is shown in the folder boxes. An Avid
# folder in both systems, so that the AAX page is switched on.
export MARQUILL_SYSTEM_ROOT=/tmp/Marquill-pictures/C
rm -rf "$(dirname "$MARQUILL_SYSTEM_ROOT")"
mkdir -p "$MARQUILL_SYSTEM_ROOT/Program Files/Common Files/Avid/Audio/Plug-Ins"
start_installer "$linux"
window=$(wait_window "$MAIN_WINDOW")
sleep 1
window_picture "$window" "$out/linux-first-screen.png"
click_in "$window" 597 550
sleep 4
window_picture "$window" "$out/linux-pages.png"
kill "$INSTALLER_PID"
wait_exit 30 || true
rm -rf "$(dirname "$MARQUILL_SYSTEM_ROOT")"

# Wine.
new_prefix win64
mkdir -p "$WINEPREFIX/drive_c/Program Files/Common Files/Avid/Audio/Plug-Ins"
cp "$windows" "$WINEPREFIX/drive_c/Marquill.exe"
start_wine_window 'C:\Marquill.exe'
sleep 2
window_picture "$window" "$out/wine-first-screen.png"
click_in "$window" 597 550
await_pages "$window" win64 pictures
window_picture "$window" "$out/wine-pages.png"
kill "$INSTALLER_PID"
wineserver -k 2>/dev/null || true
