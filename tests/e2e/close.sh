#!/usr/bin/env bash
# The window's close button ends the program with 0, before "I Agree" and during the preparation.
# Arguments: the sample installer, and the tool that closes a window.
source "$(dirname "$0")/lib.sh"
sample=$1
close_window=$2

# The atoms of a close request exist only once someone makes them, and only while a client of
# the server holds on: without them the installer would ignore the close.
"$close_window" &
ATOM_HOLDER=$!
trap 'kill $ATOM_HOLDER 2>/dev/null; chmod -R u+rwX "$E2E_ROOT" 2>/dev/null; rm -rf "$E2E_ROOT"' EXIT
sleep 0.2

# The window's close button before "I Agree" ends the program with 0.
start_installer "$sample"
window=$(wait_window "$MAIN_WINDOW")
sleep 0.5
"$close_window" "$window"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "closing before I Agree ended with $EXIT_CODE"

# And during the preparation: every lookup of both bitnesses walks one large tree (through
# links), and the window is closed during the first page's first search, with a dozen walks
# still to come; the program ends once that step is over.
pf="$MARQUILL_SYSTEM_ROOT/Program Files"
python3 - "$pf/VSTPlugins/Big" <<'PY'
import os, sys
for d in range(100):
    folder = os.path.join(sys.argv[1], "d%03d" % d)
    os.makedirs(folder)
    for f in range(1000):
        os.close(os.open(os.path.join(folder, "f%04d.bin" % f), os.O_CREAT | os.O_WRONLY))
PY
big="$pf/VSTPlugins"
mkdir -p "$pf/Steinberg" "$pf/Common Files/Steinberg" "$pf/Common Files/Avid/Audio"
x86="$MARQUILL_SYSTEM_ROOT/Program Files (x86)"
mkdir -p "$x86/Steinberg" "$x86/Common Files/Steinberg"
ln -s "$big" "$x86/VSTPlugins"
ln -s "$big" "$x86/Steinberg/VSTPlugins"
ln -s "$big" "$x86/Common Files/Steinberg/VST2"
ln -s "$big" "$x86/Common Files/VST3"
ln -s "$big" "$pf/Steinberg/VSTPlugins"
ln -s "$big" "$pf/Common Files/Steinberg/VST2"
ln -s "$big" "$pf/Common Files/VST3"
ln -s "$big" "$pf/Common Files/Avid/Audio/Plug-Ins"
start_installer "$sample"
window=$(wait_window "$MAIN_WINDOW")
sleep 0.5
click_in "$window" 597 550   # "I Agree"
searching=
for _ in $(seq 300); do
    searching=$(xdotool search --onlyvisible --name "^Search for previously installed Corvane.dll" 2>/dev/null | tail -n 1 || true)
    [ -n "$searching" ] && break
    kill -0 "$INSTALLER_PID" 2>/dev/null || fail "the installer ended before its preparation"
    sleep 0.02
done
[ -n "$searching" ] || fail "no search was seen under way"
"$close_window" "$window"
wait_exit 150   # the step under way walks the large tree several times, slowly on a busy machine
[ "$EXIT_CODE" = 0 ] || fail "closing during the preparation ended with $EXIT_CODE"
echo "close: passed"
