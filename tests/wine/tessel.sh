#!/usr/bin/env bash
# A product shaped as a JUCE build ships it (examples/Tessel: VST 3 bundles in both widths, no
# VST 2, no AAX), with the real Windows executable under Wine: a fresh 64-bit system gets both
# bundles whole, and a second run uninstalls them. Arguments: the Windows build folder, the
# product's payload folder.
source "$(dirname "$0")/lib.sh"
build=$1
product=$2
started=$(date +%s)

# tessel_pages_problem PICTURE: what differs from the two prepared pages, or nothing: "VST3 32bit"
# and "VST3 64bit" side by side in the first row, each with its label and proposed folder, and
# nothing below them but the header blue.
tessel_pages_problem() {
    local shot=$1 x c
    c=$(mean_colour "$shot" 10 250 780 230)
    near "$c" "$HEADER_BLUE" 12 || { echo "below the first row is not the header blue (colour $c): the licence is still shown, or there are more pages"; return; }
    for x in 10 405; do
        c=$(mean_colour "$shot" $((x + 300)) 160 70 20)
        near "$c" "$PAGE_COLOUR" 12 || { echo "the page at $x, 110 has colour $c, not $PAGE_COLOUR"; return; }
        [ "$(ink_width "$shot" $((x + 22)) 118 355 26 light)" -ge 40 ] || { echo "the page at $x, 110 has no label"; return; }
        [ "$(ink_width "$shot" $((x + 8)) 200 285 24 dark)" -ge 150 ] || { echo "the page at $x, 110 proposes no folder yet"; return; }
    done
}

# start_tessel NAME: starts the installer, accepts the licence and waits for the prepared pages.
start_tessel() {
    local shot=$E2E_ROOT/pages.png problem
    cp "$build/Marquill_Tessel.exe" "$WINEPREFIX/drive_c/"
    start_wine_window 'C:\Marquill_Tessel.exe'
    sleep 2
    client_origin "$window"
    click_in "$window" 597 550             # "I Agree"
    for _ in $(seq 120); do
        shoot "$shot"
        problem=$(tessel_pages_problem "$shot")
        [ -z "$problem" ] && return 0
        sleep 1
    done
    fail "$1: after \"I Agree\", $problem (picture: $(keep_picture "$shot" "tessel-$1"))"
}

new_prefix win64
vst3="$WINEPREFIX/drive_c/Program Files/Common Files/VST3/Orvessa"
vst3x86="$WINEPREFIX/drive_c/Program Files (x86)/Common Files/VST3/Orvessa"

# 1. Install: both bundles, byte for byte, below the maker's VST 3 folders.
s=$(date +%s)
start_tessel install
click_until_box "$window" 597 550 "Please confirm the installation settings:"   # "Install Now!"
click_button 1 "Please confirm the installation settings:"
click_button 1 "Installation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the installation ended with $EXIT_CODE"
differs=$(diff -rq "$product/VST3 64bit/Tessel.vst3" "$vst3/Tessel.vst3" 2>&1) || fail "the 64-bit bundle differs from the product's: $differs"
differs=$(diff -rq "$product/VST3 32bit/Tessel.vst3" "$vst3x86/Tessel.vst3" 2>&1) || fail "the 32-bit bundle differs from the product's: $differs"
echo "Tessel install: $(($(date +%s) - s)) s"

# 2. A second run finds both and removes them; the maker's folders stay.
s=$(date +%s)
start_tessel uninstall
click_until_box "$window" 745 90 "Uninstalling: "   # only an enabled "Uninstall" opens the box
click_button 1 "Uninstalling: "
click_button 1 "Uninstallation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE"
for bundle in "$vst3/Tessel.vst3" "$vst3x86/Tessel.vst3"; do
    [ ! -e "$bundle" ] || fail "$bundle is still there"
    [ -d "$(dirname "$bundle")" ] || fail "the folder of $bundle is gone"
done
echo "Tessel uninstall: $(($(date +%s) - s)) s"
wineserver -k 2>/dev/null || true
echo "wine Tessel: passed in $(($(date +%s) - started)) s"
