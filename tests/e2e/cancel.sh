#!/usr/bin/env bash
# "Cancel" pressed during an installation over earlier copies: the run stops within a moment and is
# undone as a whole, so every item keeps its old bytes; "Installation canceled!" is shown, exit code 0.
# Arguments: the installer, and how the stop is asked for: "click" (the default) on "Cancel", or
# the name of a signal (INT, as Ctrl+C in a terminal sends; TERM) sent to the process instead.
source "$(dirname "$0")/lib.sh"
exe=$1
how=${2:-click}
C=$MARQUILL_SYSTEM_ROOT
avid="$C/Program Files/Common Files/Avid/Audio/Plug-Ins"

# Earlier copies of every item, in the order the pages install them; every one must survive.
earlier=(
    "$C/Program Files (x86)/VSTPlugins/Orvessa/Corvane.dll"
    "$C/Program Files/VSTPlugins/Orvessa/Corvane.dll"
    "$C/Program Files (x86)/Common Files/VST3/Orvessa/Corvane.vst3"
    "$C/Program Files/Common Files/VST3/Orvessa/Corvane.vst3"
    "$avid/Orvessa/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin"
)
for file in "${earlier[@]}"; do
    mkdir -p "$(dirname "$file")"
    echo old > "$file"
done

start_installer "$exe"
window=$(wait_window "$MAIN_WINDOW")
sleep 0.5
click_in "$window" 597 550   # "I Agree"
sleep 5
click_in "$window" 597 550   # "Install Now!"
confirm=$(wait_window "Please confirm the installation settings:")
press_in "$confirm" Return

# "Cancel" in the main window (or the signal), again and again, until the run has stopped.
canceled=
for _ in $(seq 300); do
    if [ "$how" = click ]; then
        click_in "$window" 200 550 2>/dev/null || true
    else
        kill -s "$how" "$INSTALLER_PID" 2>/dev/null || true
    fi
    canceled=$(xdotool search --onlyvisible --name "^Installation canceled!\$" 2>/dev/null | tail -n 1 || true)
    [ -n "$canceled" ] && break
    xdotool search --onlyvisible --name "^Installation has finished!\$" >/dev/null 2>&1 &&
        fail "the installation ran to its end although it was asked to stop ($how)"
    kill -0 "$INSTALLER_PID" 2>/dev/null || fail "the installer ended without a box"
    sleep 0.02
done
[ -n "$canceled" ] || fail "no window 'Installation canceled!' appeared"
press_in "$canceled" Return
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "the cancelled installation ended with $EXIT_CODE"

for file in "${earlier[@]}"; do
    [ "$(cat "$file")" = old ] || fail "$file was replaced after Cancel"
done
echo "cancel ($how): passed"
