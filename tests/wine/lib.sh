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
