#!/usr/bin/env bash
# The user journeys with the real Windows executable under Wine, driven with clicks and judged by
# the window's picture: install into a fresh 64-bit prefix, uninstall in a second run, a 32-bit
# prefix, and read-only earlier copies replaced where they lie. Arguments: the Windows build folder, the
# payload archive.
source "$(dirname "$0")/lib.sh"
build=$1
archive=$2
started=$(date +%s)
payload=$E2E_ROOT/payload
mkdir -p "$payload"
python3 "$(dirname "$0")/../tools/extract_payload.py" "$archive" "$payload"

same() { cmp -s "$payload/$1" "$2" || fail "$2 is not the payload's $1"; }

# install_sample win64|win32 NAME EXPECTED_LINES: runs the installer and judges it by its picture
# as a user would: the licence, then the prepared pages after "I Agree", the plan in the
# confirmation box (at least EXPECTED_LINES lines: title, two headers, one line per folder and
# file, the space line; a long path may wrap once). Expects 0. (The sample's run is over within a
# picture or two; the progress box is judged where a run lasts long enough to watch it.)
install_sample() {
    local arch=$1 name=$2 lines=$3 problem box found
    cp "$build/Marquill.exe" "$WINEPREFIX/drive_c/"
    start_wine_window 'C:\Marquill.exe'
    sleep 2
    client_origin "$window"
    shoot "$E2E_ROOT/first.png"
    problem=$(licence_problem "$E2E_ROOT/first.png")
    [ -z "$problem" ] || fail "$name: at the start, $problem (picture: $(keep_picture "$E2E_ROOT/first.png" "$name-first"))"
    click_in "$window" 597 550             # "I Agree"
    await_pages "$window" "$arch" "$name"
    click_until_box "$window" 597 550 "Please confirm the installation settings:"   # "Install Now!"
    box=$(wait_window "Please confirm the installation settings:")
    found=$(confirmation_lines "$box")
    [ "$found" -ge "$lines" ] && [ "$found" -le $((lines + 2)) ] \
        || fail "$name: the confirmation box shows $found lines, not the $lines of the plan (picture: $(keep_picture "$E2E_ROOT/confirm.png" "$name-confirm"))"
    click_button 1 "Please confirm the installation settings:"
    wait_window "Installation has finished!" "" 120 >/dev/null
    click_button 1 "Installation has finished!"
    wait_exit 120
    [ "$EXIT_CODE" = 0 ] || fail "$name: the installation ended with $EXIT_CODE"
}

# 1. A fresh 64-bit system with Pro Tools' plug-in folder.
new_prefix win64
C=$WINEPREFIX/drive_c
pf64="$C/Program Files" pf32="$C/Program Files (x86)"
mkdir -p "$pf64/Common Files/Avid/Audio/Plug-Ins"
s=$(date +%s); install_sample win64 fresh-64-bit 14; echo "64-bit install: $(($(date +%s) - s)) s"
same "VST 64bit/Corvane.dll" "$pf64/VSTPlugins/Orvessa/Corvane.dll"
same "VST 32bit/Corvane.dll" "$pf32/VSTPlugins/Orvessa/Corvane.dll"
same "VST3 64bit/Corvane.vst3" "$pf64/Common Files/VST3/Orvessa/Corvane.vst3"
same "VST3 32bit/Corvane.vst3" "$pf32/Common Files/VST3/Orvessa/Corvane.vst3"
bundle="$pf64/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin"
diff -r "$payload/AAX/Corvane.aaxplugin" "$bundle" >/dev/null || fail "the AAX bundle differs from the payload"
settings=$(find "$C/users" -path "*AppData/Roaming/Orvessa/Marquill/Marquill.settings" | head -1)
[ -n "$settings" ] || fail "no settings file in the user's roaming application data"
for suffix in VST_32 VST_64 VST3_32 VST3_64 AAX_64; do
    grep -q "name=\"InstallLocation_Corvane_$suffix\"" "$settings" && grep -q "name=\"InstallLocation_$suffix\"" "$settings" \
        || fail "the settings lack the keys of $suffix"
done
grep -q 'C:\\Program Files\\VSTPlugins\\Orvessa' "$settings" || fail "the settings do not hold Windows paths"

# 2. Again in the same system: the earlier items are found, "Uninstall" removes them, also the
# plug-in files that carry the read-only attribute (Wine's for a file without write bits).
file_items=("$pf64/VSTPlugins/Orvessa/Corvane.dll" "$pf32/VSTPlugins/Orvessa/Corvane.dll"
            "$pf64/Common Files/VST3/Orvessa/Corvane.vst3" "$pf32/Common Files/VST3/Orvessa/Corvane.vst3")
chmod a-w "${file_items[@]}"
cp "$build/Marquill.exe" "$C/"
s=$(date +%s)
start_wine_window 'C:\Marquill.exe'
sleep 2
click_in "$window" 597 550
await_pages "$window" win64 second-run
click_until_box "$window" 745 90 "Uninstalling: "   # only an enabled "Uninstall" opens the box
click_button 1 "Uninstalling: "
click_button 1 "Uninstallation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE"
echo "64-bit uninstall: $(($(date +%s) - s)) s"
for f in "$pf64/VSTPlugins/Orvessa/Corvane.dll" "$pf32/VSTPlugins/Orvessa/Corvane.dll" \
         "$pf64/Common Files/VST3/Orvessa/Corvane.vst3" "$pf32/Common Files/VST3/Orvessa/Corvane.vst3" "$bundle"; do
    [ ! -e "$f" ] || fail "$f is still there"
    [ ! -d "$(dirname "$f")" ] || fail "the folder of $f, made by the installation and now empty, is still there"
done
[ -f "$settings" ] || fail "the settings are gone"
wineserver -k 2>/dev/null || true

# 3. Earlier copies of every plug-in file, read-only, are replaced where they lie without a
# question (one in a sub-folder of C:\Program Files\VSTPlugins); the plan lists the four.
new_prefix win64
C=$WINEPREFIX/drive_c
pf64="$C/Program Files" pf32="$C/Program Files (x86)"
earlier=("$pf64/VSTPlugins/Sub/Corvane.dll" "$pf32/VSTPlugins/Orvessa/Corvane.dll"
         "$pf64/Common Files/VST3/Orvessa/Corvane.vst3" "$pf32/Common Files/VST3/Orvessa/Corvane.vst3")
for f in "${earlier[@]}"; do
    mkdir -p "$(dirname "$f")"
    echo "an old version" > "$f"
done
chmod a-w "${earlier[@]}"
install_sample win64 earlier-copies 7
same "VST 64bit/Corvane.dll" "${earlier[0]}"
same "VST 32bit/Corvane.dll" "${earlier[1]}"
same "VST3 64bit/Corvane.vst3" "${earlier[2]}"
same "VST3 32bit/Corvane.vst3" "${earlier[3]}"
[ ! -e "$pf64/VSTPlugins/Orvessa" ] || fail "a second copy went to the default folder"
echo "read-only earlier copies replaced, one in C:\\Program Files\\VSTPlugins\\Sub"
wineserver -k 2>/dev/null || true

# 4. A 32-bit system: the 64-bit pages are disabled; only the 32-bit items are installed.
new_prefix win32
C=$WINEPREFIX/drive_c
mkdir -p "$C/Program Files/Common Files/Avid/Audio/Plug-Ins"
s=$(date +%s); install_sample win32 fresh-32-bit 8; echo "32-bit install: $(($(date +%s) - s)) s"
same "VST 32bit/Corvane.dll" "$C/Program Files/VSTPlugins/Orvessa/Corvane.dll"
same "VST3 32bit/Corvane.vst3" "$C/Program Files/Common Files/VST3/Orvessa/Corvane.vst3"
[ ! -e "$C/Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa" ] || fail "the AAX bundle was installed on 32-bit Windows"
[ ! -e "$C/Program Files (x86)" ] || fail "a 32-bit system has a Program Files (x86)"
wineserver -k 2>/dev/null || true
echo "wine journeys: passed in $(($(date +%s) - started)) s"
