#!/usr/bin/env bash
# A real plug-in end to end: the Tessel installer that examples/Tessel builds (its 64-bit and 32-bit
# VST 3 bundles compiled with JUCE) installs them unattended in a fresh 64-bit Windows; the test
# hosts scan the folders hosts scan, load the plug-in of their width, process audio, move its
# parameter and carry its state to a second instance; after the quiet uninstallation neither host
# finds a plug-in. Arguments: the README example's work folder (its installer.txt names the installer),
# the 64-bit host, the 32-bit host.
source "$(dirname "$0")/lib.sh"
installer=$(cat "$1/installer.txt") || fail "the README example named no installer in $1"
host64=$2
host32=$3
started=$(date +%s)
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Tessel'
vst3_64='C:\Program Files\Common Files\VST3'
vst3_32='C:\Program Files (x86)\Common Files\VST3'

new_prefix win64
C=$WINEPREFIX/drive_c
cp "$installer" "$C/Tessel_Installer.exe"
cp "$host64" "$C/host64.exe"
cp "$host32" "$C/host32.exe"

# host WIDTH FOLDER: runs that host on a Windows folder; HOST_CODE is its exit code, HOST_OUT what
# it printed.
host() {
    local out=$E2E_ROOT/host.txt s=$SECONDS
    set +e
    timeout 600 wine "C:\\host$1.exe" "$2" > "$out" 2>&1
    HOST_CODE=$?
    set -e
    HOST_OUT=$(tr -d '\r' < "$out")
    echo "the $1-bit host on $2: exit code $HOST_CODE in $((SECONDS - s)) s"
    sed 's/^/    /' <<< "$HOST_OUT"
}

# The VST 3 class ID that sessions name Tessel by, made of its two fixed codes (Orvs, Tssl): the
# same in both widths and in every build.
class=ABCDEF019182FAEB4F7276735473736C

# loads WIDTH FOLDER: the host of that width finds Tessel there and passes every check.
loads() {
    host "$1" "$2"
    [ "$HOST_CODE" = 0 ] || fail "the $1-bit host failed on the installed plug-in (exit code $HOST_CODE)"
    grep -q "^plug-in: Tessel | maker: Orvessa | version: $version | class: $class | " <<< "$HOST_OUT" \
        || fail "the $1-bit host does not name Tessel by Orvessa, version $version, class $class"
}

# finds_none WIDTH FOLDER: the host of that width finds no plug-in of its width there.
finds_none() {
    host "$1" "$2"
    [ "$HOST_CODE" = 2 ] && grep -qF "no VST 3 plug-in found in $2" <<< "$HOST_OUT" \
        || fail "the $1-bit host did not report that it found no plug-in in $2 (exit code $HOST_CODE)"
}

# 1. The installation, as a package manager runs it.
payload=$E2E_ROOT/payload
mkdir -p "$payload"
python3 "$(dirname "$0")/../tools/extract_payload.py" "$(dirname "$installer")/Tessel_Installer_payload_payload/payload.zip" "$payload"
version=$(tr -d '\r\n' < "$payload/metaData/version.txt")
s=$SECONDS
run_exe 'C:\Tessel_Installer.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG="C:\setup log.txt"'
[ "$EXIT_CODE" = 0 ] || fail "the silent installation ended with $EXIT_CODE"
echo "silent installation: $((SECONDS - s)) s"
bundle64="$C/Program Files/Common Files/VST3/Orvessa/Tessel.vst3"
bundle32="$C/Program Files (x86)/Common Files/VST3/Orvessa/Tessel.vst3"
diff -r "$payload/VST3 64bit/Tessel.vst3" "$bundle64" >/dev/null || fail "the 64-bit bundle is not installed whole"
diff -r "$payload/VST3 32bit/Tessel.vst3" "$bundle32" >/dev/null || fail "the 32-bit bundle is not installed whole"

# 2. Each host loads the plug-in of its width from its own folder, and finds none of its width
# in the other one.
loads 64 "$vst3_64"
loads 32 "$vst3_32"
finds_none 64 "$vst3_32"
finds_none 32 "$vst3_64"

# 3. The quiet uninstallation, as the installed-apps list starts it: no host finds a plug-in.
quiet=$(wine reg query "$key" /v QuietUninstallString /reg:64 2>/dev/null | tr -d '\r' \
        | awk '$1 == "QuietUninstallString" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' || true)
[ -n "$quiet" ] || fail "the installation left no QuietUninstallString in $key"
run_exe "$quiet"
[ "$EXIT_CODE" = 0 ] || fail "the quiet uninstallation ($quiet) ended with $EXIT_CODE"
[ ! -e "$bundle64" ] && [ ! -e "$bundle32" ] || fail "the uninstallation left a bundle"
finds_none 64 "$vst3_64"
finds_none 32 "$vst3_32"
echo "real plug-in: passed in $(($(date +%s) - started)) s"
