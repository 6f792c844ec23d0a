#!/usr/bin/env bash
# Updates stopped at exact moments, then recovered. Two installers of one product (Corvane by
# Orvessa: a VST 2 DLL, an AAX bundle and a content library of a dozen files of a few MB; the
# payloads of tests/e2e/make_update_payloads.py) run unattended on emulated systems. The earlier
# version is installed, the user adds files of their own to the library and changes a factory
# preset, and the newer installer is started; a watcher stops it with SIGSTOP the moment a given file
# appears or goes (tests/e2e/stop-at.sh) and the test kills it with SIGKILL. Right after the kill,
# every item must be byte for byte the earlier or the newer copy, or recoverable (its earlier copy
# aside, whole). Then either (a) the newer installer runs again: every item is the newer one, the
# user's files are intact, nothing is left beside the items, the log says "Recovered: " for what was
# interrupted, and the record and the installed-apps entry name the newer version; or (b) the
# uninstaller that the earlier version installed runs: the product's files are gone, the user's files
# (their notes, the preset they changed) are kept, nothing is left beside them, the entry is gone.
# Also: an update that is not interrupted (which also tells how many library files and record
# writes a run makes), and a volume with too little room for the newer copies beside the earlier
# ones (refused with 112 before anything is touched).
#
# Arguments: the earlier and the newer installer, their payload folders, and optionally an extended
# regular expression of the cases to run. Every case runs; each failure is reported with its case.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/stop-at.sh"
source "$(dirname "$0")/update-state.sh"
earlier_exe=$(realpath "$1")
newer_exe=$(realpath "$2")
earlier_payload=$(realpath "$3")
newer_payload=$(realpath "$4")
only=${5:-}
load_payloads "$earlier_payload" "$newer_payload"
UNINSTALLER=Uninstall
KEY='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Corvane'

# shown PATH: the emulation writes full paths as the system does.
shown() { echo "$C/$1"; }

# entry_version: the installed-apps entry's DisplayVersion, "none" without the entry.
entry_version() {
    [ -e "$C/Windows/Registry.xml" ] || { echo none; return; }
    python3 - "$C/Windows/Registry.xml" "$KEY" <<'EOF'
import sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except Exception:
    print("unreadable"); sys.exit()
for key in root.iter("KEY"):
    if key.get("path", "").lower() == sys.argv[2].lower():
        for value in key.iter("VALUE"):
            if value.get("name", "").lower() == "displayversion":
                print(value.get("data")); sys.exit()
        print("no DisplayVersion"); sys.exit()
print("none")
EOF
}

#==============================================================================
# One case's system: the earlier version installed unattended, then the user's files.

# install_earlier: a fresh system with the earlier version.
install_earlier() {
    CASE=$E2E_ROOT/case
    rm -rf "$CASE"
    mkdir -p "$CASE"
    WATCH_FOLDER=$CASE
    export MARQUILL_SYSTEM_ROOT=$CASE/C
    C=$MARQUILL_SYSTEM_ROOT
    mkdir -p "$C/Program Files/Common Files/Avid/Audio/Plug-Ins"
    run "$earlier_exe" "$CASE/earlier.log"
    [ "$EXIT_CODE" = 0 ] || fail "the earlier version's installation ended with $EXIT_CODE: $(said "$CASE/earlier.log")"
    [ "$(entry_version)" = "$EARLIER_VERSION" ] || fail "the earlier version's entry names '$(entry_version)'"
}

# said LOG: the last lines of a run's log and of what it printed, for a failure's message.
said() { { tail -n 3 "$1"; tail -n 3 "$E2E_ROOT/installer.log"; } 2>/dev/null | tr -d '\r' | paste -sd '|'; }

# as_user [user]: with "user", the programs run as an ordinary user: as root, without the
# capabilities that override file permissions (the read-only attribute, a folder's write bit, binds
# them as it binds a user); the test's own steps keep them.
RUN_AS=()
as_user() {
    RUN_AS=()
    if [ "${1:-}" = user ] && [ "$(id -u)" = 0 ]; then
        RUN_AS=(setpriv --bounding-set -dac_override,-dac_read_search,-fowner --)
    fi
}

# run EXE LOG [SWITCHES...]: runs a program unattended and waits; EXIT_CODE its code (low byte).
run() {
    local exe=$1 log=$2
    shift 2
    rm -f "$log"
    start_installer "${RUN_AS[@]}" "$exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$log" "$@"
    wait_exit 180
}

uninstall() { run "$C/$PRODUCT/Uninstall" "$CASE/uninstall.log"; }

#==============================================================================
# The cases.

LIB_STAGED=0     # how many library copies an uninterrupted update stages
LIB_ASIDE=0      # how many earlier library files it moves aside

# An update that nobody interrupts, watched: it tells how many library copies a run stages and how
# many earlier library files it moves aside (for the kill points "the middle library file", "the
# last library file" and "the middle of the library's swap"), and its end state is the one every
# recovered run must reach. Then the uninstallation. [user]: all of it as an ordinary user.
case_uninterrupted() {
    as_user "${1:-}"
    install_earlier
    add_user_files notes
    watch_for all appears "\\.marquill-(new|old)-$HEX\$" 1000000 "$C/Program Files" "$C/ProgramData"
    start_installer "${RUN_AS[@]}" "$newer_exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$CASE/update.log"
    stop_target "$INSTALLER_PID"
    wait_exit 180
    end_watch
    [ "$EXIT_CODE" = 0 ] || fail "the update ended with $EXIT_CODE: $(said "$CASE/update.log")"
    LIB_STAGED=$(grep -cE "^[^|]*\|$(regex_of "$C/$LIB")/.*\.marquill-new-$HEX\$" "$WATCH_FILES.seen" || true)
    LIB_ASIDE=$(grep -cE "^[^|]*\|$(regex_of "$C/$LIB")/.*\.marquill-old-$HEX\$" "$WATCH_FILES.seen" || true)
    echo "    the update staged $LIB_STAGED library copies and moved $LIB_ASIDE earlier ones aside"
    [ -n "${1:-}" ] || echo "$LIB_STAGED $LIB_ASIDE" > "$E2E_ROOT/counts"
    check_newer_installed "$CASE/update.log"
    ! grep -q 'Recovered: ' "$CASE/update.log" || fail "an update after a whole run logs \"$(recovered_lines "$CASE/update.log")\""
    uninstall
    [ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE: $(said "$CASE/uninstall.log")"
    check_uninstalled "$CASE/uninstall.log" updated
}

# The kill points: how the watcher finds them (tests/e2e/stop-at.sh), where, which occurrence
# ("middle" and "last" of the library's staged copies, "middle-aside" of its earlier files moved
# aside while the new ones are moved in: counted in the uninterrupted update), and
# for the commit, which stop is the one: the record's new copy that names the newer version (the
# first write of the record is the journal). A new copy is stopped after its first write, partly written.
declare -A POINT_MODE POINT_REGEX POINT_WHERE POINT_COUNT POINT_UNTIL
point() { POINT_MODE[$1]=$2 POINT_WHERE[$1]=$3 POINT_REGEX[$1]=$4 POINT_COUNT[$1]=$5 POINT_UNTIL[$1]=${6:-}; }

# names_newer FILE: whether a record (or the beginning of one) names the newer version. A new copy
# already gone (a stop that came late) has become the record, or was removed.
names_newer() {
    local file=$1
    [ -e "$file" ] || file=$C/$PRODUCT/Uninstall.xml
    tr '\n' ' ' < "$file" 2>/dev/null | grep -o '<UNINSTALL_RECORD[^>]*' | grep -qF " version=\"$NEWER_VERSION\""
}

obsolete_regex=$(for p in "${OBSOLETE[@]}"; do regex_of "$p"; echo; done | paste -sd '|')
point dll-write        written  "$VST"     "/Corvane\\.dll\\.marquill-new-$HEX\$"            1
point bundle-move      appears  "$AAX"     "/Corvane\\.aaxplugin\\.marquill-old-$HEX\$"      1
point library-first    written  "$LIB"     "\\.marquill-new-$HEX\$"                          1
point library-middle   written  "$LIB"     "\\.marquill-new-$HEX\$"                          middle
point library-last     written  "$LIB"     "\\.marquill-new-$HEX\$"                          last
point library-swap     appears  "$LIB"     "\\.marquill-old-$HEX\$"                          middle-aside
point library-obsolete goes     "$LIB"     "/($obsolete_regex)\$"                            1
point record-journal   appears  "$PRODUCT" "/Uninstall\\.xml\\.marquill-new-$HEX\$"          1
point record-commit    written  "$PRODUCT" "/Uninstall\\.xml\\.marquill-new-$HEX\$"          1      names_newer

# kill_at POINT: starts the newer installer, stops it at the point and kills it; then checks the
# state right after the kill.
kill_at() {
    local count=${POINT_COUNT[$1]} regex=${POINT_REGEX[$1]}
    case $count in
        middle|last)
            [ "$LIB_STAGED" -gt 0 ] || fail "an uninterrupted update stages no library copy (no $C/$LIB/...marquill-new-<8 hex digits>): this point never comes"
            [ $count = middle ] && count=$(((LIB_STAGED + 1) / 2)) || count=$LIB_STAGED ;;
        middle-aside)
            [ "$LIB_ASIDE" -gt 0 ] || fail "an uninterrupted update moves no earlier library file aside (no $C/$LIB/...marquill-old-<8 hex digits>): this point never comes"
            count=$(((LIB_ASIDE + 1) / 2)) ;;
    esac
    watch_for point "${POINT_MODE[$1]}" "$regex" "$count" "$C/${POINT_WHERE[$1]}"
    start_installer "${STOP_PIN[@]}" "${RUN_AS[@]}" "$newer_exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$CASE/killed.log"
    stop_target "$INSTALLER_PID"
    while :; do
        await_stop 120
        if [ -z "$STOP_PATH" ]; then
            end_watch
            fail "the update ended (exit code $EXIT_CODE) before the point came: $(grep -c . <<< "$STOP_SEEN") of $count matching files ${POINT_MODE[$1]}: $regex${POINT_UNTIL[$1]:+, none of them passing ${POINT_UNTIL[$1]}} (it said: $(said "$CASE/killed.log"))"
        fi
        [ -z "${POINT_UNTIL[$1]}" ] || "${POINT_UNTIL[$1]}" "$STOP_PATH" && break
        resume_stopped
    done
    end_watch
    local what=gone
    [ -e "$STOP_PATH" ] && what="$(du -b --max-depth=0 "$STOP_PATH" | cut -f1) bytes there"
    [ $STOP_EXACT = yes ] || what+="; the watcher had no real-time priority here: the stop may have come late"
    echo "    stopped at ${STOP_PATH#"$C/"} ($what), killed"
    kill_stopped
    check_after_kill
    echo "    right after the kill: interrupted:${INTERRUPTED:- nothing}; not in place as before:${MOVED:- nothing}"
}

# case_kill_then_update POINT USER_FILES [user]: the point's kill, then (a) the newer installer again.
case_kill_then_update() {
    as_user "${3:-}"
    [ ! -f "$E2E_ROOT/counts" ] || read -r LIB_STAGED LIB_ASIDE < "$E2E_ROOT/counts"
    install_earlier
    add_user_files "$2"
    kill_at "$1"
    run "$newer_exe" "$CASE/again.log"
    [ "$EXIT_CODE" = 0 ] || fail "the next run ended with $EXIT_CODE: $(said "$CASE/again.log")"
    check_recovered "$CASE/again.log"
    check_newer_installed "$CASE/again.log"
}

# (b): the point's kill, then the installed uninstaller.
case_kill_then_uninstall() {
    as_user "${3:-}"
    [ ! -f "$E2E_ROOT/counts" ] || read -r LIB_STAGED LIB_ASIDE < "$E2E_ROOT/counts"
    install_earlier
    add_user_files "$2"
    kill_at "$1"
    [ -x "$C/$PRODUCT/Uninstall" ] || fail "right after the kill there is no uninstaller"
    uninstall
    [ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE: $(said "$CASE/uninstall.log")"
    check_recovered "$CASE/uninstall.log"
    # A kill after the commit leaves the newer version, whose record no longer names the preset.
    if [ "$COMMITTED" = yes ]; then check_uninstalled "$CASE/uninstall.log" updated; else check_uninstalled "$CASE/uninstall.log"; fi
}

# A first installation (the newer installer on a system without the product), stopped at the first
# file below ProgramData that matches REGEX in MODE and killed.
fresh_system() {
    CASE=$E2E_ROOT/case
    rm -rf "$CASE"
    mkdir -p "$CASE"
    WATCH_FOLDER=$CASE
    export MARQUILL_SYSTEM_ROOT=$CASE/C
    C=$MARQUILL_SYSTEM_ROOT
    mkdir -p "$C/Program Files/Common Files/Avid/Audio/Plug-Ins" "$C/ProgramData"
}
kill_first_installation_at() {
    fresh_system
    watch_for point "$1" "$2" 1 "$C/ProgramData"
    start_installer "${STOP_PIN[@]}" "$newer_exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$CASE/killed.log"
    stop_target "$INSTALLER_PID"
    await_stop 120
    if [ -z "$STOP_PATH" ]; then
        end_watch
        fail "the first installation ended (exit code $EXIT_CODE) before a file $1: $2 (it said: $(said "$CASE/killed.log"))"
    fi
    end_watch
    echo "    stopped at ${STOP_PATH#"$C/"}, killed"
    kill_stopped
}

# check_nothing_left WHEN: no file or folder of the product (nor its maker's folders) and no entry.
check_nothing_left() {
    local left
    left=$(cd "$C" && find ProgramData/Orvessa "$VST" "$AAX" 2>/dev/null | sort | paste -sd ";" || true)
    [ -z "$left" ] || fail "after $1 these are left: $left"
    [ "$(entry_version)" = none ] || fail "after $1 the entry names '$(entry_version)'"
}

# The record's first new copy (the journal), whatever name it is written through: the next run
# takes back what the killed one made, or hands it on to its own record; the uninstallation then
# leaves nothing, not an empty maker's folder nor a temporary file of the record.
case_first_killed_then_installed() {
    kill_first_installation_at appears "/Orvessa/Corvane/(\\.Uninstall\\.xml_temp[0-9a-f]+\\.marquill-new-$HEX|Uninstall\\.xml\\.marquill-new-$HEX)\$"
    run "$newer_exe" "$CASE/again.log"
    [ "$EXIT_CODE" = 0 ] || fail "the next run ended with $EXIT_CODE: $(said "$CASE/again.log")"
    [ "$(entry_version)" = "$NEWER_VERSION" ] || fail "after the next run the entry names '$(entry_version)'"
    local extra
    extra=$(ls -A "$C/$PRODUCT" | grep -vxE "Uninstall|Uninstall\\.xml|Library\\.Corvane" | paste -sd ';' || true)
    [ -z "$extra" ] || fail "after the next run the product's folder holds: $extra"
    uninstall
    [ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE: $(said "$CASE/uninstall.log")"
    check_nothing_left "the next run and the uninstallation"
}

# Right after the uninstaller is in place, before the record names anything: that uninstaller
# undoes the run, itself with it, and ends well, as nothing is left to remove.
case_first_killed_then_uninstalled() {
    kill_first_installation_at appears "/Orvessa/Corvane/$UNINSTALLER\$"
    [ -x "$C/$PRODUCT/$UNINSTALLER" ] || fail "right after the kill there is no uninstaller"
    uninstall
    [ "$EXIT_CODE" = 0 ] || fail "the uninstaller ended with $EXIT_CODE: $(said "$CASE/uninstall.log")"
    logged "Nothing to uninstall: " "$CASE/uninstall.log" prefix || fail "the uninstaller does not say that nothing is left: $(said "$CASE/uninstall.log")"
    check_nothing_left "the uninstaller"
}

# A volume with room for what the update adds, but not for the newer copies beside the earlier
# ones until the run commits: refused with 112 before anything is touched. Then, with room, the
# same update goes through (so the refusal came from the room alone).
case_full_volume() {
    local volume=$E2E_ROOT/volume
    mkdir -p "$volume"
    if ! mount -t tmpfs -o size=160m tmpfs "$volume" 2>/dev/null; then
        echo "    not checked here: no tmpfs can be mounted (that needs root)"
        exit 77
    fi
    MOUNTED=$volume
    E2E_ROOT=$volume install_earlier
    add_user_files notes
    local earlier_bytes=0 newer_bytes=0 p
    for p in "${!EARLIER[@]}"; do earlier_bytes=$((earlier_bytes + $(stat -c %s "$earlier_payload/$(payload_path "$p")"))); done
    for p in "${!NEWER[@]}"; do newer_bytes=$((newer_bytes + $(stat -c %s "$newer_payload/$(payload_path "$p")"))); done
    # The installer keeps 10 MiB free; the net growth fits in what is left, the newer copies do not.
    local room=$((10485760 + newer_bytes / 2)) available
    [ $((newer_bytes - earlier_bytes)) -lt $((newer_bytes / 2 - 2000000)) ] || fail "the payloads' sizes do not allow this case"
    available=$(df -B1 --output=avail "$C" | tail -n 1 | tr -d ' ')
    head -c $((available - room)) /dev/zero > "$volume/filler"
    available=$(df -B1 --output=avail "$C" | tail -n 1 | tr -d ' ')
    echo "    $available bytes free for an update that adds $((newer_bytes - earlier_bytes)) and writes $newer_bytes"
    run "$newer_exe" "$CASE/full.log"
    [ "$EXIT_CODE" = 112 ] || fail "the update onto the full volume ended with $EXIT_CODE, not 112"
    read_state NOW
    for p in "${!BEFORE[@]}" "${!NOW[@]}"; do
        [ "${NOW[$p]:-}" = "${BEFORE[$p]:-}" ] || fail "the refused update touched $p"
    done
    [ -z "$(copies)" ] || fail "the refused update left copies: $(copies)"
    [ "$(record_version)" = "$EARLIER_VERSION" ] && [ "$(entry_version)" = "$EARLIER_VERSION" ] ||
        fail "after the refused update the record names '$(record_version)' and the entry '$(entry_version)'"
    rm -f "$volume/filler"
    run "$newer_exe" "$CASE/room.log"
    [ "$EXIT_CODE" = 0 ] || fail "with room, the update ended with $EXIT_CODE"
    check_newer_installed "$CASE/room.log"
}

#==============================================================================
# Each case in a subshell of its own: a failure ends that case only, and is reported with its name.
failed=()
passed=0
skipped=0
# case_cleanup: what a case leaves running or mounted ends with it, whatever ended it.
case_cleanup() {
    set +e
    [ -n "${INSTALLER_PID:-}" ] && kill -KILL "$INSTALLER_PID" 2>/dev/null
    end_watch
    [ -n "${MOUNTED:-}" ] && umount -l "$MOUNTED" 2>/dev/null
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
    elif [ $rc = 77 ]; then
        skipped=$((skipped + 1))
    else
        failed+=("$name")
    fi
    chmod -R u+rwX "$E2E_ROOT/case" 2>/dev/null || true
    rm -rf "$E2E_ROOT/case"
}

run_case "an uninterrupted update, then the uninstallation" case_uninterrupted
# Each kill point with one set of the user's files, followed (a) by the next update and (b) by the
# uninstaller; the last ones as an ordinary user, whom the read-only library folder binds.
for row in "dll-write notes" "bundle-move many" "library-first notes" "library-middle many" \
           "library-last notes" "library-swap notes" "library-obsolete many" \
           "record-journal notes" "record-commit many" "library-swap many user"; do
    set -- $row
    who=${3:+, as an ordinary user}
    run_case "killed at $1 ($2$who), then updated again" case_kill_then_update "$@"
    run_case "killed at $1 ($2$who), then uninstalled" case_kill_then_uninstall "$@"
done
run_case "a first installation killed at its record's first copy, then installed again and uninstalled" case_first_killed_then_installed
run_case "a first installation killed after its uninstaller, then that uninstaller" case_first_killed_then_uninstalled
run_case "an uninterrupted update, then the uninstallation, as an ordinary user" case_uninterrupted user
run_case "a volume without room for the newer copies beside the earlier ones" case_full_volume

echo "$passed passed, ${#failed[@]} failed, $skipped skipped"
if [ ${#failed[@]} -gt 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "interrupted: passed"
