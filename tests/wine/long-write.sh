#!/usr/bin/env bash
# A long write seen as a user sees it: the sample whose library is one file of 1900 MiB of zeros
# (Marquill_Zeros.exe: the deflated archive keeps the installer small) installed with clicks in a
# fresh 64-bit prefix, with a picture of the screen every second until the last box. While the
# progress box is up its bar must grow from picture to picture, never shrink, and the window must
# answer the pointer throughout: "Cancel" takes its hover shade under it and loses it when the
# pointer moves on, so a message thread held by the write shows as a button that stops following
# the pointer, even where the bar could be still for another reason. The file must be in place,
# whole, at the end.
# Argument: the Windows build folder.
source "$(dirname "$0")/lib.sh"
build=$1
started=$(date +%s)
mib=1900
shots=$E2E_ROOT/shots
mkdir -p "$shots"
# The longest the window may leave the pointer unanswered: a busy two-core machine under qemu
# repaints late now and then, a held message thread not at all until the write is over.
deaf_limit_ms=3000

new_prefix win64
ln -s "$build/Marquill_Zeros.exe" "$WINEPREFIX/drive_c/Marquill_Zeros.exe"
start_wine_window 'C:\Marquill_Zeros.exe'
sleep 2
client_origin "$window"
click_in "$window" 597 550                                                        # "I Agree"
click_until_box "$window" 597 550 "Please confirm the installation settings:"   # "Install Now!"
click_button 1 "Please confirm the installation settings:"

# Each second: the pointer onto "Cancel" or onto the header beside it, half a second for the
# window to answer, then a picture. (A pointer that leaves for the bare screen goes unheard under
# Wine without a window manager: the button keeps its hover shade.) Only pictures without a box above the
# window are judged.
s=$(date +%s%N)
n=0
: > "$shots/list"
while kill -0 "$INSTALLER_PID" 2>/dev/null && [ $n -lt 900 ]; do
    if xdotool search --onlyvisible --name '^Installation has finished!$' >/dev/null 2>&1; then
        break
    fi
    if [ $((n % 2)) = 0 ]; then
        xdotool mousemove $((OX + 200)) $((OY + 550)); pointer=over
    else
        xdotool mousemove $((OX + 400)) $((OY + 40)); pointer=away
    fi
    sleep 0.5
    at=$((($(date +%s%N) - s) / 1000000))
    shoot "$shots/$n.png"
    boxed=no
    if xdotool search --onlyvisible --name '^(Please confirm the installation settings:|Installation has finished!)$' >/dev/null 2>&1; then
        boxed=yes
    fi
    echo "$n $at $pointer $boxed" >> "$shots/list"
    n=$((n + 1))
    next=$((s + n * 1000000000 - $(date +%s%N)))
    [ $next -le 0 ] || sleep "$(printf '0.%09d' "$next")"
done
wall=$((($(date +%s%N) - s) / 1000000))
wait_window "Installation has finished!" "" 60 >/dev/null
click_button 1 "Installation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the installation ended with $EXIT_CODE"

# bar_width PICTURE: the grey of the bar across the box's top rows, above its text, in pixels.
bar_width() {
    convert "$1" -crop "398x4+$((OX + 201))+$((OY + 253))" +repage -colorspace Gray -scale '398x1!' -depth 8 txt:- |
        awk -F'[(,)]' '/^[0-9]/ && $0 ~ /gray\(/ { if ($(NF - 1) + 0 < 235) n++ } END { print n + 0 }'
}

# A picture answers the pointer when "Cancel" turned darker as the pointer came, or lighter as it
# left, since the picture before; deaf is the longest time between two that do (or since the
# last of them).
widths=() shown=() answered_at= deaf=0 deaf_at=0 before=
while read -r i at pointer boxed; do
    [ "$boxed" = no ] || continue
    c=$(mean_colour "$shots/$i.png" 20 520 120 60 | cut -d' ' -f1)
    if [ -z "$before" ] || { [ $pointer = over ] && [ "$c" -le $((before - 6)) ]; } ||
        { [ $pointer = away ] && [ "$c" -ge $((before + 6)) ]; }; then
        if [ -n "$answered_at" ] && [ $((at - answered_at)) -gt $deaf ]; then
            deaf=$((at - answered_at)) deaf_at=$i
        fi
        answered_at=$at
    fi
    before=$c last_at=$at last=$i
    if progress_shown "$shots/$i.png"; then
        widths+=("$(bar_width "$shots/$i.png")")
        shown+=("$i")
    fi
done < "$shots/list"
[ -n "$before" ] || fail "no picture without a box above the window"
if [ $((last_at - answered_at)) -gt $deaf ]; then
    deaf=$((last_at - answered_at)) deaf_at=$last
fi

echo "pictures: $n in $wall ms, the progress box in ${#widths[@]}, its bar: ${widths[*]:-none} (of 398 px)"
echo "the longest the window left the pointer unanswered: $deaf ms"
[ ${#widths[@]} -ge 3 ] || fail "only ${#widths[@]} pictures show the progress box: too short a write to judge (last picture: $(keep_picture "$shots/$((n - 1)).png" long-write-last))"
# A pixel of the bar is 5 MB: a second of the write moved it by 45 to 95 pixels on this project's
# 15-core machine, by 16 to 36 on two of its cores kept busy; a pair may fall on a stall of the
# disk. Pairs from the fullest bar on are the file's flush to the disk, with no bytes left to show.
full=$(printf '%s\n' "${widths[@]}" | sort -n | tail -n 1)
grew=0 pairs=0
for ((k = 1; k < ${#widths[@]}; ++k)); do
    [ "${widths[k]}" -ge "${widths[k - 1]}" ] ||
        fail "the bar shrank from ${widths[k - 1]} to ${widths[k]} px (picture: $(keep_picture "$shots/${shown[k]}.png" long-write-shrank))"
    [ "${widths[k - 1]}" -lt "$full" ] || continue
    pairs=$((pairs + 1))
    if [ "${widths[k]}" -gt "${widths[k - 1]}" ]; then
        grew=$((grew + 1))
    fi
done
[ $grew -ge 2 ] && [ $((2 * grew)) -ge $pairs ] ||
    fail "the bar grew in $grew of $pairs pairs of pictures (picture: $(keep_picture "$shots/${shown[-1]}.png" long-write-still))"
[ $deaf -le $deaf_limit_ms ] ||
    fail "the window left the pointer unanswered for $deaf ms (picture: $(keep_picture "$shots/$deaf_at.png" long-write-deaf))"

file=$(find "$WINEPREFIX/drive_c/ProgramData" -name Bank-00.orv3 -print -quit)
[ -n "$file" ] || fail "no library file below C:\\ProgramData"
size=$(stat -c %s "$file")
[ "$size" = $((mib * 1048576)) ] || fail "the library file holds $size bytes, not $((mib * 1048576))"
cmp -s -n "$size" "$file" /dev/zero || fail "the library file is not all zeros"
echo "wine long write: passed in $(($(date +%s) - started)) s"
