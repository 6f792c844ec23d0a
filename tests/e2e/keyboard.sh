#!/usr/bin/env bash
# A whole installation and uninstallation with the keyboard alone: no click reaches the
# installer. The window gets the input focus as a window manager would give it.
# Arguments: the installer.
source "$(dirname "$0")/lib.sh"
exe=$1
C=$MARQUILL_SYSTEM_ROOT
mkdir -p "$C/Program Files/Common Files/Avid/Audio/Plug-Ins"

vst32="$C/Program Files (x86)/VSTPlugins/Orvessa/Corvane.dll"
vst64="$C/Program Files/VSTPlugins/Orvessa/Corvane.dll"
vst3_32="$C/Program Files (x86)/Common Files/VST3/Orvessa/Corvane.vst3"
vst3_64="$C/Program Files/Common Files/VST3/Orvessa/Corvane.vst3"
aax="$C/Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin"

keys() { # keys KEY...: one after another, as a person types them
    local key
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}

start_with_focus() {
    start_installer "$exe"
    window=$(wait_window "$MAIN_WINDOW")
    sleep 0.5
    xdotool windowfocus --sync "$window"
    sleep 0.3
}

answer() { # answer TITLE KEY
    local box
    box=$(wait_window "$1")
    sleep 0.3
    press_in "$box" "$2"
}

# Escape on the licence is "Cancel": the program ends, nothing is written.
start_with_focus
keys Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "Escape on the licence ended with $EXIT_CODE"
[ ! -e "$C/Program Files/VSTPlugins" ] || fail "something was installed after Escape"

# Installation. "I Agree" has the focus at the start; Tab goes round the licence, "Cancel" and back
# to "I Agree", which Space presses. The pages start at the first page's switch (VST 32bit); three
# steps on (its folder box and browse button) is the VST 64bit switch, which Space switches off.
# Return is the default button, "Install Now!", and then the boxes' own default.
start_with_focus
keys Tab Tab Tab space
sleep 5
keys Tab Tab Tab space Return
answer "Please confirm the installation settings:" Return
answer "Installation has finished!" Return
wait_exit 60
[ "$EXIT_CODE" = 0 ] || fail "the installation ended with $EXIT_CODE"
for file in "$vst32" "$vst3_32" "$vst3_64" "$aax/Contents/x64/Corvane.aaxplugin"; do
    [ -e "$file" ] || fail "$file was not installed"
done
[ ! -e "$vst64" ] || fail "the switched-off VST 64bit page was installed"

# Uninstallation. Return accepts the licence; from the first switch, Shift+Tab goes back round to
# "Install Now!", "Cancel" and "Uninstall", which Space presses.
start_with_focus
keys Return
sleep 5
keys shift+Tab shift+Tab shift+Tab space
answer "Uninstalling: " Return
answer "Uninstallation has finished!" Return
wait_exit 60
[ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE"
for file in "$vst32" "$vst3_32" "$vst3_64" "$aax"; do
    [ ! -e "$file" ] || fail "$file is still there"
done

# Escape on the pages is "Cancel" too.
start_with_focus
keys Return
sleep 5
keys Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "Escape on the pages ended with $EXIT_CODE"
echo "keyboard: passed"
