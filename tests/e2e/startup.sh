#!/usr/bin/env bash
# The real executables start, show their window, and end with the right exit codes.
# Arguments: the sample installer, an installer built from a payload without metaData, and one
# whose "VST 64bit/" item is named in other letter case than the product.
source "$(dirname "$0")/lib.sh"
sample=$1
broken=$2
missing_item=$3

# The sample product: an 800 x 600 window named after the product; the licence page's "Cancel" ends it with 0.
start_installer "$sample"
window=$(wait_window "Corvane Studio 1.6.047 Setup")
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] || fail "window is ${WIDTH}x${HEIGHT}"
sleep 0.5
click_in "$window" 200 550
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "Cancel ended with $EXIT_CODE"

# Arguments it does not know: refused in a box, then exit code 1639, of which Linux shows the low byte.
start_installer "$sample" --any --arguments
box=$(wait_window "Invalid command line")
press_in "$box" Return
wait_exit
[ "$EXIT_CODE" = $((1639 & 255)) ] || fail "unknown arguments ended with $EXIT_CODE, not $((1639 & 255))"

# No metaData: five boxes, then exit code 2004, of which Linux shows the low byte.
start_installer "$broken"
box=
for i in 1 2 3 4 5; do
    box=$(wait_window "Something went wrong" "$box")
    press_in "$box" Return
done
wait_exit
[ "$EXIT_CODE" = $((2004 & 255)) ] || fail "missing metaData ended with $EXIT_CODE, not $((2004 & 255))"

# An item missing from the payload (its name differs in case): "Internal Error" after "I Agree", then
# exit code 3000.
start_installer "$missing_item"
window=$(wait_window "$MAIN_WINDOW")
sleep 0.5
click_in "$window" 597 550   # "I Agree"
box=$(wait_window "Internal Error")
press_in "$box" Return
wait_exit
[ "$EXIT_CODE" = $((3000 & 255)) ] || fail "a missing item ended with $EXIT_CODE, not $((3000 & 255))"

echo "startup: passed"
