#!/usr/bin/env bash
# Presses "I Agree" in a fresh emulated system and saves a screenshot of the prepared pages.
# Arguments: the installer, the PNG to write. Needs DISPLAY.
source "$(dirname "$0")/lib.sh"
exe=$1
out=$2

# An Avid folder, so that the AAX page stays switched on.
mkdir -p "$MARQUILL_SYSTEM_ROOT/Program Files/Common Files/Avid/Audio/Plug-Ins"
start_installer "$exe"
window=$(wait_window "$MAIN_WINDOW")
sleep 0.5
click_in "$window" 597 550
sleep 4
import -window root "$out"
kill "$INSTALLER_PID"
