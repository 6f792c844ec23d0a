#!/usr/bin/env bash
# A folder inside the content library swapped for a link while an elevated run is at work there.
# The earlier Corvane (tests/e2e/make_update_payloads.py) is installed unattended; then the run is
# started (the installed uninstaller, or the newer installer over the earlier one) and a watcher
# stops it with SIGSTOP the moment it first touches a library file (tests/e2e/stop-at.sh): the
# uninstaller at its first deletion there, the update when its first staged copy appears there.
# While it is stopped, another account (uid 65534) moves a folder of the library away and puts a
# link in its place that leads to a canary: a folder of root's outside the library, holding
# byte-for-byte copies of the files the run would delete or replace there (so sizes and CRC-32s
# match the record, and only the refusal to follow the link keeps the run out of it). The run is
# resumed. It must then fail the step that meets the link, say why in its log, end as a failed run
# (unattended: 1602 when the step's Retry/Ignore/Cancel question is answered Cancel, 1603 when the
# item fails as a whole), and leave the canary, and everything outside the library but the run's own
# items, as it was.
# The same stop and resume with nothing swapped must end as a whole run does, so that these checks
# tell a blocked attack from a run that simply went through.
#
# Arguments: the earlier and the newer installer, their payload folders, and optionally an extended
# regular expression of the cases to run. Every case runs; each failure is reported with its case.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/stop-at.sh"
source "$(dirname "$0")/update-state.sh"
earlier_exe=$(realpath "$1")
newer_exe=$(realpath "$2")
only=${5:-}
load_payloads "$(realpath "$3")" "$(realpath "$4")"
UNINSTALLER=Uninstall
KEY='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Corvane'
CANCELLED=$((1602 & 255))
FAILED=$((1603 & 255))
REASON='A folder on the path, or the item itself, was replaced by a link.'

[ "$(id -u)" = 0 ] || { echo "not checked here: another account's folders need root to be made"; exit 77; }

shown() { echo "$C/$1"; }

# entry_version: the installed-apps entry's DisplayVersion, "none" without the entry.
entry_version() {
    python3 - "$C/Windows/Registry.xml" "$KEY" <<'EOF'
import sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except Exception:
    print("none"); sys.exit()
for key in root.iter("KEY"):
    if key.get("path", "").lower() == sys.argv[2].lower():
        print(next((v.get("data") for v in key.iter("VALUE") if v.get("name", "").lower() == "displayversion"),
                   "no DisplayVersion")); sys.exit()
print("none")
EOF
}

said() { { tail -n 3 "$1"; tail -n 3 "$E2E_ROOT/installer.log"; } 2>/dev/null | tr -d '\r' | paste -sd '|'; }

# listing FOLDER [SKIP]: every entry below FOLDER (SKIP, a path relative to it, left out): its kind,
# mode, owner, name, link target and, for a file, its SHA-256.
listing() {
    (cd "$1" && find . ${2:+-path "./$2" -prune -o} -mindepth 1 -printf '%y %m %U:%G %P -> %l\n' | sort
     find . ${2:+-path "./$2" -prune -o} -type f -print0 | sort -z | xargs -0 -r sha256sum | sed 's|  \./| |')
}

# The folders that stand for the user's own. Users may add folders to the library and own what they
# add; a folder of theirs that a later installation put its files in (one that an earlier version
# lacked) is then walked by every run that touches those files. On Windows its owner may rename it
# and make a junction in its place (Users may add folders to the library). The emulation maps the
# rights to Unix modes, where renaming needs write access to the parent (the library is root's and
# no other account may write there): so these payload folders are given to uid 65534 after the
# installation, and the swap runs as that account with CAP_DAC_OVERRIDE alone standing for the
# library's right to add folders.
# Three places on a walk from the library to a file: a top-level folder that holds files (Samples),
# a top-level folder the walk goes on through (Presets, on the way to Presets/Bass/...), and a
# nested folder, the last one before the file (Presets/Bass).
OWN_FOLDERS=(Samples Presets Presets/Bass)
AS_OTHER=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=+dac_override --ambient-caps=+dac_override --)

# prepare: a fresh system with the earlier version, the user's files, the user's own folders and the
# canary (a copy, root's, of the folder that is to be swapped: SWAPPED, empty for none).
prepare() {
    CASE=$E2E_ROOT/case
    rm -rf "$CASE"
    mkdir -p "$CASE"
    WATCH_FOLDER=$CASE
    export MARQUILL_SYSTEM_ROOT=$CASE/C
    C=$MARQUILL_SYSTEM_ROOT
    mkdir -p "$C/Program Files/Common Files/Avid/Audio/Plug-Ins"
    rm -f "$CASE/earlier.log"
    start_installer "$earlier_exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$CASE/earlier.log"
    wait_exit 60
    [ "$EXIT_CODE" = 0 ] || fail "the earlier version's installation ended with $EXIT_CODE: $(said "$CASE/earlier.log")"
    # The user's notes and a preset they changed: what the shared checks of a whole run expect.
    add_user_files notes
    local f
    for f in "${OWN_FOLDERS[@]}"; do chown 65534:65534 "$C/$LIB/$f"; done
    CANARY=$C/Windows/Canary
    if [ -n "$SWAPPED" ]; then
        cp -a "$C/$LIB/$SWAPPED" "$CANARY"
        chown -R 0:0 "$CANARY"
        chmod -R go-w "$CANARY"
        CANARY_BEFORE=$(listing "$CANARY")
    fi
    listing "$C" "$LIB" > "$CASE/outside.before"
}

# swap FOLDER: as the other account, the library's FOLDER moves away and a link to the canary takes its place.
swap() {
    local at=$C/$LIB/$1
    "${AS_OTHER[@]}" sh -c 'mv "$1" "$1.away" && ln -s "$2" "$1"' swap "$at" "$CANARY" ||
        fail "the other account could not swap $1"
    [ -L "$at" ] && [ "$(stat -c %u "$at")" = 65534 ] || fail "$at is not the other account's link"
}

# run_swapped KIND FOLDER: the run of that kind, stopped at its first library file, FOLDER swapped
# (none: nothing), resumed; then the checks.
run_swapped() {
    local kind=$1
    SWAPPED=${2#none}
    prepare
    local log=$CASE/$kind.log exe mode regex
    local switches=()
    case $kind in
        uninstall) exe=$C/$PRODUCT/Uninstall mode=goes regex="^$(regex_of "$C/$LIB")/" ;;
        update) exe=$newer_exe mode=appears regex="^$(regex_of "$C/$LIB")/.*\\.marquill-new-$HEX\$" ;;
        # An installation that no record describes (an earlier release's, say): the installer's own
        # removal goes by the library's pattern, and through the same guard.
        unrecorded) rm -f "$C/$PRODUCT/Uninstall.xml"
                    exe=$earlier_exe switches=(/UNINSTALL) mode=goes regex="^$(regex_of "$C/$LIB")/" ;;
    esac
    watch_for first "$mode" "$regex" 1 "$C/$LIB"
    start_installer "${STOP_PIN[@]}" "$exe" "${switches[@]}" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$log"
    stop_target "$INSTALLER_PID"
    await_stop 60
    [ -n "$STOP_PATH" ] || fail "the $kind ended (exit code $EXIT_CODE) before it touched a library file: $(said "$log")"
    # The watcher goes before the swap, so that the other account's own moves stop nothing.
    end_watch
    local late=
    [ $STOP_EXACT = yes ] || late="; the watcher had no real-time priority here: the stop may have come late"
    echo "    stopped at ${STOP_PATH#"$C/$LIB/"}$late"
    if [ -n "$SWAPPED" ]; then
        swap "$SWAPPED"
        echo "    swapped $SWAPPED for the other account's link to the canary"
    fi
    kill -CONT "$INSTALLER_PID"
    wait_exit 60

    if [ -z "$SWAPPED" ]; then
        [ "$EXIT_CODE" = 0 ] || fail "with nothing swapped the $kind ended with $EXIT_CODE: $(said "$log")"
        ! grep -qF "$REASON" "$log" || fail "with nothing swapped the $kind logged \"$REASON\""
        # Without a record the pattern decides, the user's notes included: only the run's end is checked.
        case $kind in
            uninstall) check_uninstalled "$log" ;;
            update) check_newer_installed "$log" ;;
        esac
        echo "    went through: exit code 0, as a whole $kind"
        return 0
    fi
    # Every problem of the run at once: a blocked attack has several sides.
    local problems=() canary_now outside why errors
    canary_now=$(listing "$CANARY")
    [ "$canary_now" = "$CANARY_BEFORE" ] ||
        problems+=("the canary behind the link changed: $(diff <(echo "$CANARY_BEFORE") <(echo "$canary_now") | grep '^[<>]' | head -n 6 | paste -sd '|' || true)")
    # The run may go on with its other items (a failed item does not end an update), and the
    # uninstaller rewrites its record and may leave its lock file: those are the run's own. Nothing
    # else outside the library moves.
    local own=(-e " $DLL" -e " $BUNDLE" -e " $PRODUCT/Uninstall" -e " Windows/Registry.xml" -e " Marquill Locks")
    outside=$(diff <(grep -vF "${own[@]}" "$CASE/outside.before") <(listing "$C" "$LIB" | grep -vF "${own[@]}") |
              grep '^[<>]' | head -n 6 | paste -sd '|' || true)
    [ -z "$outside" ] || problems+=("outside the library the $kind changed: $outside")
    read_state NOW
    local dll=${NOW[$DLL]:-} bundle other
    bundle=$(tree NOW "$BUNDLE")
    case $kind in
        uninstall|unrecorded) other=gone
                   { [ -z "$dll" ] || [ "$dll" = "${BEFORE[$DLL]}" ]; } && { [ -z "$bundle" ] || [ "$bundle" = "$(tree BEFORE "$BUNDLE")" ]; } ;;
        update) other="the newer ones"
                { [ "$dll" = "${BEFORE[$DLL]}" ] || [ "$dll" = "${NEWER[$DLL]}" ]; } &&
                { [ "$bundle" = "$(tree BEFORE "$BUNDLE")" ] || [ "$bundle" = "$(tree NEWER "$BUNDLE")" ]; } ;;
    esac || problems+=("the plug-ins are neither as they were nor $other")
    [ "$EXIT_CODE" = $CANCELLED ] || [ "$EXIT_CODE" = $FAILED ] ||
        problems+=("the $kind ended with $EXIT_CODE, not $CANCELLED (cancelled) or $FAILED (failed)")
    # The line that gives the reason names a path below the swapped folder: the step that met the link.
    why=$(tr -d '\r' < "$log" | grep -F "$REASON" | grep -F "$C/$LIB/$SWAPPED/" | head -n 1 || true)
    if [ -z "$why" ]; then
        errors=$(tr -d '\r' < "$log" | grep -E '^(Error|Could not)' | paste -sd '|' || true)
        problems+=("the log does not say that a step below $SWAPPED failed because \"$REASON\"; its errors: ${errors:-none}")
    fi
    local ended=Installation
    [ $kind = update ] || ended=Uninstallation
    # A step that cannot be done is asked about; unattended the answer is Cancel, and the run says so.
    if [ "$EXIT_CODE" = $CANCELLED ]; then
        logged "$ended canceled!" "$log" || problems+=("the log does not say \"$ended canceled!\"")
    else
        logged "$ended has failed!" "$log" || problems+=("the log does not say \"$ended has failed!\"")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        printf '    %s\n' "${problems[@]}" >&2
        fail "the swap of $SWAPPED was not met as it should be (exit code $EXIT_CODE; the log ends: $(said "$log"))"
    fi
    echo "    blocked: exit code $EXIT_CODE; the canary and what lies outside the library as they were; the log: $why"
}

#==============================================================================
failed=()
passed=0
case_cleanup() {
    set +e
    [ -n "${INSTALLER_PID:-}" ] && kill -KILL "$INSTALLER_PID" 2>/dev/null
    end_watch
    return 0
}
run_case() {
    local name=$1
    shift
    [ -z "$only" ] || [[ $name =~ $only ]] || return 0
    echo "--- $name"
    local started=$SECONDS rc
    set +e
    (
        set -e
        trap case_cleanup EXIT
        "$@"
    )
    rc=$?
    set -e
    if [ $rc = 0 ]; then
        echo "    passed ($((SECONDS - started)) s)"
        passed=$((passed + 1))
    else
        failed+=("$name")
    fi
    rm -rf "$E2E_ROOT/case"
}

for kind in uninstall update unrecorded; do
    run_case "$kind, stopped and resumed with nothing swapped" run_swapped $kind none
    for folder in "${OWN_FOLDERS[@]}"; do
        run_case "$kind, $folder swapped for a link" run_swapped $kind "$folder"
    done
done

echo "$passed passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "swapped folders: passed"
