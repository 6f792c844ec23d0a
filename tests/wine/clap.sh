#!/usr/bin/env bash
# A product of Tessel's VST 3 bundles (stand-ins) and our own CLAP test plug-in (tests/clap) in both
# widths, with the real Windows executables under Wine on a fresh 64-bit system: installed through
# the pages and uninstalled through them, then installed unattended and removed by the
# QuietUninstallString. After each installation the CLAP test hosts of both widths scan their
# Common Files\CLAP folders as hosts do and read the plug-in's descriptor; after each removal no
# CLAP file and no empty maker folder is left.
# Arguments: the Windows build folder.
source "$(dirname "$0")/lib.sh"
build=$1
product=$build/tests/wine/Marquill_TesselClap_assembled
started=$(date +%s)
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Tessel'
[ -f "$product/CLAP 64bit/Tessel.clap" ] || fail "no assembled product at $product (is the Windows build done?)"

value() {
    wine reg query "$key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

new_prefix win64
C=$WINEPREFIX/drive_c
pf64="$C/Program Files" pf32="$C/Program Files (x86)"
clap64="$pf64/Common Files/CLAP/Orvessa" clap32="$pf32/Common Files/CLAP/Orvessa"
cp "$build/Marquill_TesselClap.exe" "$build/ClapHost64.exe" "$build/ClapHost32.exe" "$C/"

# The four pages in the client area, in the table's order: name, left, top (each 385 x 123).
PAGES=("VST3 32bit" 10 110 "VST3 64bit" 405 110 "CLAP 32bit" 10 243 "CLAP 64bit" 405 243)

# clap_pages_problem PICTURE: what differs from the four prepared pages, or nothing: each with its
# panel, its label and its proposed folder, and nothing but the header blue below them.
clap_pages_problem() {
    local shot=$1 i name x y c
    c=$(mean_colour "$shot" 10 390 780 80)
    near "$c" "$HEADER_BLUE" 12 || { echo "below the second row is not the header blue (colour $c): the licence is still shown, or there are more pages"; return; }
    for ((i = 0; i < ${#PAGES[@]}; i += 3)); do
        name=${PAGES[i]} x=${PAGES[i + 1]} y=${PAGES[i + 2]}
        c=$(mean_colour "$shot" $((x + 300)) $((y + 50)) 70 20)
        near "$c" "$PAGE_COLOUR" 12 || { echo "the $name page's panel has colour $c, not $PAGE_COLOUR"; return; }
        [ "$(ink_width "$shot" $((x + 22)) $((y + 8)) 355 26 light)" -ge 40 ] || { echo "the $name page has no label"; return; }
        [ "$(ink_width "$shot" $((x + 8)) $((y + 90)) 285 24 dark)" -ge 150 ] || { echo "the $name page proposes no folder yet"; return; }
    done
}

# start_pages NAME: starts the installer, accepts the licence and waits for the four prepared pages.
start_pages() {
    local shot=$E2E_ROOT/pages.png problem
    start_wine_window 'C:\Marquill_TesselClap.exe'
    sleep 2
    client_origin "$window"
    click_in "$window" 597 550             # "I Agree"
    for _ in $(seq 120); do
        shoot "$shot"
        problem=$(clap_pages_problem "$shot")
        [ -z "$problem" ] && return 0
        sleep 1
    done
    fail "$1: after \"I Agree\", $problem (picture: $(keep_picture "$shot" "clap-$1"))"
}

# scan HOST FOLDER: what the CLAP test host prints of every plug-in in or below FOLDER.
scan() {
    wine "C:\\$1" /scan "$2" 2>"$E2E_ROOT/host.err" | tr -d '\r' || true
}

# hosts_find_the_plugins WHEN: the hosts of both widths find the one plug-in in the maker's folder
# of their width, and read its descriptor.
hosts_find_the_plugins() {
    local seen want
    for width in 64 32; do
        if [ $width = 64 ]; then
            seen=$(scan ClapHost64.exe 'C:\Program Files\Common Files\CLAP')
            want='C:\Program Files\Common Files\CLAP\Orvessa\Tessel.clap: com.orvessa.tessel | Tessel | Orvessa | 2.0.11'
        else
            seen=$(scan ClapHost32.exe 'C:\Program Files (x86)\Common Files\CLAP')
            want='C:\Program Files (x86)\Common Files\CLAP\Orvessa\Tessel.clap: com.orvessa.tessel | Tessel | Orvessa | 2.0.11'
        fi
        [ "$seen" = "$want" ] || fail "$1: the $width-bit CLAP host found '$seen' ($(cat "$E2E_ROOT/host.err")), not '$want'"
        echo "$1, the $width-bit host: $seen"
    done
}

installed_as_built() {
    cmp -s "$product/CLAP 64bit/Tessel.clap" "$clap64/Tessel.clap" || fail "$1: the 64-bit CLAP is not the product's"
    cmp -s "$product/CLAP 32bit/Tessel.clap" "$clap32/Tessel.clap" || fail "$1: the 32-bit CLAP is not the product's"
    diff -rq "$product/VST3 64bit/Tessel.vst3" "$pf64/Common Files/VST3/Orvessa/Tessel.vst3" >/dev/null \
        || fail "$1: the 64-bit VST 3 bundle differs from the product's"
    diff -rq "$product/VST3 32bit/Tessel.vst3" "$pf32/Common Files/VST3/Orvessa/Tessel.vst3" >/dev/null \
        || fail "$1: the 32-bit VST 3 bundle differs from the product's"
}

all_gone() {
    local found="" folder
    for folder in "$clap64" "$clap32" "$pf64/Common Files/VST3/Orvessa" "$pf32/Common Files/VST3/Orvessa"; do
        [ ! -e "$folder" ] || found+=" '${folder#$C/}' (holding '$(ls -A "$folder")')"
    done
    [ -z "$found" ] || fail "$1: left behind:$found"
    found=$(find "$C" -iname '*.clap' -not -path "$C/windows/*" 2>/dev/null | grep -v "^$C/ClapHost" || true)
    [ -z "$found" ] || fail "$1: CLAP files are left: $found"
    found=$(scan ClapHost64.exe 'C:\Program Files\Common Files\CLAP')
    [ -z "$found" ] || fail "$1: the 64-bit host still finds a plug-in: $found"
}

# 1. Through the pages: the four pages, "Install Now!", the confirmation naming both CLAP files.
s=$(date +%s)
start_pages install
shoot "$E2E_ROOT/four-pages.png"
click_until_box "$window" 597 550 "Please confirm the installation settings:"
click_button 1 "Please confirm the installation settings:"
click_button 1 "Installation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the installation through the pages ended with $EXIT_CODE"
installed_as_built "through the pages"
echo "install through the pages: $(($(date +%s) - s)) s"
hosts_find_the_plugins "through the pages"
grep -q 'CLAP 64bit' "$C/ProgramData/Orvessa/Tessel/Uninstall.xml" 2>/dev/null \
    || grep -q 'Tessel.clap' "$C/ProgramData/Orvessa/Tessel/Uninstall.xml" \
    || fail "the record names no CLAP item"

# 2. A second run proposes the installed folders and removes everything with "Uninstall".
s=$(date +%s)
start_pages uninstall
click_until_box "$window" 745 90 "Uninstalling: "   # only an enabled "Uninstall" opens the box
click_button 1 "Uninstalling: "
click_button 1 "Uninstallation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the uninstallation through the pages ended with $EXIT_CODE"
all_gone "after \"Uninstall\""
echo "uninstall through the pages: $(($(date +%s) - s)) s"

# 3. Unattended, then the quiet uninstallation as the installed-apps list starts it.
s=$(date +%s)
run_exe 'C:\Marquill_TesselClap.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG="C:\setup.txt"'
[ "$EXIT_CODE" = 0 ] || fail "the silent installation ended with $EXIT_CODE: $(tr -d '\r' < "$C/setup.txt" | tail -n 5)"
installed_as_built "unattended"
hosts_find_the_plugins "unattended"
quiet=$(value QuietUninstallString)
[ -n "$quiet" ] || fail "no QuietUninstallString"
run_exe "$quiet"
[ "$EXIT_CODE" = 0 ] || fail "the QuietUninstallString ended with $EXIT_CODE"
all_gone "after the quiet uninstallation"
echo "unattended install and quiet uninstall: $(($(date +%s) - s)) s"

# 4. Only the CLAP components, one of them in a folder of the user's choosing.
s=$(date +%s)
run_exe 'C:\Marquill_TesselClap.exe /VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=clap_64,clap_32 "/DIR_CLAP_64=C:\Audio\CLAP"'
[ "$EXIT_CODE" = 0 ] || fail "the silent installation of the CLAP components ended with $EXIT_CODE"
cmp -s "$product/CLAP 64bit/Tessel.clap" "$C/Audio/CLAP/Tessel.clap" || fail "/DIR_CLAP_64 did not place the 64-bit CLAP"
cmp -s "$product/CLAP 32bit/Tessel.clap" "$clap32/Tessel.clap" || fail "the 32-bit CLAP is not in its default folder"
[ ! -e "$pf64/Common Files/VST3/Orvessa" ] || fail "/COMPONENTS=clap_64,clap_32 installed a VST 3 bundle"
[ "$(scan ClapHost64.exe 'C:\Audio')" = 'C:\Audio\CLAP\Tessel.clap: com.orvessa.tessel | Tessel | Orvessa | 2.0.11' ] \
    || fail "the 64-bit host does not read the plug-in in C:\\Audio\\CLAP"
run_exe "$(value QuietUninstallString)"
[ "$EXIT_CODE" = 0 ] || fail "the quiet uninstallation of the CLAP components ended with $EXIT_CODE"
[ ! -e "$C/Audio/CLAP/Tessel.clap" ] && [ ! -e "$clap32" ] || fail "the CLAP components were not removed"
echo "CLAP components alone: $(($(date +%s) - s)) s"

wineserver -k 2>/dev/null || true
echo "wine CLAP: passed in $(($(date +%s) - started)) s"
