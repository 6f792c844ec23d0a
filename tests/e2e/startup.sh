#!/usr/bin/env bash
# The real executables start, show their window, and end with the right exit codes.
# Arguments: the sample installer, and an installer built from a payload without metaData.
source "$(dirname "$0")/lib.sh"
sample=$1
broken=$2

# The sample product: an 800 x 600 window named Marquill; the licence page's "Cancel" ends it with 0.
start_installer "$sample" --any --arguments
window=$(wait_window Marquill)
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] || fail "window is ${WIDTH}x${HEIGHT}"
sleep 0.5
click_in "$window" 200 550
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "Cancel ended with $EXIT_CODE"

# No metaData: five boxes, then exit code 2004, of which Linux shows the low byte.
start_installer "$broken"
box=
for i in 1 2 3 4 5; do
    box=$(wait_window "Something went wrong" "$box")
    press_in "$box" Return
done
wait_exit
[ "$EXIT_CODE" = $((2004 & 255)) ] || fail "missing metaData ended with $EXIT_CODE, not $((2004 & 255))"
echo "startup: passed"
