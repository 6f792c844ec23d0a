#!/usr/bin/env bash
# The README's pictures: the first screen and the prepared location pages of the sample product,
# on Linux (the emulated Windows) and under Wine (the Windows installer in a fresh 64-bit prefix),
# and every page at once under Wine (the Windows installer of a product of every format).
# Arguments: the Linux installer, the Windows installer, the Windows installer of every format,
# the folder for the PNG files; an installer given as "" leaves its pictures as they are. Needs
# DISPLAY; scripts/readme-pictures.sh runs it.
source "$(dirname "$0")/lib.sh"
linux=$1
windows=$2
every=$3
out=$4

# window_picture WINDOW FILE: the window alone, cut from a picture of the screen.
window_picture() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    shoot "$E2E_ROOT/screen.png"
    convert "$E2E_ROOT/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$2"
    echo "$2"
}

if [ -n "$linux" ]; then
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
fi

if [ -n "$windows" ]; then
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
fi

if [ -n "$every" ]; then
    # Every page at once under Wine, in a fresh 64-bit prefix with an Avid folder (the AAX page on). The
    # pages are prepared once the licence is gone and the top row's and the bottom row's folder boxes
    # both propose a folder; "I Agree" is clicked again while the licence stays (a click while Wine
    # still starts the window is lost).
    new_prefix win64
    mkdir -p "$WINEPREFIX/drive_c/Program Files/Common Files/Avid/Audio/Plug-Ins"
    cp "$every" "$WINEPREFIX/drive_c/Marquill_EveryFormat.exe"
    start_wine_window 'C:\Marquill_EveryFormat.exe'
    sleep 2
    client_origin "$window"
    prepared=no
    for i in $(seq 120); do
        shoot "$E2E_ROOT/every.png"
        if [ -z "$(licence_problem "$E2E_ROOT/every.png")" ]; then
            [ $((i % 5)) = 1 ] && click_in "$window" 597 550
        elif [ "$(ink_width "$E2E_ROOT/every.png" 20 140 280 20 dark)" -ge 150 ] \
            && [ "$(ink_width "$E2E_ROOT/every.png" 20 490 280 20 dark)" -ge 150 ]; then
            prepared=yes
            break
        fi
        sleep 1
    done
    [ $prepared = yes ] || fail "every page: the pages were not prepared (picture: $(keep_picture "$E2E_ROOT/every.png" every-page))"
    sleep 1
    window_picture "$window" "$out/wine-every-page.png"
    kill "$INSTALLER_PID"
    wineserver -k 2>/dev/null || true
fi
