#!/usr/bin/env bash
# The version policy of the real Windows executables under Wine, unattended, in a fresh 64-bit
# prefix: the older sample (Marquill_Older.exe, 1.0.0) over the newer one (1.6.047) ends with 1638,
# read in full from inside Wine, with its log line and the newer version still installed and
# listed; with the record gone the installed-apps entry, read from Wine's registry, refuses it the
# same way; /ALLOWDOWNGRADE installs it.
# Arguments: the Windows build folder.
source "$(dirname "$0")/lib.sh"
build=$1
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Corvane'

listed_version() {
    wine reg query "$key" /v DisplayVersion /reg:64 2>/dev/null | tr -d '\r' | awk '$1 == "DisplayVersion" { print $3 }'
}

new_prefix win64
C=$WINEPREFIX/drive_c
cp "$build/Marquill.exe" "$build/Marquill_Older.exe" "$C/"
vst3="$C/Program Files/Common Files/VST3/Orvessa/Corvane.vst3"

run_exe 'C:\Marquill.exe /VERYSILENT /SUPPRESSMSGBOXES'
[ "$EXIT_CODE" = 0 ] || fail "the newer version's installation ended with $EXIT_CODE"
newer=$(md5sum < "$vst3")

refusal="Installation refused: Corvane 1.6.047 is newer than this installer's 1.0.0; /ALLOWDOWNGRADE replaces it"
for source in "the record" "the installed-apps entry"; do
    [ "$source" = "the record" ] || rm "$C/ProgramData/Orvessa/Corvane/Uninstall.xml"
    rm -f "$C/refused.txt"
    run_exe 'C:\Marquill_Older.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG=C:\refused.txt'
    [ "$EXIT_CODE" = 1638 ] || fail "the older version over the newer one ($source) ended with $EXIT_CODE, not 1638"
    tr -d '\r' < "$C/refused.txt" | grep -qF "Installed Version: 1.6.047 (from $source); 1.0.0 is an older version" \
        || fail "the log does not name $source: $(tr -d '\r' < "$C/refused.txt" | tail -n 3)"
    tr -d '\r' < "$C/refused.txt" | grep -qF "$refusal" || fail "the refusal's log line is missing ($source)"
    [ "$(md5sum < "$vst3")" = "$newer" ] || fail "the refused run ($source) replaced the VST 3"
    [ "$(listed_version)" = 1.6.047 ] || fail "the entry says '$(listed_version)' after the refusal ($source)"
    echo "refused with $EXIT_CODE, the installed version from $source"
done

run_exe 'C:\Marquill_Older.exe /VERYSILENT /SUPPRESSMSGBOXES /ALLOWDOWNGRADE'
[ "$EXIT_CODE" = 0 ] || fail "the older version with /ALLOWDOWNGRADE ended with $EXIT_CODE"
[ "$(md5sum < "$vst3")" != "$newer" ] || fail "/ALLOWDOWNGRADE left the newer VST 3 in place"
[ "$(listed_version)" = 1.0.0 ] || fail "the entry says '$(listed_version)' after the downgrade"
echo "/ALLOWDOWNGRADE installed 1.0.0"
