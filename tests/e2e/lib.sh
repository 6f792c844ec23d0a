# Helpers for driving the real installer under X with xdotool. Source it; needs DISPLAY.
set -euo pipefail

E2E_ROOT=$(mktemp -d)
export MARQUILL_SYSTEM_ROOT="$E2E_ROOT/C"
trap 'chmod -R u+rwX "$E2E_ROOT" 2>/dev/null; rm -rf "$E2E_ROOT"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The installer's window is named after its product: "<full name> <edition> <version> Setup".
MAIN_WINDOW='.* Setup'


# start_installer EXE [ARGS...]: runs it in the background; INSTALLER_PID is its process.
start_installer() {
    "$@" > "$E2E_ROOT/installer.log" 2>&1 &
    INSTALLER_PID=$!
}

# wait_window NAME [NOT_ID [SECONDS]]: prints the id of the visible window with exactly that
# name (other than NOT_ID, for a box that follows one of the same name).
wait_window() {
    local name=$1 not=${2:-} limit=${3:-20} id
    for _ in $(seq $((limit * 10))); do
        id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | grep -vx "${not:-none}" | tail -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$INSTALLER_PID" 2>/dev/null || break
        sleep 0.1
    done
    fail "no window '$name' appeared"
}

# click_in WINDOW X Y: a left click at a position inside the window.
click_in() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# press_in WINDOW KEY: gives the window the input focus and presses a key there (as a
# person would: through the X server, not as an event sent to one window).
press_in() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key "$2"
}

# wait_exit [SECONDS]: waits for the installer to end; EXIT_CODE is its code (low byte on Linux).
wait_exit() {
    local limit=${1:-30}
    for _ in $(seq $((limit * 10))); do
        if ! kill -0 "$INSTALLER_PID" 2>/dev/null; then
            set +e; wait "$INSTALLER_PID"; EXIT_CODE=$?; set -e
            return 0
        fi
        sleep 0.1
    done
    kill "$INSTALLER_PID" 2>/dev/null || true
    fail "the installer did not end"
}

# run_timed LOG PROGRAM [ARGS...]: runs a program to its end (give it its own /LOG= switch, which
# writes LOG as seen from here); EXIT_CODE is its exit code (low byte), QUIT_MS the milliseconds
# from the log's last write to the process's end. A run past 60 s is stopped and fails.
run_timed() {
    local log=$1 end last
    shift
    rm -f "$log"
    set +e
    timeout 60 "$@" >> "$E2E_ROOT/installer.log" 2>&1
    EXIT_CODE=$?
    set -e
    end=$(date +%s%N)
    [ "$EXIT_CODE" != 124 ] || fail "$* did not end within 60 s"
    [ -s "$log" ] || fail "$* wrote no log"
    last=$(stat -c %.9Y "$log")
    QUIT_MS=$(((end - ${last/./}) / 1000000))
}
