# Helpers for running the Windows installer under Wine, driven with clicks (Wine windows get
# no keyboard focus without a window manager). Source it; needs DISPLAY.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all

# Debian's Wine keeps the name of a prefix's server folder (in /tmp) in the prefix's file
# "wineserver". A copied prefix must not keep it, or every copy of a template talks to the one
# server of whichever copy started first, and ending one test's Wine ends another's.
# forget_server PREFIX: ends the prefix's server, removes its folder and that file.
forget_server() {
    [ -d "$1" ] || return 0
    WINEPREFIX=$1 wineserver -k 2>/dev/null || true
    WINEPREFIX=$1 wineserver -w 2>/dev/null || true
    if [ -f "$1/wineserver" ]; then
        local name
        name=$(tr -cd 'A-Za-z0-9._-' < "$1/wineserver")
        [ -n "$name" ] && rm -rf "${TMPDIR:-/tmp}/$name"
        rm -f "$1/wineserver"
    fi
}

# Wine's server and services outlive the installer: end them before the test's folder goes.
trap 'for p in "$E2E_ROOT"/prefix-*; do forget_server "$p"; done
      chmod -R u+rwX "$E2E_ROOT" 2>/dev/null || true; rm -rf "$E2E_ROOT"' EXIT
WINE_CACHE=${MARQUILL_CACHE:-$HOME/.cache/marquill}

# A failure says what failed and shows what Wine said (the installer's output is gone with the
# test's folder otherwise).
fail() {
    echo "FAIL: $*" >&2
    wine_state >&2
    exit 1
}

# wine_state: what Wine is doing, for a check that waits too long: the last lines Wine wrote, the
# windows on the display (a box nobody expected, Wine's crash dialog) and Wine's processes.
wine_state() {
    if [ -s "$E2E_ROOT/installer.log" ]; then
        echo "--- the last lines Wine wrote:"
        tail -n 20 "$E2E_ROOT/installer.log"
    fi
    echo "--- the windows shown:"
    local id
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
        echo "    $(xdotool getwindowname "$id" 2>/dev/null || true)"
    done
    echo "--- Wine's processes:"
    ps -eo pid,ppid,stat,etime,time,args | grep -E '[w]ine|[q]emu' | sed 's/^/    /' || true
}

# A new prefix holds a copy of every Wine DLL and program (1.3 GB for win64 with Debian's
# unstripped builds), and every test copies its template: on a machine with little disk that
# fills it. The copies are the very files Wine ships, so the template keeps links to those
# instead, and a test's copy of it takes a few megabytes. Run while Wine fills a new prefix, it
# links each copy once it is whole (a copy being written differs from its source), atomically.
# link_builtin_copies PREFIX
link_builtin_copies() {
    [ -d "$1/drive_c/windows" ] || return 0
    local size path src
    if [ ${#BUILTIN_SIZE[@]} -eq 0 ]; then
        # Each name with its file and size; Wine's 64-bit and 32-bit builds share names, and a
        # copy is linked to whichever of the two it equals.
        while read -r size path; do
            BUILTIN_SIZE[${path##*/}]+="$size:$path "
        done < <(find /usr/lib/*/wine/*-windows -maxdepth 1 -type f -size +16k -printf '%s %p\n' 2>/dev/null)
    fi
    while read -r size path; do
        for src in ${BUILTIN_SIZE[${path##*/}]:-}; do
            if [ "${src%%:*}" = "$size" ] && cmp -s "$path" "${src#*:}" 2>/dev/null; then
                ln -sfn "${src#*:}" "$path.link" && mv -fT "$path.link" "$path"
                break
            fi
        done
    done < <(find "$1/drive_c/windows" -type f -size +16k -printf '%s %p\n' 2>/dev/null)
}
declare -A BUILTIN_SIZE=()

# roomiest FOLDER...: of the writable folders given, the one whose disk has the most room left.
roomiest() {
    local best=$1 most=-1 dir avail
    for dir in "$@"; do
        [ -d "$dir" ] && [ -w "$dir" ] || continue
        avail=$(df --output=avail -k "$dir" 2>/dev/null | tail -n 1 | tr -d ' ')
        if [ -n "$avail" ] && [ "$avail" -gt "$most" ]; then
            most=$avail
            best=$dir
        fi
    done
    echo "$best"
}

# prefix_failed PREFIX LOG WHY: shows what Wine said and the room left on the prefix's disk (Wine
# reports a full disk only as a DLL it could not load), drops the prefix and fails.
prefix_failed() {
    tail -n 20 "$2" >&2
    df -h "$(dirname "$1")" >&2 || true
    forget_server "$1"
    rm -rf "$1"
    flock -u 8
    fail "$3"
}

# make_template win64|win32: makes the cached prefix template that new_prefix copies, unless it
# is there. One maker at a time (a lock), and a template counts only once Wine's server has
# ended: wineboot returns while the server still holds the registry in memory, and a copy made
# then has none ("could not load kernel32.dll"). TEMPLATE_MADE says whether this call made it.
make_template() {
    local arch=$1 template=$WINE_CACHE/wine-prefix-$1
    TEMPLATE_MADE=no
    mkdir -p "$WINE_CACHE"
    exec 8>"$WINE_CACHE/wine-prefixes.lock"
    flock 8
    # A cached template without its registry (taken before its server ended) is made again, and
    # so is one made by another Wine: a copy would be updated on its first start, and the update
    # would write through the template's links into Wine's own files.
    local version
    version=$(wine --version 2>/dev/null || true)
    if [ ! -f "$template/system.reg" ] || [ ! -f "$template/user.reg" ] \
        || [ "$(cat "$template/.complete" 2>/dev/null)" != "$version" ]; then
        # Wine fills a new prefix with over a gigabyte before it can be linked: it is made where
        # there is the most room (memory, on a machine with a small disk), and only the linked
        # template moves to the cache.
        local work log=$E2E_ROOT/wineboot-$arch.log
        work=$(roomiest "$WINE_CACHE" "$PWD" /var/tmp "$HOME" /dev/shm)/wine-prefix-$arch.new
        rm -rf "$template" "$work"
        # Wine's processes outlive this call; they must not hold the lock.
        WINEPREFIX=$work WINEARCH=$arch wine wineboot -i >"$log" 2>&1 8>&- &
        local boot=$!
        while kill -0 "$boot" 2>/dev/null; do
            sleep 0.2
            link_builtin_copies "$work"
        done
        wait "$boot" || prefix_failed "$work" "$log" "wineboot could not make a $arch prefix"
        WINEPREFIX=$work wineserver -w 8>&-
        forget_server "$work" 8>&-
        for f in system.reg user.reg drive_c/windows/system32/kernel32.dll; do
            [ -f "$work/$f" ] || prefix_failed "$work" "$log" "the new $arch prefix has no $f"
        done
        link_builtin_copies "$work"
        echo "$version" > "$work/.complete"
        mv "$work" "$template"
        TEMPLATE_MADE=yes
    fi
    flock -u 8
    exec 8>&-
}

# new_prefix win64|win32: a fresh prefix in WINEPREFIX, copied from the cached template (made
# first when missing: creating a prefix takes half a minute or more under qemu).
new_prefix() {
    make_template "$1"
    export WINEPREFIX=$E2E_ROOT/prefix-$1
    forget_server "$WINEPREFIX"
    rm -rf "$WINEPREFIX"
    cp -a "$WINE_CACHE/wine-prefix-$1" "$WINEPREFIX"
    rm -f "$WINEPREFIX/wineserver"   # from a template made before forget_server existed
}

# The first window of a run in a fresh prefix: Wine starts its services first, which takes
# minutes on a cold, busy machine under qemu. wait_window gives up at once if Wine ends.
WINE_START_SECONDS=600

# start_wine_window PROGRAM [FOLDER]: starts PROGRAM (a Windows path) under Wine, from FOLDER when
# given, and sets window to the id of its main window (named "... Setup" after the product).
start_wine_window() {
    local id
    [ -n "${2:-}" ] && pushd "$2" >/dev/null
    start_installer wine "$1"
    [ -n "${2:-}" ] && popd >/dev/null
    local since=$SECONDS told=no
    while [ $((SECONDS - since)) -lt "$WINE_START_SECONDS" ]; do
        id=$(xdotool search --onlyvisible --name "^$MAIN_WINDOW\$" 2>/dev/null | tail -n 1 || true)
        [ -n "$id" ] && { window=$id; return 0; }
        kill -0 "$INSTALLER_PID" 2>/dev/null || break
        # A start that takes minutes says what Wine is doing while the test can still print it.
        if [ $told = no ] && [ $((SECONDS - since)) -ge 120 ]; then
            told=yes
            { echo "note: no installer window after 120 s"; wine_state; } >&2
        fi
        sleep 0.1
    done
    fail "no installer window appeared"
}

# run_exe LINE: runs a Windows command line inside Wine (C: the prefix's drive_c) and waits for it;
# EXIT_CODE is its full code as Windows reports it (read inside Wine: Linux would see its low byte only).
run_exe() {
    printf 'start /wait "" %s\r\necho %%ERRORLEVEL%% > C:\\exitcode.txt\r\n' "$1" > "$C/run.bat"
    rm -f "$C/exitcode.txt"
    start_installer wine cmd /c 'C:\run.bat'
    wait_exit 600
    EXIT_CODE=$(tr -d '\r\n ' < "$C/exitcode.txt" 2>/dev/null || echo none)
}

# The offset of the client area inside a Wine window that draws its own frame.
client_offset() { # client_offset WINDOW CLIENT_W CLIENT_H -> sets DX DY
    eval "$(xdotool getwindowgeometry --shell "$1")"
    DX=$(((WIDTH - $2) / 2))
    DY=$((HEIGHT - $3 - DX))
}

# click_ok TITLE [NOT_ID]: clicks the single button of a Wine message box; prints its id.
click_ok() {
    local box
    box=$(wait_window "$1" "${2:-}" 60)
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$box")"
    click_in "$box" $((WIDTH / 2)) $((HEIGHT - 32))
    echo "$box"
}

# click_button INDEX TITLE: clicks the INDEX-th (from 1) button of an alert box, found in a
# picture of the box (button widths follow the fonts Wine has).
click_button() {
    local index=$1 box shot=$E2E_ROOT/box.png x
    box=$(wait_window "$2" "" 120)
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$box")"
    import -window "$box" "$shot"
    local y=$((HEIGHT - 32))
    x=$(convert "$shot" -crop "${WIDTH}x1+0+${y}" +repage txt:- | awk -F'[,:]' -v want="$index" -v w="$WIDTH" '
        /^[0-9]/ {
            x = $1; light = ($0 ~ /#FFFFFF/) || x < 5 || x > w - 5
            if (!light && !inside) { inside = 1; start = x; runs++ }
            if (light && inside) { inside = 0; if (runs == want) { print int((start + x) / 2); exit } }
        }' || true)
    [ -n "$x" ] || fail "no button $index in '$2'"
    click_in "$box" "$x" "$y"
}

# click_until_box WINDOW X Y TITLE: clicks a button of the main window until the box of that
# title opens (a click while the pages are being prepared starts nothing).
click_until_box() {
    for _ in $(seq 20); do
        click_in "$1" "$2" "$3"
        for _ in $(seq 50); do
            xdotool search --onlyvisible --name "^$4\$" >/dev/null 2>&1 && return 0
            sleep 0.2
        done
    done
    fail "no box '$4' after clicks at $2, $3"
}

#==============================================================================
# The main window judged by its picture, as a user sees it. Positions are in its 800 x 600 client
# area, whose screen origin client_origin finds; pictures are of the whole screen.

# client_origin WINDOW: sets OX OY, the screen position of the client area's top left corner.
client_origin() {
    client_offset "$1" 800 600
    OX=$((X + DX))
    OY=$((Y + DY))
}

# shoot FILE: a picture of the screen.
shoot() { import -window root "$1"; }

# keep_picture PICTURE NAME: keeps a picture that a failed check judged, in the test's working
# folder (the build's tests/ folder under CTest), and prints where.
keep_picture() {
    local kept=$PWD/wine-$2.png
    cp "$1" "$kept" 2>/dev/null && echo "$kept"
}

# mean_colour PICTURE X Y W H: the mean colour of a client rectangle, "R G B" (0-255).
mean_colour() {
    convert "$1" -crop "${4}x${5}+$((OX + $2))+$((OY + $3))" +repage -scale '1x1!' \
        -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]' info:
}

# near "R G B" "R G B" TOLERANCE: whether two colours differ by at most TOLERANCE in each part.
near() {
    local a=($1) b=($2) i d
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        [ "${d#-}" -le "$3" ] || return 1
    done
}

# ink PICTURE X Y W H light|dark: "FIRST LAST" client columns of the rectangle that hold text
# (pixels much lighter or darker than the middle grey), or "none".
ink() {
    local negate=()
    [ "$6" = dark ] && negate=(-negate)
    convert "$1" -crop "${4}x${5}+$((OX + $2))+$((OY + $3))" +repage -colorspace Gray "${negate[@]}" \
        -threshold 55% -scale "${4}x1!" -depth 8 txt:- |
        awk -F'[,:]' -v x0="$2" '/^[0-9]/ && $0 !~ /gray\(0\)/ { if (first == "") first = $1; last = $1 }
            END { if (first == "") print "none"; else print x0 + first, x0 + last }'
}

# ink_width PICTURE X Y W H light|dark: how wide the text in the rectangle is (0 without text).
ink_width() {
    local span
    span=$(ink "$@")
    [ "$span" = none ] && { echo 0; return; }
    set -- $span
    echo $(($2 - $1 + 1))
}

# text_lines PICTURE SCREEN_X SCREEN_Y W H: how many lines of dark text a screen rectangle holds
# (a descender may stand one blank row apart from its line; lines are further apart).
text_lines() {
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -negate -threshold 50% \
        -scale "1x${5}!" -depth 8 txt:- |
        awk -F'[,:]' '/^[0-9]/ && $0 !~ /gray\(0\)/ { if (n == 0 || $2 - last > 2) n++; last = $2 } END { print n + 0 }'
}

#==============================================================================
# The sample product's screens (examples/Corvane: VST and VST3 in both widths, AAX 64-bit).

# Its pages in the client area, in order: name, left, top (each 123 high; a format to a row, its two
# widths 385 wide side by side, AAX alone across the row).
SAMPLE_PAGES=("VST 32bit" 10 110 "VST 64bit" 405 110 "VST3 32bit" 10 243 "VST3 64bit" 405 243 "AAX 64bit" 10 376)
HEADER_BLUE="0 31 54"
PAGE_COLOUR="64 87 104"          # a page's light veil over the header blue
DISABLED_PAGE_COLOUR="32 59 79"  # the same at half strength

# licence_problem PICTURE: what is wrong with the licence screen at the start, or nothing.
licence_problem() {
    local c
    c=$(mean_colour "$1" 550 150 230 300)
    near "$c" "255 255 255" 8 || echo "the licence's white text field is not shown (colour $c)"
}

# pages_problem PICTURE win64|win32: the first thing that differs from the prepared location pages
# of a fresh system of that kind, or nothing. The licence must be gone; each page shows its panel,
# its label (with " (not enabled)" on a 32-bit system's 64-bit pages, which is wider by the width of
# that text) and its proposed folder (none on a disabled page; on 64-bit Windows the 32-bit
# VST folder lies in "Program Files (x86)", wider than the 64-bit one by at least " (x86)").
pages_problem() {
    local shot=$1 arch=$2 i name x y c want label folder
    declare -A labels folders
    c=$(mean_colour "$shot" 10 235 780 6)
    near "$c" "$HEADER_BLUE" 12 || { echo "the gap between the pages' rows is not the header blue (colour $c): the licence is still shown"; return; }
    for ((i = 0; i < ${#SAMPLE_PAGES[@]}; i += 3)); do
        name=${SAMPLE_PAGES[i]} x=${SAMPLE_PAGES[i + 1]} y=${SAMPLE_PAGES[i + 2]}
        want=$PAGE_COLOUR
        [ "$arch" = win32 ] && [[ $name == *64bit ]] && want=$DISABLED_PAGE_COLOUR
        c=$(mean_colour "$shot" $((x + 300)) $((y + 50)) 70 20)
        near "$c" "$want" 12 || { echo "the $name page's panel has colour $c, not $want"; return; }
        labels[$name]=$(ink_width "$shot" $((x + 22)) $((y + 8)) 355 26 light)
        folders[$name]=$(ink_width "$shot" $((x + 8)) $((y + 90)) 285 24 dark)
        [ "${labels[$name]}" -ge 40 ] || { echo "the $name page has no label"; return; }
        if [ "$want" = "$DISABLED_PAGE_COLOUR" ]; then
            [ "${folders[$name]}" = 0 ] || { echo "the disabled $name page proposes a folder"; return; }
        else
            [ "${folders[$name]}" -ge 150 ] || { echo "the $name page proposes no folder yet"; return; }
        fi
    done
    local suffix
    for name in "VST 64bit" "VST3 64bit"; do
        suffix=$((${labels[$name]} - ${labels[${name/64/32}]}))
        if [ "$arch" = win32 ]; then
            [ "$suffix" -ge 60 ] || { echo "the $name label carries no \" (not enabled)\" (it is $suffix pixels wider than the 32-bit one)"; return; }
        else
            [ "${suffix#-}" -le 4 ] || { echo "the $name label is $suffix pixels wider than the 32-bit one"; return; }
        fi
    done
    suffix=$((${labels["AAX 64bit"]} - ${labels["VST 32bit"]}))
    if [ "$arch" = win32 ]; then
        [ "$suffix" -ge 60 ] || { echo "the AAX 64bit label carries no \" (not enabled)\""; return; }
        return
    fi
    [ "$suffix" -le 10 ] || { echo "the AAX 64bit label is $suffix pixels wider than a plain label"; return; }
    suffix=$((${folders["VST 32bit"]} - ${folders["VST 64bit"]}))
    [ "$suffix" -ge 20 ] || echo "the VST 32bit folder is $suffix pixels wider than the 64-bit one, less than \" (x86)\""
}

# await_pages WINDOW win64|win32 NAME: after "I Agree", waits until the screen shows the prepared
# pages; fails with the last difference and keeps the picture when they do not come.
await_pages() {
    local shot=$E2E_ROOT/pages.png problem
    client_origin "$1"
    for _ in $(seq 120); do
        shoot "$shot"
        problem=$(pages_problem "$shot" "$2")
        [ -z "$problem" ] && return 0
        sleep 1
    done
    fail "$3: after \"I Agree\", $problem (picture: $(keep_picture "$shot" "$3"))"
}

# progress_shown PICTURE: whether the progress box (400 x 100, white, black frame) is in the
# middle of the main window.
progress_shown() {
    near "$(mean_colour "$1" 200 250 400 1)" "0 0 0" 40 && near "$(mean_colour "$1" 200 349 400 1)" "0 0 0" 40 \
        && [ "$(mean_colour "$1" 205 255 390 90 | cut -d' ' -f1)" -ge 170 ]
}

# confirmation_lines WINDOW: the lines of text in a confirmation box, without its buttons.
confirmation_lines() {
    local shot=$E2E_ROOT/confirm.png
    sleep 1
    shoot "$shot"
    eval "$(xdotool getwindowgeometry --shell "$1")"
    text_lines "$shot" $((X + 100)) $((Y + 20)) $((WIDTH - 120)) $((HEIGHT - 100))
}
