#!/usr/bin/env bash
# On a screen too small for the window (as 800 x 600 at 200 % is on 1920 x 1080: 960 x 540 in the
# desktop's units), the window is made smaller, keeping its proportions, until it fits; the
# licence still works with the keyboard. Arguments: the installer. Run on a 960 x 540 screen.
source "$(dirname "$0")/lib.sh"
exe=$1

start_installer "$exe"
window=$(wait_window "$MAIN_WINDOW")
sleep 0.5
eval "$(xdotool getdisplaygeometry --shell)"
screen_w=$WIDTH
screen_h=$HEIGHT
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -le "$screen_w" ] && [ "$HEIGHT" -le "$screen_h" ] ||
    fail "a ${WIDTH}x${HEIGHT} window on a ${screen_w}x${screen_h} screen"
[ "$HEIGHT" -ge $((screen_h - 2)) ] || fail "the window (${WIDTH}x${HEIGHT}) was made smaller than it had to be"
[ $((WIDTH * 3 - HEIGHT * 4)) -le 4 ] && [ $((HEIGHT * 4 - WIDTH * 3)) -le 4 ] ||
    fail "the ${WIDTH}x${HEIGHT} window lost its proportions"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] || fail "the window lies at $X,$Y, partly off the screen"

xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "Escape ended with $EXIT_CODE"
echo "small screen: passed"
