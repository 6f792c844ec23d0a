#!/usr/bin/env bash
# The installer on a Windows whose DXGI reports no display hardware (remote sessions, some
# virtual machines): a stand-in dxgi.dll (tests/wine/NoDisplayOutput.c) takes the place of Wine's
# in a fresh 64-bit prefix. The installer must start at the first attempt, show the licence, and
# keep repainting: after "I Agree" the prepared pages appear. Argument: the Windows build folder.
source "$(dirname "$0")/lib.sh"
build=$1
started=$(date +%s)

new_prefix win64
rm -f "$WINEPREFIX/drive_c/windows/syswow64/dxgi.dll"
i686-w64-mingw32-gcc -shared -O2 -Wl,--kill-at -o "$WINEPREFIX/drive_c/windows/syswow64/dxgi.dll" \
    "$(dirname "$0")/NoDisplayOutput.c"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dxgi=n"
cp "$build/Marquill.exe" "$WINEPREFIX/drive_c/"

start_wine_window 'C:\Marquill.exe'
sleep 2
client_origin "$window"
shoot "$E2E_ROOT/first.png"
problem=$(licence_problem "$E2E_ROOT/first.png")
[ -z "$problem" ] || fail "at the start, $problem (picture: $(keep_picture "$E2E_ROOT/first.png" no-output-first))"
click_in "$window" 597 550             # "I Agree"
await_pages "$window" win64 no-output-pages
click_in "$window" 200 550             # "Cancel"
wait_exit 60
[ "$EXIT_CODE" = 0 ] || fail "Cancel ended with $EXIT_CODE"
echo "wine without display output: passed in $(($(date +%s) - started)) s"
