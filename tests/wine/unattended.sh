#!/usr/bin/env bash
# Unattended use of the real Windows executables under Wine, in one fresh 64-bit prefix: an older
# version (a VST 3 and a content library) installed and updated with /VERYSILENT /SUPPRESSMSGBOXES (every item byte for byte, the
# installed-apps entry read back with `reg query`, DisplayVersion rewritten), the QuietUninstallString
# run from the registry (every item, the record, the entry and the uninstaller gone, a user's file in
# the library kept), a silent run onto a full volume (112, nothing written) and an unknown switch
# (1639); a silent installation and the quiet uninstallation beside an open installer (1618). The
# update's and the uninstallation's /LOG files say that Wine leaves junctions made without
# administrator rights alone.
# Arguments: the Windows build folder, the payload archive.
source "$(dirname "$0")/lib.sh"
build=$1
archive=$2
started=$(date +%s)
payload=$E2E_ROOT/payload
mkdir -p "$payload"
python3 "$(dirname "$0")/../tools/extract_payload.py" "$archive" "$payload"
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Corvane'

same() { cmp -s "$payload/$1" "$2" || fail "$2 is not the payload's $1"; }

# junctions_line LOG WHO: the log's system report must say that junctions made without administrator
# rights are not refused, and why: Wine 8 takes the redirection trust policy and reports it off. The
# report may call them refused only where the system reports the policy on.
junctions_line() {
    local line
    line=$(tr -d '\r' < "$1" | grep '^Junctions made without administrator rights:' || true)
    echo "$2's log: $line"
    [ "$line" = "Junctions made without administrator rights:not refused (the system took the redirection trust policy but reports it off)" ] \
        || fail "$2's log does not say that Wine leaves junctions made without administrator rights alone: '$line'"
}

# value NAME: the entry's value as `reg query` shows it (64-bit view), or nothing.
value() {
    wine reg query "$key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

new_prefix win64
C=$WINEPREFIX/drive_c
pf64="$C/Program Files" pf32="$C/Program Files (x86)"
mkdir -p "$pf64/Common Files/Avid/Audio/Plug-Ins"
cp "$build/Marquill.exe" "$build/Marquill_Older.exe" "$C/"

# 1. The older version, then the update over it.
s=$(date +%s)
run_exe 'C:\Marquill_Older.exe /VERYSILENT /SUPPRESSMSGBOXES'
[ "$EXIT_CODE" = 0 ] || fail "the older version's silent installation ended with $EXIT_CODE"
[ "$(value DisplayVersion)" = 1.0.0 ] || fail "the older version's entry says DisplayVersion '$(value DisplayVersion)'"
run_exe 'C:\Marquill.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG="C:\setup log.txt"'
[ "$EXIT_CODE" = 0 ] || fail "the silent update ended with $EXIT_CODE"
echo "two silent installations: $(($(date +%s) - s)) s"
grep -q "accepted on the maker's behalf" "$C/setup log.txt" || fail "the log does not say the licence was accepted"
junctions_line "$C/setup log.txt" "the installer"
same "VST 64bit/Corvane.dll" "$pf64/VSTPlugins/Orvessa/Corvane.dll"
same "VST 32bit/Corvane.dll" "$pf32/VSTPlugins/Orvessa/Corvane.dll"
same "VST3 64bit/Corvane.vst3" "$pf64/Common Files/VST3/Orvessa/Corvane.vst3"
same "VST3 32bit/Corvane.vst3" "$pf32/Common Files/VST3/Orvessa/Corvane.vst3"
bundle="$pf64/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin"
diff -r "$payload/AAX/Corvane.aaxplugin" "$bundle" >/dev/null || fail "the AAX bundle differs from the payload"

folder='C:\ProgramData\Orvessa\Corvane'
version=$(tr -d '\r\n' < "$payload/metaData/version.txt")
check() { [ "$(value "$1")" = "$2" ] || fail "the entry's $1 is '$(value "$1")', not '$2'"; }
check DisplayName Corvane
check DisplayVersion "$version"
check Publisher Orvessa
check InstallLocation "$folder"
check UninstallString "\"$folder\\Uninstall.exe\""
check QuietUninstallString "\"$folder\\Uninstall.exe\" /VERYSILENT /SUPPRESSMSGBOXES"
check NoModify 0x1
check NoRepair 0x1
[[ $(value InstallDate) =~ ^20[0-9]{6}$ ]] || fail "the entry's InstallDate is '$(value InstallDate)'"
[[ $(value EstimatedSize) =~ ^0x[0-9a-f]+$ ]] || fail "the entry's EstimatedSize is '$(value EstimatedSize)'"
wine reg query 'HKLM\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Corvane' /reg:64 >/dev/null 2>&1 \
    && fail "the entry was written to the 32-bit view"
uninstaller="$C/ProgramData/Orvessa/Corvane/Uninstall.exe"
[ -f "$uninstaller" ] && [ -f "$C/ProgramData/Orvessa/Corvane/Uninstall.xml" ] || fail "no uninstaller with its record"
[ "$(stat -c %s "$uninstaller")" -lt "$(stat -c %s "$build/Marquill.exe")" ] || fail "the uninstaller is as large as the installer"

# 1b. One run at a time: an installer with its window open holds the product's mutex, so a second
# silent installation and the quiet uninstallation end with 1618 and touch nothing. Killed, it
# keeps nobody out: the uninstallation below follows at once.
start_wine_window 'C:\Marquill.exe'
holder=$INSTALLER_PID
s=$(date +%s)
run_exe 'C:\Marquill.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG="C:\second.txt"'
[ "$EXIT_CODE" = 1618 ] || fail "a silent installation beside an open installer ended with $EXIT_CODE"
grep -q "Another installation is in progress" "$C/second.txt" || fail "the refused installation logged no reason"
run_exe "$(value QuietUninstallString)"
[ "$EXIT_CODE" = 1618 ] || fail "the QuietUninstallString beside an open installer ended with $EXIT_CODE"
[ -f "$uninstaller" ] && [ -f "$pf64/VSTPlugins/Orvessa/Corvane.dll" ] || fail "a refused run removed the product"
kill -KILL "$holder"
wait "$holder" 2>/dev/null || true
echo "two refused runs beside an open installer: $(($(date +%s) - s)) s"

# 2. The quiet uninstallation, as the installed-apps list or a package manager starts it. The
# older version's library is still the product's; a file of the user's own in it stays.
library="$C/ProgramData/Orvessa/Corvane/Library.Corvane"
[ -f "$library/Presets/Old.orv3" ] || fail "the older version's library is not installed"
chmod -R u+w "$library"
echo mine > "$library/Presets/mine.wav"
quiet=$(value QuietUninstallString)
s=$(date +%s)
run_exe "$quiet /LOG=\"C:\\uninstall log.txt\""
[ "$EXIT_CODE" = 0 ] || fail "the QuietUninstallString ended with $EXIT_CODE"
junctions_line "$C/uninstall log.txt" "the uninstaller"
echo "silent uninstallation: $(($(date +%s) - s)) s"
for f in "$pf64/VSTPlugins/Orvessa/Corvane.dll" "$pf32/VSTPlugins/Orvessa/Corvane.dll" \
         "$pf64/Common Files/VST3/Orvessa/Corvane.vst3" "$pf32/Common Files/VST3/Orvessa/Corvane.vst3" "$bundle" \
         "$C/ProgramData/Orvessa/Corvane/Uninstall.xml" "$uninstaller" "$library/Presets/Old.orv3"; do
    [ ! -e "$f" ] || fail "$f is still there after the uninstallation"
done
wine reg query "$key" /reg:64 >/dev/null 2>&1 && fail "the entry is still there after the uninstallation"
[ "$(cat "$library/Presets/mine.wav" 2>/dev/null)" = mine ] || fail "the user's file in the library is gone"

# 3. A full volume (a small drive E:), and 4. an unknown switch: their codes, and nothing written.
small=$E2E_ROOT/small
mkdir -p "$small"
if mount -t tmpfs -o size=64k tmpfs "$small" 2>/dev/null; then
    ln -sfn "$small" "$WINEPREFIX/dosdevices/e:"
    run_exe 'C:\Marquill.exe /VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=vst2_64 /DIR_VST2_64=E:\Plug-Ins'
    written=$(ls -A "$small")
    umount -l "$small" 2>/dev/null || true
    [ "$EXIT_CODE" = 112 ] || fail "the silent run onto a full volume ended with $EXIT_CODE"
    [ -z "$written" ] || fail "the silent run onto a full volume wrote to it: $written"
    wine reg query "$key" /reg:64 >/dev/null 2>&1 && fail "the run onto a full volume wrote the entry"
else
    echo "not checked here (no tmpfs can be mounted): the full volume"
fi
run_exe 'C:\Marquill.exe /VERYSILENT /NORESTART'
[ "$EXIT_CODE" = 1639 ] || fail "an unknown switch ended with $EXIT_CODE"
wineserver -k 2>/dev/null || true
echo "wine unattended: passed in $(($(date +%s) - started)) s"
