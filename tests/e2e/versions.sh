#!/usr/bin/env bash
# The version policy between real installers, unattended: the earlier Corvane over the newer one
# ends with 1638 (the shell sees its low byte) and a log line, touching nothing; /ALLOWDOWNGRADE
# installs it; the same version again is a repair, and the newer one after it an upgrade.
# Arguments: the earlier and the newer installer, their payload folders.
source "$(dirname "$0")/lib.sh"
earlier_exe=$1
newer_exe=$2
earlier_dll="$3/VST 64bit/Corvane.dll"
newer_dll="$4/VST 64bit/Corvane.dll"
C=$MARQUILL_SYSTEM_ROOT
dll="$C/Program Files/VSTPlugins/Orvessa/Corvane.dll"
refused=$((1638 & 255))
earlier_version=$(cat "$3/metaData/version.txt")
newer_version=$(cat "$4/metaData/version.txt")

# quiet LOG EXE [SWITCHES...]: an unattended run to its end; CODE is its exit code.
quiet() {
    local log=$1 exe=$2
    shift 2
    set +e
    timeout 120 "$exe" /VERYSILENT /SUPPRESSMSGBOXES "$@" "/LOG=$E2E_ROOT/$log" > "$E2E_ROOT/output.log" 2>&1
    CODE=$?
    set -e
}

# state: every file below the system root with its checksum (the logs lie outside it).
state() {
    (cd "$C" && find . -path ./"Marquill Locks" -prune -o -type f -print0 | sort -z | xargs -0 md5sum)
}

listed_version() {
    grep -o 'name="DisplayVersion" type="REG_SZ" data="[^"]*"' "$C/Windows/Registry.xml" | sed 's/.*data="//; s/"$//'
}

quiet newer.log "$newer_exe"
[ "$CODE" = 0 ] || fail "the newer version's installation ended with $CODE"
cmp -s "$dll" "$newer_dll" || fail "the newer version's DLL is not in place"
before=$(state)

quiet refused.log "$earlier_exe"
[ "$CODE" = "$refused" ] || fail "the earlier version over the newer one ended with $CODE, not $refused"
grep -qF "Installation refused: Corvane $newer_version is newer than this installer's $earlier_version; /ALLOWDOWNGRADE replaces it" \
    "$E2E_ROOT/refused.log" || fail "the refusal's log line is missing: $(tail -n 3 "$E2E_ROOT/refused.log")"
[ "$(state)" = "$before" ] || fail "the refused run changed the machine"
[ "$(listed_version)" = "$newer_version" ] || fail "the entry says $(listed_version) after the refusal"

quiet allowed.log "$earlier_exe" /ALLOWDOWNGRADE
[ "$CODE" = 0 ] || fail "the earlier version with /ALLOWDOWNGRADE ended with $CODE"
cmp -s "$dll" "$earlier_dll" || fail "/ALLOWDOWNGRADE left the newer DLL in place"
[ "$(listed_version)" = "$earlier_version" ] || fail "the entry says $(listed_version) after the downgrade"

echo damaged > "$dll"
quiet repair.log "$earlier_exe"
[ "$CODE" = 0 ] || fail "the same version again ended with $CODE"
cmp -s "$dll" "$earlier_dll" || fail "the repair did not put the DLL back"
grep -qF "Installed Version: $earlier_version (from the record); $earlier_version is the same version, installed again as a repair" \
    "$E2E_ROOT/repair.log" || fail "the repair's log line is missing"

quiet upgrade.log "$newer_exe"
[ "$CODE" = 0 ] || fail "the upgrade ended with $CODE"
cmp -s "$dll" "$newer_dll" || fail "the upgrade left the earlier DLL in place"
[ "$(listed_version)" = "$newer_version" ] || fail "the entry says $(listed_version) after the upgrade"
echo "versions: refused with $refused, allowed, repaired, upgraded"
