#!/usr/bin/env bash
# A licence in Japanese, on a 1920 x 1080 screen at 200 %. A CJK font is added to a fresh 64-bit
# prefix (IPA Gothic in C:\windows\Fonts, where a Japanese Windows has Yu Gothic), and the licence
# must show its Japanese text (a font without those glyphs draws none of it under Windows and
# Wine); the window, 1602 x 1201 pixels at 200 %, must be scaled down to fit the screen, keeping
# its proportions. Argument: the Windows build folder.
source "$(dirname "$0")/lib.sh"
build=$1
started=$(date +%s)

new_prefix win64
cp /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1 \
    || fail "the prefix took no 200 % setting"
cp "$build/Marquill_Japanese.exe" "$WINEPREFIX/drive_c/"
start_wine_window 'C:\Marquill_Japanese.exe'
sleep 3
shoot "$E2E_ROOT/licence.png"
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "the window: $WIDTH x $HEIGHT at $X,$Y"

# Whole on the screen, as large as the screen allows (at 100 % it would be 800 x 600), and with
# the proportions of its 800 x 600 layout.
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1920 ] && [ $((Y + HEIGHT)) -le 1080 ] \
    || fail "the window ($WIDTH x $HEIGHT at $X,$Y) does not fit the 1920 x 1080 screen"
[ "$HEIGHT" -ge 972 ] || fail "the window ($WIDTH x $HEIGHT) is smaller than the screen needs it to be"
d=$((WIDTH * 3 - HEIGHT * 4))
[ "${d#-}" -le 12 ] || fail "the window ($WIDTH x $HEIGHT) lost the proportions of its layout"

# The licence field spans the client area's width below the header (its top fifth) and above the
# buttons: its title and four paragraphs are five lines of dark text.
lines=$(text_lines "$E2E_ROOT/licence.png" $((X + WIDTH / 40)) $((Y + HEIGHT / 5)) $((WIDTH * 19 / 20)) $((HEIGHT * 3 / 5)))
[ "$lines" -ge 5 ] \
    || fail "the Japanese licence shows $lines lines of text, not 5 (picture: $(keep_picture "$E2E_ROOT/licence.png" japanese-licence))"
echo "wine japanese at 200 %: passed in $(($(date +%s) - started)) s"
