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
earlier_exe=$1
newer_exe=$2
earlier_payload=$3
newer_payload=$4
only=${5:-}

EARLIER_VERSION=$(cat "$earlier_payload/metaData/version.txt")
NEWER_VERSION=$(cat "$newer_payload/metaData/version.txt")
[ "$EARLIER_VERSION" != "$NEWER_VERSION" ] || fail "the two payloads have the same version"

# Where the items of a 64-bit system lie, below its root.
VST=Program\ Files/VSTPlugins/Orvessa
AAX=Program\ Files/Common\ Files/Avid/Audio/Plug-Ins/Orvessa
PRODUCT=ProgramData/Orvessa/Corvane
LIB=$PRODUCT/Library.Corvane
DLL=$VST/Corvane.dll
BUNDLE=$AAX/Corvane.aaxplugin
PRESET=$LIB/Presets/Init.orv3        # a factory preset of both versions, which the user changes
HEX='[0-9a-fA-F]{8}'
KEY='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Corvane'

# hashes FOLDER PREFIX: "sha256<TAB>PREFIX/path" for each file below FOLDER.
hashes() {
    [ -d "$1" ] || return 0
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum) |
        sed -E "s|^([0-9a-f]{64})  \./|\1\t$2/|"
}

# The payloads as installed: each file's hash under the path it takes below the system root.
payload_hashes() {
    hashes "$1/VST 64bit" "$VST"
    hashes "$1/AAX" "$AAX"
    hashes "$1/ContentLibrary" "$LIB"
}
declare -A EARLIER NEWER NOW BEFORE
while IFS=$'\t' read -r h p; do EARLIER[$p]=$h; done < <(payload_hashes "$earlier_payload")
while IFS=$'\t' read -r h p; do NEWER[$p]=$h; done < <(payload_hashes "$newer_payload")
OBSOLETE=()
for p in "${!EARLIER[@]}"; do
    [[ $p == "$LIB/"* ]] && [ -z "${NEWER[$p]:-}" ] && OBSOLETE+=("$p")
done
[ ${#OBSOLETE[@]} -gt 0 ] || fail "the earlier library has no file that the newer one lacks"
[ -n "${EARLIER[$PRESET]:-}" ] && [ -n "${NEWER[$PRESET]:-}" ] || fail "$PRESET is not in both payloads"

# regex_of TEXT: TEXT as an extended regular expression that matches it literally.
regex_of() { printf '%s' "$1" | sed 's/[][\.*^$(){}?+|/]/\\&/g'; }

#==============================================================================
# The state of one system (C, its root). NOW: each file below the items' folders (copies beside
# the items included) with its hash; BEFORE: the same, taken just before the update started.

read_state() { # read_state ARRAY
    local -n into=$1
    into=()
    local h p
    while IFS=$'\t' read -r h p; do into[$p]=$h; done < <(hashes "$C/$VST" "$VST"; hashes "$C/$AAX" "$AAX"; hashes "$C/$LIB" "$LIB")
}

# record_version: the version the record names, "none" without a record, "unreadable" for one
# that is no whole record.
record_version() {
    [ -e "$C/$PRODUCT/Uninstall.xml" ] || { echo none; return; }
    python3 - "$C/$PRODUCT/Uninstall.xml" <<'EOF'
import sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
    print(root.get("version", "unreadable") if root.tag == "UNINSTALL_RECORD" else "unreadable")
except Exception:
    print("unreadable")
EOF
}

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

# copies: the staged and aside copies anywhere below the system root.
copies() { find "$C" -name '*.marquill-new-*' -o -name '*.marquill-old-*' | sed "s|^$C/||" | sort; }

is_user_file() { [[ $1 == "$LIB/"* ]] && [ -z "${EARLIER[$1]:-}" ] && [ -z "${NEWER[$1]:-}" ]; }

# tree ARRAY ROOT: the files below ROOT in ARRAY, "path<TAB>hash" sorted, paths relative to ROOT.
tree() {
    local -n of=$1
    local p
    for p in "${!of[@]}"; do
        [[ $p == "$2/"* ]] && printf '%s\t%s\n' "${p#"$2/"}" "${of[$p]}"
    done | sort
}

# has_aside PATH HASH: whether a copy aside of the file PATH with that hash is in NOW.
has_aside() {
    local p aside="^$(regex_of "$1")\\.marquill-old-$HEX\$"
    for p in "${!NOW[@]}"; do
        [[ $p =~ $aside ]] && [ "${NOW[$p]}" = "$2" ] && return 0
    done
    return 1
}

# bundle_aside_is_before: whether a copy aside of the bundle is whole and the earlier one.
bundle_aside_is_before() {
    local want aside
    want=$(tree BEFORE "$BUNDLE")
    for aside in "$C/$BUNDLE".marquill-old-*; do
        [[ ${aside##*/} =~ ^Corvane\.aaxplugin\.marquill-old-$HEX$ ]] || continue
        [ "$(tree NOW "${aside#"$C/"}")" = "$want" ] && return 0
    done
    return 1
}

# check_after_kill: every item is the earlier or the newer copy, or recoverable; the user's files
# are untouched; the record and the entry are whole. Sets INTERRUPTED to the items that are not as
# they were before the update or have copies beside them, and MOVED to those not in place as they
# were: "dll bundle library".
check_after_kill() {
    read_state NOW
    local record entry committed=no p now
    record=$(record_version)
    entry=$(entry_version)
    [ "$record" = "$EARLIER_VERSION" ] || [ "$record" = "$NEWER_VERSION" ] ||
        fail "right after the kill the record names '$record', neither version"
    [ "$entry" = "$EARLIER_VERSION" ] || [ "$entry" = "$NEWER_VERSION" ] ||
        fail "right after the kill the installed-apps entry names '$entry', neither version"
    [ "$record" = "$NEWER_VERSION" ] && committed=yes
    INTERRUPTED= MOVED=

    # The DLL: in place, either copy whole; or away with the earlier copy aside.
    now=${NOW[$DLL]:-}
    if [ -n "$now" ]; then
        [ "$now" = "${BEFORE[$DLL]}" ] || [ "$now" = "${NEWER[$DLL]}" ] ||
            fail "right after the kill $DLL is neither the earlier nor the newer copy"
    else
        has_aside "$DLL" "${BEFORE[$DLL]}" || fail "right after the kill $DLL is gone, with no earlier copy aside"
    fi
    [ "$now" = "${BEFORE[$DLL]}" ] || MOVED+=" dll"
    if [ "$now" != "${BEFORE[$DLL]}" ] || compgen -G "$C/$DLL.marquill-*" >/dev/null; then
        INTERRUPTED+=" dll"
    fi

    # The bundle: a whole version in place (never a mix); or away with the earlier one aside.
    local in_place
    in_place=$(tree NOW "$BUNDLE")
    if [ -d "$C/$BUNDLE" ]; then
        [ "$in_place" = "$(tree BEFORE "$BUNDLE")" ] || [ "$in_place" = "$(tree NEWER "$BUNDLE")" ] ||
            fail "right after the kill the bundle in place is neither the earlier nor the newer one"
    else
        bundle_aside_is_before || fail "right after the kill the bundle is gone, with no whole earlier bundle aside"
    fi
    [ "$in_place" = "$(tree BEFORE "$BUNDLE")" ] || MOVED+=" bundle"
    if [ "$in_place" != "$(tree BEFORE "$BUNDLE")" ] || compgen -G "$C/$BUNDLE.marquill-*" >/dev/null; then
        INTERRUPTED+=" bundle"
    fi

    # The library, file by file; the user's own files never move.
    local lib_changed=no lib_moved=no
    declare -A seen=()
    for p in "${!BEFORE[@]}" "${!NEWER[@]}"; do
        [[ $p == "$LIB/"* ]] && [ -z "${seen[$p]:-}" ] || continue
        seen[$p]=1
        now=${NOW[$p]:-}
        [ "$now" = "${BEFORE[$p]:-}" ] || lib_changed=yes lib_moved=yes
        if is_user_file "$p"; then
            [ "$now" = "${BEFORE[$p]}" ] || fail "right after the kill the user's file $p is ${now:+changed}${now:-gone}"
        elif [ -n "$now" ]; then
            [ "$now" = "${BEFORE[$p]:-}" ] || [ "$now" = "${NEWER[$p]:-}" ] ||
                fail "right after the kill $p is neither the earlier nor the newer copy"
        elif [ -n "${BEFORE[$p]:-}" ]; then
            has_aside "$p" "${BEFORE[$p]}" || { [ $committed = yes ] && [ -z "${NEWER[$p]:-}" ]; } ||
                fail "right after the kill $p is gone, with no earlier copy aside"
        fi
        if [ $committed = yes ] && [ -n "${NEWER[$p]:-}" ] && [ "$now" != "${NEWER[$p]}" ]; then
            fail "the record names the newer version, but $p is not the newer copy"
        fi
    done
    for p in "${!NOW[@]}"; do
        [[ $p == "$LIB/"*.marquill-* ]] && lib_changed=yes
    done
    [ $lib_changed = yes ] && INTERRUPTED+=" library"
    [ $lib_moved = yes ] && MOVED+=" library"
    if [ $committed = yes ]; then
        [ "${NOW[$DLL]:-}" = "${NEWER[$DLL]}" ] && [ "$in_place" = "$(tree NEWER "$BUNDLE")" ] ||
            fail "the record names the newer version, but the plug-ins are not the newer ones"
    fi
    return 0
}

# check_recovered LOG: when something was interrupted, the log says "Recovered: ", with the path of
# each item that was not in place as before.
check_recovered() {
    [ -z "$INTERRUPTED" ] || grep -q '^Recovered: ' "$1" || fail "nothing was logged as \"Recovered: \" after the interruption"
    local item
    for item in $MOVED; do
        case $item in
            dll) grep -qxF "Recovered: $C/$DLL" "$1" || fail "no \"Recovered: $C/$DLL\" in the log ($(recovered_lines "$1"))" ;;
            bundle) grep -qxF "Recovered: $C/$BUNDLE" "$1" || fail "no \"Recovered: $C/$BUNDLE\" in the log ($(recovered_lines "$1"))" ;;
            library) grep -qF "Recovered: $C/$LIB" "$1" || fail "no \"Recovered: $C/$LIB...\" in the log ($(recovered_lines "$1"))" ;;
        esac
    done
}
recovered_lines() { grep -F 'Recovered: ' "$1" | sed "s|$C/||" | paste -sd ';' || echo "none"; }

# check_newer_installed LOG: every item is the newer copy, the user's files intact, nothing else
# beside them, and the record and the entry name the newer version.
check_newer_installed() {
    grep -qxF "Installation has finished!" "$1" || fail "the log does not say \"Installation has finished!\""
    read_state NOW
    local p
    for p in "${!NEWER[@]}"; do
        [ "${NOW[$p]:-}" = "${NEWER[$p]}" ] || fail "$p is ${NOW[$p]:+not the newer copy}${NOW[$p]:-missing}"
    done
    for p in "${!BEFORE[@]}"; do
        is_user_file "$p" || continue
        [ "${NOW[$p]:-}" = "${BEFORE[$p]}" ] || fail "the user's file $p is ${NOW[$p]:+changed}${NOW[$p]:-gone}"
    done
    for p in "${!NOW[@]}"; do
        [ -n "${NEWER[$p]:-}" ] && continue
        is_user_file "$p" && [ -n "${BEFORE[$p]:-}" ] && continue
        fail "left behind: $p"
    done
    local left
    left=$(copies)
    [ -z "$left" ] || fail "staged or aside copies are left: $left"
    left=$(ls -A "$C/$PRODUCT" | grep -vx -e Library.Corvane -e Uninstall -e Uninstall.xml || true)
    [ -z "$left" ] || fail "left in the product's folder: $left"
    [ "$(record_version)" = "$NEWER_VERSION" ] || fail "the record names '$(record_version)', not $NEWER_VERSION"
    [ "$(entry_version)" = "$NEWER_VERSION" ] || fail "the installed-apps entry names '$(entry_version)', not $NEWER_VERSION"
    return 0
}

# check_uninstalled LOG: the product's files, the record, the uninstaller and the entry are gone;
# the user's files and the preset they changed are kept (and the log says so for the preset).
check_uninstalled() {
    grep -qxF "Uninstallation has finished!" "$1" || fail "the log does not say \"Uninstallation has finished!\""
    read_state NOW
    local p
    for p in "${!BEFORE[@]}"; do
        is_user_file "$p" || [ "$p" = "$PRESET" ] || continue
        [ "${NOW[$p]:-}" = "${BEFORE[$p]}" ] || fail "the user's file $p is ${NOW[$p]:+changed}${NOW[$p]:-gone}"
    done
    grep -qxF "Kept (changed by the user): $C/$PRESET" "$1" ||
        fail "the log does not say \"Kept (changed by the user): $C/$PRESET\""
    for p in "${!NOW[@]}"; do
        { is_user_file "$p" || [ "$p" = "$PRESET" ]; } && [ "${NOW[$p]}" = "${BEFORE[$p]:-}" ] ||
            fail "still there after the uninstallation: $p"
    done
    [ ! -e "$C/$BUNDLE" ] || fail "the bundle's folder is still there"
    local left
    left=$(copies)
    [ -z "$left" ] || fail "staged or aside copies are left: $left"
    left=$(ls -A "$C/$PRODUCT" | grep -vx Library.Corvane || true)
    [ -z "$left" ] || fail "left in the product's folder: $left"
    [ "$(entry_version)" = none ] || fail "the installed-apps entry is still there ('$(entry_version)')"
    return 0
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
    [ "$EXIT_CODE" = 0 ] || fail "the earlier version's installation ended with $EXIT_CODE"
    [ "$(entry_version)" = "$EARLIER_VERSION" ] || fail "the earlier version's entry names '$(entry_version)'"
}

# add_user_files notes|many: the user's notes (one "session notes.txt", or 151 notes in a folder of
# their own: more than the 150 files a removal by pattern would touch) and a factory preset
# changed in place (same size, other bytes).
add_user_files() {
    chmod -R u+w "$C/$LIB"
    if [ "$1" = notes ]; then
        echo "Mix: more low end on the chorus" > "$C/$LIB/session notes.txt"
    else
        mkdir -p "$C/$LIB/Sessions"
        for i in $(seq -w 1 151); do
            echo "take $i: keep" > "$C/$LIB/Sessions/take $i.txt"
        done
    fi
    printf 'tweaked by the user' | dd of="$C/$PRESET" bs=1 seek=1000 conv=notrunc status=none
    read_state BEFORE
    [ "${BEFORE[$PRESET]}" != "${EARLIER[$PRESET]}" ] || fail "the preset was not changed"
}

# run EXE LOG [SWITCHES...]: runs a program unattended and waits; EXIT_CODE its code (low byte).
run() {
    local exe=$1 log=$2
    shift 2
    rm -f "$log"
    start_installer "$exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$log" "$@"
    wait_exit 180
}

uninstall() { run "$C/$PRODUCT/Uninstall" "$CASE/uninstall.log"; }

#==============================================================================
# The cases.

LIB_STAGED=0     # how many library copies an uninterrupted update stages
RECORD_STAGED=0  # how many times it writes the record anew

# An update that nobody interrupts, watched: it tells how many library copies and record writes
# a run makes (the kill points "the middle library file", "the last library file", "the record's
# commit"), and its end state is the one every recovered run must reach. Then the uninstallation.
case_uninterrupted() {
    install_earlier
    add_user_files notes
    watch_for all create,moved_to "\\.marquill-new-$HEX\$" 1000000 "$C/Program Files" "$C/ProgramData"
    start_installer "$newer_exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$CASE/update.log"
    stop_target "$INSTALLER_PID"
    wait_exit 180
    end_watch
    [ "$EXIT_CODE" = 0 ] || fail "the update ended with $EXIT_CODE"
    LIB_STAGED=$(grep -cE "^[^|]*\|$(regex_of "$C/$LIB")/" "$WATCH_FILES.seen" || true)
    RECORD_STAGED=$(grep -cE "^[^|]*\|$(regex_of "$C/$PRODUCT/Uninstall.xml")\\.marquill-new-$HEX\$" "$WATCH_FILES.seen" || true)
    echo "    the update staged $LIB_STAGED library copies and wrote the record $RECORD_STAGED times"
    echo "$LIB_STAGED $RECORD_STAGED" > "$E2E_ROOT/counts"
    check_newer_installed "$CASE/update.log"
    ! grep -q 'Recovered: ' "$CASE/update.log" || fail "an update after a whole run logs \"$(recovered_lines "$CASE/update.log")\""
    # After the update the preset is the newer factory copy: it goes like every factory file.
    uninstall
    [ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE"
    read_state NOW
    local p
    for p in "${!NOW[@]}"; do
        is_user_file "$p" || fail "still there after the uninstallation: $p"
    done
    [ -z "$(copies)" ] || fail "staged or aside copies are left: $(copies)"
    [ "$(entry_version)" = none ] || fail "the installed-apps entry is still there"
    grep -qxF "Uninstallation has finished!" "$CASE/uninstall.log" || fail "the log does not say \"Uninstallation has finished!\""
}

# The kill points: the events that mark them, where, which occurrence ("middle" and "last" of
# the library's staged copies, "last" of the record's writes: counted in the uninterrupted update).
declare -A POINT_EVENTS POINT_REGEX POINT_WHERE POINT_COUNT
point() { POINT_EVENTS[$1]=$2 POINT_WHERE[$1]=$3 POINT_REGEX[$1]=$4 POINT_COUNT[$1]=$5; }
obsolete_regex=$(for p in "${OBSOLETE[@]}"; do regex_of "$p"; echo; done | paste -sd '|')
point dll-write        create,moved_to     "$VST"     "/Corvane\\.dll\\.marquill-new-$HEX\$"            1
point bundle-move      create,moved_to     "$AAX"     "/Corvane\\.aaxplugin\\.marquill-old-$HEX\$"      1
point library-first    create,moved_to     "$LIB"     "\\.marquill-new-$HEX\$"                          1
point library-middle   create,moved_to     "$LIB"     "\\.marquill-new-$HEX\$"                          middle
point library-last     create,moved_to     "$LIB"     "\\.marquill-new-$HEX\$"                          last
point library-obsolete moved_from,delete   "$LIB"     "/($obsolete_regex)\$"                            1
point record-journal   create,moved_to     "$PRODUCT" "/Uninstall\\.xml\\.marquill-new-$HEX\$"          1
point record-commit    create,moved_to     "$PRODUCT" "/Uninstall\\.xml\\.marquill-new-$HEX\$"          last-record

# kill_at POINT: starts the newer installer, stops it at the point and kills it; then checks the
# state right after the kill.
kill_at() {
    local count=${POINT_COUNT[$1]} regex=${POINT_REGEX[$1]}
    case $count in
        middle|last)
            [ "$LIB_STAGED" -gt 0 ] || fail "an uninterrupted update stages no library copy (no $C/$LIB/...marquill-new-<8 hex digits>): this point never comes"
            [ $count = middle ] && count=$(((LIB_STAGED + 1) / 2)) || count=$LIB_STAGED ;;
        last-record)
            [ "$RECORD_STAGED" -gt 0 ] || fail "an uninterrupted update never writes Uninstall.xml.marquill-new-<8 hex digits>: this point never comes"
            count=$RECORD_STAGED ;;
    esac
    watch_for point "${POINT_EVENTS[$1]}" "$regex" "$count" "$C/${POINT_WHERE[$1]}"
    start_installer "$newer_exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$CASE/killed.log"
    stop_target "$INSTALLER_PID"
    await_stop 120
    end_watch
    if [ -z "$STOP_PATH" ]; then
        fail "the update ended (exit code $EXIT_CODE) before the point came: $(grep -c . <<< "$STOP_SEEN") of $count events matched ${POINT_EVENTS[$1]} $regex"
    fi
    local what=gone
    [ -e "$STOP_PATH" ] && what="$(du -b --max-depth=0 "$STOP_PATH" | cut -f1) bytes there"
    echo "    stopped at ${STOP_PATH#"$C/"} ($what), killed"
    kill_stopped
    check_after_kill
    echo "    right after the kill: interrupted:${INTERRUPTED:- nothing}; not in place as before:${MOVED:- nothing}"
}

# case_kill POINT USER_FILES then: the point's kill, then (a) the newer installer again.
case_kill_then_update() {
    read -r LIB_STAGED RECORD_STAGED < "$E2E_ROOT/counts" 2>/dev/null || true
    install_earlier
    add_user_files "$2"
    kill_at "$1"
    run "$newer_exe" "$CASE/again.log"
    [ "$EXIT_CODE" = 0 ] || fail "the next run ended with $EXIT_CODE: $(tail -n 3 "$CASE/again.log" | paste -sd ' ')"
    check_recovered "$CASE/again.log"
    check_newer_installed "$CASE/again.log"
}

# (b): the point's kill, then the installed uninstaller.
case_kill_then_uninstall() {
    read -r LIB_STAGED RECORD_STAGED < "$E2E_ROOT/counts" 2>/dev/null || true
    install_earlier
    add_user_files "$2"
    kill_at "$1"
    [ -x "$C/$PRODUCT/Uninstall" ] || fail "right after the kill there is no uninstaller"
    uninstall
    [ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE: $(tail -n 3 "$CASE/uninstall.log" | paste -sd ' ')"
    check_recovered "$CASE/uninstall.log"
    check_uninstalled "$CASE/uninstall.log"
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

# payload_path PATH: the payload file of an installed path.
payload_path() {
    case $1 in
        "$VST/"*) echo "VST 64bit/${1#"$VST/"}" ;;
        "$AAX/"*) echo "AAX/${1#"$AAX/"}" ;;
        "$LIB/"*) echo "ContentLibrary/${1#"$LIB/"}" ;;
    esac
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
# uninstaller.
for row in "dll-write notes" "bundle-move many" "library-first notes" "library-middle many" \
           "library-last notes" "library-obsolete many" "record-journal notes" "record-commit many"; do
    set -- $row
    run_case "killed at $1 ($2), then updated again" case_kill_then_update "$1" "$2"
    run_case "killed at $1 ($2), then uninstalled" case_kill_then_uninstall "$1" "$2"
done
run_case "a volume without room for the newer copies beside the earlier ones" case_full_volume

echo "$passed passed, ${#failed[@]} failed, $skipped skipped"
if [ ${#failed[@]} -gt 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "interrupted: passed"
