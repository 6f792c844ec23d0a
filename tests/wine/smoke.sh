#!/usr/bin/env bash
# The Windows installer under Wine: it starts in a 64-bit and a 32-bit prefix, shows its window,
# ends with 0 on the licence's "Cancel", and with 2004 (read inside Wine) without metaData.
# The Windows side of the platform layer is checked on Wine's Win32 API as well.
# Arguments: the Windows build folder (Marquill.exe, tests' executables).
source "$(dirname "$0")/lib.sh"
build=$1
started=$(date +%s)

start_and_cancel() { # start_and_cancel ARCH
    new_prefix "$1"
    echo "$1: a fresh prefix after $(($(date +%s) - started)) s"
    cp "$build/Marquill.exe" "$WINEPREFIX/drive_c/"
    local s; s=$(date +%s%N)
    start_wine_window 'C:\Marquill.exe'
    echo "$1: window after $((($(date +%s%N) - s) / 1000000)) ms: $(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')"
    client_offset "$window" 800 600
    [ "$DX" -ge 0 ] && [ "$DX" -le 10 ] && [ "$DY" -ge 0 ] && [ "$DY" -le 40 ] || fail "$1: the window is not 800 x 600 inside its frame"
    sleep 2
    click_in "$window" $((DX + 200)) $((DY + 550))
    wait_exit 60
    [ "$EXIT_CODE" = 0 ] || fail "$1: Cancel ended with $EXIT_CODE"
}

start_and_cancel win64

# Without metaData: five boxes, then the full exit code as Windows reports it.
cp "$build/Marquill_NoMetadata.exe" "$WINEPREFIX/drive_c/"
printf 'start /wait "" C:\\Marquill_NoMetadata.exe\r\necho %%ERRORLEVEL%% > C:\\exitcode.txt\r\n' > "$WINEPREFIX/drive_c/run.bat"
start_installer wine cmd /c 'C:\run.bat'
box=
for _ in 1 2 3 4 5; do box=$(click_ok "Something went wrong" "$box"); done
wait_exit 60
code=$(tr -d '\r\n ' < "$WINEPREFIX/drive_c/exitcode.txt")
[ "$code" = 2004 ] || fail "without metaData the installer ended with $code"
echo "win64: without metaData, exit code $code"

# The platform layer on Wine's Win32 API. Wine 8 only pretends to create symbolic links
# (CreateSymbolicLinkW is a stub that succeeds) and keeps no read-only attribute on folders:
# those checks are reported, not required.
cp "$build/marquill_platform_check.exe" "$WINEPREFIX/drive_c/"
report=$(wine 'C:\marquill_platform_check.exe' 'C:\scratch' 2>/dev/null | tr -d '\r' || true)
echo "$report" | sed 's/^/    /'
for line in "ok    the global applications folder exists" \
            "ok    a 32-bit program sees Program Files (x86) exactly on 64-bit Windows" \
            "ok    the 64-bit Program Files folder is the 32-bit one without (x86), and none on 32-bit Windows" \
            "ok    not recursively unless asked" "ok    recursively when asked" "ok    and cleared again" \
            "ok    the volume key starts with the drive root" \
            "ok    a data file is held" "ok    nobody writes a held data file" "ok    nor renames it" \
            "ok    nor deletes it" "ok    but others still read it" "ok    a folder is no data file to hold" \
            "ok    a data file let go can be deleted"; do
    grep -qxF "$line" <<<"$report" || fail "platform check: expected '$line'"
done
grep -qx "64-bit Windows: yes" <<<"$report" || fail "IsWow64Process did not report 64-bit Windows"
wineserver -k 2>/dev/null || true

start_and_cancel win32
wineserver -k 2>/dev/null || true
echo "wine smoke: passed in $(($(date +%s) - started)) s"
