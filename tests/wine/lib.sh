# Helpers for running the Windows installer under Wine, driven with clicks (Wine windows get
# no keyboard focus without a window manager). Source it; needs DISPLAY.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
WINE_CACHE=${MARQUILL_CACHE:-$HOME/.cache/marquill}

# new_prefix win64|win32: a fresh prefix in WINEPREFIX, copied from a cached template when there
# is one (creating a prefix takes half a minute under qemu).
new_prefix() {
    local arch=$1 template=$WINE_CACHE/wine-prefix-$1
    export WINEPREFIX=$E2E_ROOT/prefix-$arch
    if [ ! -f "$template/.complete" ]; then
        rm -rf "$template"; mkdir -p "$WINE_CACHE"
        WINEPREFIX=$template WINEARCH=$arch wine wineboot -i >/dev/null 2>&1
        wineserver -k 2>/dev/null || true
        touch "$template/.complete"
    fi
    rm -rf "$WINEPREFIX"
    cp -a "$template" "$WINEPREFIX"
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
# title opens (a click during the preparation starts nothing). Under Wine the main window's
# later repaints do not reach the X server here, so its picture cannot tell when it is ready.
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
