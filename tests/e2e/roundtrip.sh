#!/usr/bin/env bash
# Installs the sample product into a fresh emulated system through the real executable,
# checks every file against the payload, then starts again and uninstalls.
# Arguments: the installer, its payload archive.
source "$(dirname "$0")/lib.sh"
exe=$1
archive=$2
C=$MARQUILL_SYSTEM_ROOT
avid="$C/Program Files/Common Files/Avid/Audio/Plug-Ins"
mkdir -p "$avid"

# Where each payload item lands on a 64-bit system.
declare -A items=(
    ["VST 64bit/Corvane.dll"]="$C/Program Files/VSTPlugins/Orvessa/Corvane.dll"
    ["VST 32bit/Corvane.dll"]="$C/Program Files (x86)/VSTPlugins/Orvessa/Corvane.dll"
    ["VST3 64bit/Corvane.vst3"]="$C/Program Files/Common Files/VST3/Orvessa/Corvane.vst3"
    ["VST3 32bit/Corvane.vst3"]="$C/Program Files (x86)/Common Files/VST3/Orvessa/Corvane.vst3"
)

# The licence's "I Agree" and the main "Install Now!" share a place; "Uninstall" is top right.
agree_and_wait() {
    window=$(wait_window "$MAIN_WINDOW")
    sleep 0.5
    click_in "$window" 597 550
    sleep 5
}

answer() { # answer TITLE KEY
    local box
    box=$(wait_window "$1")
    press_in "$box" "$2"
}

start_installer "$exe"
agree_and_wait
click_in "$window" 597 550
answer "Please confirm the installation settings:" Return
answer "Installation has finished!" Return
wait_exit 60
[ "$EXIT_CODE" = 0 ] || fail "installation ended with $EXIT_CODE"

payload="$E2E_ROOT/payload"
mkdir -p "$payload"
python3 "$(dirname "$0")/../tools/extract_payload.py" "$archive" "$payload"
for entry in "${!items[@]}"; do
    cmp -s "$payload/$entry" "${items[$entry]}" || fail "${items[$entry]} differs from $entry"
done
bundle="$avid/Orvessa/Corvane.aaxplugin"
diff -r "$payload/AAX/Corvane.aaxplugin" "$bundle" >/dev/null || fail "the AAX bundle differs from the payload"
[ $(( 0$(stat -c %a "$bundle") & 0200 )) = 0 ] || fail "the bundle is not marked read-only"

grep -q 'Uninstall\\Orvessa Corvane"' "$C/Windows/Registry.xml" || fail "no installed-apps entry in the registry"
[ -x "$C/ProgramData/Orvessa/Corvane/Uninstall" ] || fail "no uninstaller in the product's folder"

settings="$C/Users/$(id -un)/AppData/Roaming/Orvessa/Marquill/Marquill.settings"
for suffix in VST_32 VST_64 VST3_32 VST3_64 AAX_64; do
    grep -q "name=\"InstallLocation_Corvane_$suffix\"" "$settings" || fail "no product key for $suffix"
    grep -q "name=\"InstallLocation_$suffix\"" "$settings" || fail "no shared key for $suffix"
done

# Again: the earlier items are found, so "Uninstall" is enabled; it removes the items, and the
# folders the installation made once they are empty.
start_installer "$exe"
agree_and_wait
click_in "$window" 745 90
answer "Uninstalling: " Return
answer "Uninstallation has finished!" Return
wait_exit 60
[ "$EXIT_CODE" = 0 ] || fail "uninstallation ended with $EXIT_CODE"

for entry in "${!items[@]}"; do
    [ ! -e "${items[$entry]}" ] || fail "${items[$entry]} is still there"
    [ ! -d "$(dirname "${items[$entry]}")" ] || fail "the install folder of $entry, made by the installation, is still there"
done
[ ! -e "$bundle" ] || fail "the bundle is still there"
[ -f "$settings" ] || fail "the settings are gone"
# The installed-apps entry, the record and the uninstaller went with the last item.
! grep -q '<KEY' "$C/Windows/Registry.xml" || fail "the installed-apps entry is still in the registry"
left=$(find "$C" -type f | grep -v -e "/Marquill.settings$" -e "/Windows/Registry.xml$" || true)
[ -z "$left" ] || fail "files left behind: $left"
echo "roundtrip: passed"
