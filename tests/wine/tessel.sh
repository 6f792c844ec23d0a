#!/usr/bin/env bash
# A product shaped as a JUCE build ships it (the sample Tessel, with stand-ins for the bundles
# examples/Tessel builds: VST 3 in both widths, no VST 2, no AAX), with the real Windows executable
# under Wine: a fresh 64-bit system gets both bundles whole, and a second run uninstalls them.
# Arguments: the Windows build folder, the product's payload folder. Between the two, a host keeps
# the 64-bit bundle's binary open while updates run.
source "$(dirname "$0")/lib.sh"
build=$1
product=$2
here=$(cd "$(dirname "$0")" && pwd)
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

# 2. A host keeps the 64-bit bundle's binary open without sharing (tests/wine/HoldOpen.c): an update
# asks Retry/Ignore/Cancel with every file of the earlier bundle in place. "Cancel Installation"
# and "Ignore" leave it byte for byte ("Ignore" skips that page: it does not say "finished");
# "Retry" once the host has let go installs the new bundle. No copy is left aside.
i686-w64-mingw32-gcc -municode -O2 -o "$WINEPREFIX/drive_c/HoldOpen.exe" "$here/HoldOpen.c"
echo "an earlier build's own file" > "$vst3/Tessel.vst3/notes.txt"
earlier=$E2E_ROOT/earlier-bundle
cp -a "$vst3/Tessel.vst3" "$earlier"
C=$WINEPREFIX/drive_c
rm -f "$C/held" "$C/stop"
wine 'C:\HoldOpen.exe' 'C:\Program Files\Common Files\VST3\Orvessa\Tessel.vst3\Contents\x86_64-win\Tessel.vst3' \
    'C:\held' 'C:\stop' >"$E2E_ROOT/holder.log" 2>&1 &
holder=$!
for _ in $(seq 3000); do [ -e "$C/held" ] && break; kill -0 "$holder" 2>/dev/null || break; sleep 0.1; done
[ -e "$C/held" ] || fail "the helper does not hold the bundle's binary: $(cat "$E2E_ROOT/holder.log")"

# status_ink PICTURE X: how wide the status of the page at X, 110 is, at its switch's right (0: no
# "finished").
status_ink() { ink_width "$1" $(($2 + 295)) 112 85 38 light; }

# update_in_use NAME BUTTON LAST_TITLE: an update up to the question, answered with BUTTON (1 Retry,
# 2 Ignore, 3 Cancel Installation), to the box LAST_TITLE and the end of the program.
update_in_use() {
    start_tessel "$1"
    click_until_box "$window" 597 550 "Please confirm the installation settings:"
    click_button 1 "Please confirm the installation settings:"
    wait_window "An error has occurred" "" 300 >/dev/null || fail "$1: no question while the bundle is in use"
    differs=$(diff -r "$earlier" "$vst3/Tessel.vst3" 2>&1) || fail "$1: asked with the earlier bundle changed: $differs"
    if [ "$2" = 1 ]; then
        touch "$C/stop"
        wait "$holder" || fail "the helper ended with $?"
    fi
    click_button "$2" "An error has occurred"
    wait_window "$3" "" 300 >/dev/null || fail "$1: no box '$3'"
    sleep 1
    shoot "$E2E_ROOT/end.png"
    click_button 1 "$3"
    wait_exit 120
    [ "$EXIT_CODE" = 0 ] || fail "$1: the installer ended with $EXIT_CODE"
    [ "$(ls -A "$vst3")" = Tessel.vst3 ] || fail "$1: beside the bundle lies $(ls -A "$vst3")"
}

s=$(date +%s)
update_in_use in-use-cancel 3 "Installation canceled!"
differs=$(diff -r "$earlier" "$vst3/Tessel.vst3" 2>&1) || fail "Cancel Installation changed the earlier bundle: $differs"
update_in_use in-use-ignore 2 "Installation has finished!"
differs=$(diff -r "$earlier" "$vst3/Tessel.vst3" 2>&1) || fail "Ignore changed the earlier bundle: $differs"
[ "$(status_ink "$E2E_ROOT/end.png" 10)" -gt 20 ] && [ "$(status_ink "$E2E_ROOT/end.png" 405)" = 0 ] \
    || fail "after Ignore, the 32-bit page is not \"finished\" or the skipped 64-bit page is (picture: $(keep_picture "$E2E_ROOT/end.png" tessel-ignore))"
update_in_use in-use-retry 1 "Installation has finished!"
differs=$(diff -r "$product/VST3 64bit/Tessel.vst3" "$vst3/Tessel.vst3" 2>&1) || fail "after Retry the 64-bit bundle differs from the product's: $differs"
echo "Tessel updates with the bundle in use: $(($(date +%s) - s)) s"

# 3. A second run finds both and removes them; the maker's folders stay.
s=$(date +%s)
start_tessel uninstall
click_until_box "$window" 745 90 "Uninstalling: "   # only an enabled "Uninstall" opens the box
click_button 1 "Uninstalling: "
click_button 1 "Uninstallation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE"
for bundle in "$vst3/Tessel.vst3" "$vst3x86/Tessel.vst3"; do
    [ ! -e "$bundle" ] || fail "$bundle is still there"
    [ ! -d "$(dirname "$bundle")" ] || fail "the folder of $bundle, made by the installation and now empty, is still there"
done
echo "Tessel uninstall: $(($(date +%s) - s)) s"
wineserver -k 2>/dev/null || true
echo "wine Tessel: passed in $(($(date +%s) - started)) s"
