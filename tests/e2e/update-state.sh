# The state of a system that one product's update (two versions of Corvane, tests/e2e/
# make_update_payloads.py) may have left: what each item is, byte for byte, against the payloads.
# Shared by the checks that stop an update on Linux (tests/e2e/interrupted.sh) and under Wine
# (tests/wine/interrupted.sh). Source it after lib.sh; C is the system's root (drive C:). The
# script that sources it defines
#   entry_version  the installed-apps entry's DisplayVersion, "none" without the entry
#   shown PATH     a path below the root as the installer writes it in its log
#   UNINSTALLER    the uninstaller's file name in the product's folder
# and calls load_payloads EARLIER_FOLDER NEWER_FOLDER first.

# Where the items of a 64-bit system lie, below its root.
VST=Program\ Files/VSTPlugins/Orvessa
AAX=Program\ Files/Common\ Files/Avid/Audio/Plug-Ins/Orvessa
PRODUCT=ProgramData/Orvessa/Corvane
LIB=$PRODUCT/Library.Corvane
DLL=$VST/Corvane.dll
BUNDLE=$AAX/Corvane.aaxplugin
# A factory preset of both versions, which the user changes: from then on it is the user's, and
# neither an update nor the uninstaller replaces or removes it (they log that they kept it).
PRESET=$LIB/Presets/Init.orv3
HEX='[0-9a-fA-F]{8}'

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
# load_payloads EARLIER_FOLDER NEWER_FOLDER: EARLIER and NEWER, each installed path's hash;
# the versions; OBSOLETE, the earlier library's files that the newer one lacks.
declare -A EARLIER NEWER NOW BEFORE
load_payloads() {
    local h p
    EARLIER_VERSION=$(tr -d '\r\n' < "$1/metaData/version.txt")
    NEWER_VERSION=$(tr -d '\r\n' < "$2/metaData/version.txt")
    [ "$EARLIER_VERSION" != "$NEWER_VERSION" ] || fail "the two payloads have the same version"
    while IFS=$'\t' read -r h p; do EARLIER[$p]=$h; done < <(payload_hashes "$1")
    while IFS=$'\t' read -r h p; do NEWER[$p]=$h; done < <(payload_hashes "$2")
    OBSOLETE=()
    for p in "${!EARLIER[@]}"; do
        [[ $p == "$LIB/"* ]] && [ -z "${NEWER[$p]:-}" ] && OBSOLETE+=("$p")
    done
    [ ${#OBSOLETE[@]} -gt 0 ] || fail "the earlier library has no file that the newer one lacks"
    [ -n "${EARLIER[$PRESET]:-}" ] && [ -n "${NEWER[$PRESET]:-}" ] || fail "$PRESET is not in both payloads"
}

# regex_of TEXT: TEXT as an extended regular expression that matches it literally.
regex_of() { printf '%s' "$1" | sed 's/[][\.*^$(){}?+|]/\\&/g'; }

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

# copies: the staged and aside copies anywhere below the system root.
copies() { find "$C" -name '*.marquill-new-*' -o -name '*.marquill-old-*' | sed "s|^$C/||" | sort; }

# changed_or_gone HASH [CHANGED GONE]: how a file that is not as it should be differs.
changed_or_gone() { if [ -n "$1" ]; then echo "${2:-changed}"; else echo "${3:-gone}"; fi; }

is_user_file() { [[ $1 == "$LIB/"* ]] && [ -z "${EARLIER[$1]:-}" ] && [ -z "${NEWER[$1]:-}" ]; }

# tree ARRAY ROOT: the files below ROOT in ARRAY, "path<TAB>hash" sorted, paths relative to ROOT.
tree() {
    local -n of=$1
    local p
    for p in "${!of[@]}"; do
        if [[ $p == "$2/"* ]]; then printf '%s\t%s\n' "${p#"$2/"}" "${of[$p]}"; fi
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
# are untouched; the record and the entry are whole. Sets COMMITTED (whether the record names the
# newer version: the run had committed), INTERRUPTED and MOVED, lists of "dll bundle library": before
# the commit, INTERRUPTED are the items not as they were before the update or with copies beside
# them, MOVED those not in place as they were (the next run restores them); after it, both are the
# items with copies beside them (the next run finishes them).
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
    COMMITTED=$committed INTERRUPTED= MOVED=

    # The DLL: in place, either copy whole; or away with the earlier copy aside.
    now=${NOW[$DLL]:-}
    if [ -n "$now" ]; then
        [ "$now" = "${BEFORE[$DLL]}" ] || [ "$now" = "${NEWER[$DLL]}" ] ||
            fail "right after the kill $DLL is neither the earlier nor the newer copy"
        [ "$now" = "${BEFORE[$DLL]}" ] || [ $committed = yes ] || has_aside "$DLL" "${BEFORE[$DLL]}" ||
            fail "right after the kill (before the commit) $DLL is the newer copy, with no earlier copy aside"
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
        [ "$in_place" = "$(tree BEFORE "$BUNDLE")" ] || [ $committed = yes ] || bundle_aside_is_before ||
            fail "right after the kill (before the commit) the bundle is the newer one, with no whole earlier bundle aside"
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
            [ "$now" = "${BEFORE[$p]}" ] || fail "right after the kill the user's file $p is $(changed_or_gone "$now")"
        elif [ -n "$now" ]; then
            [ "$now" = "${BEFORE[$p]:-}" ] || [ "$now" = "${NEWER[$p]:-}" ] ||
                fail "right after the kill $p is neither the earlier nor the newer copy"
            [ "$now" = "${BEFORE[$p]:-}" ] || [ -z "${BEFORE[$p]:-}" ] || [ $committed = yes ] || has_aside "$p" "${BEFORE[$p]}" ||
                fail "right after the kill (before the commit) $p is the newer copy, with no earlier copy aside"
        elif [ -n "${BEFORE[$p]:-}" ]; then
            has_aside "$p" "${BEFORE[$p]}" || { [ $committed = yes ] && [ -z "${NEWER[$p]:-}" ]; } ||
                fail "right after the kill $p is gone, with no earlier copy aside"
        fi
        if [ $committed = yes ] && [ "$p" = "$PRESET" ]; then
            [ "$now" = "${BEFORE[$p]}" ] || fail "the record names the newer version, but the preset the user changed is not theirs"
        elif [ $committed = yes ] && [ -n "${NEWER[$p]:-}" ] && [ "$now" != "${NEWER[$p]}" ]; then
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
        INTERRUPTED=
        compgen -G "$C/$DLL.marquill-*" >/dev/null && INTERRUPTED+=" dll"
        compgen -G "$C/$BUNDLE.marquill-*" >/dev/null && INTERRUPTED+=" bundle"
        for p in "${!NOW[@]}"; do
            if [[ $p == "$LIB/"*.marquill-* ]]; then INTERRUPTED+=" library"; break; fi
        done
        MOVED=$INTERRUPTED
    fi
    return 0
}

# check_recovered LOG: when something was interrupted, the log says "Recovered: ", with the path of
# each item that was not in place as before.
check_recovered() {
    [ -z "$INTERRUPTED" ] || logged "Recovered: " "$1" prefix || fail "nothing was logged as \"Recovered: \" after the interruption"
    local item
    for item in $MOVED; do
        case $item in
            dll) logged "Recovered: $(shown "$DLL")" "$1" || fail "no \"Recovered: $(shown "$DLL")\" in the log ($(recovered_lines "$1"))" ;;
            bundle) logged "Recovered: $(shown "$BUNDLE")" "$1" || fail "no \"Recovered: $(shown "$BUNDLE")\" in the log ($(recovered_lines "$1"))" ;;
            library) logged "Recovered: $(shown "$LIB")" "$1" prefix ||
                fail "no \"Recovered: $(shown "$LIB")...\" in the log ($(recovered_lines "$1"))" ;;
        esac
    done
}
recovered_lines() { tr -d '\r' < "$1" | grep -F 'Recovered: ' | paste -sd ';' || echo "none"; }

# logged LINE LOG [prefix]: whether the log has the line (or a line that begins with it); a log
# written on Windows ends its lines with CR LF. grep reads to the end (no -q): one that stops at
# the first match can end tr with SIGPIPE, which pipefail would take for a missing line.
logged() {
    if [ "${3:-}" = prefix ]; then
        tr -d '\r' < "$2" | grep -F -- "$1" > /dev/null
    else
        tr -d '\r' < "$2" | grep -xF -- "$1" > /dev/null
    fi
}

# check_newer_installed LOG: every item is the newer copy, the user's files intact (the preset
# they changed too), nothing else beside them, and the record and the entry name the newer version.
check_newer_installed() {
    logged "Installation has finished!" "$1" || fail "the log does not say \"Installation has finished!\""
    read_state NOW
    local p
    for p in "${!NEWER[@]}"; do
        [ "$p" != "$PRESET" ] || continue
        [ "${NOW[$p]:-}" = "${NEWER[$p]}" ] || fail "$p is $(changed_or_gone "${NOW[$p]:-}" "not the newer copy" missing)"
    done
    # Named by the earlier record, it is a factory file the user changed; once an update that kept
    # it has committed, its record no longer names it.
    [ "${NOW[$PRESET]:-}" = "${BEFORE[$PRESET]}" ] ||
        fail "the preset the user changed, $PRESET, is $(changed_or_gone "${NOW[$PRESET]:-}" "not the user's" gone)"
    logged "Kept (changed by the user): $(shown "$PRESET")" "$1" ||
        logged "Kept (not installed by this product): $(shown "$PRESET")" "$1" ||
        fail "the log does not say \"Kept (changed by the user): $(shown "$PRESET")\""
    for p in "${!BEFORE[@]}"; do
        is_user_file "$p" || continue
        [ "${NOW[$p]:-}" = "${BEFORE[$p]}" ] || fail "the user's file $p is $(changed_or_gone "${NOW[$p]:-}")"
    done
    for p in "${!NOW[@]}"; do
        [ -n "${NEWER[$p]:-}" ] && continue
        is_user_file "$p" && [ -n "${BEFORE[$p]:-}" ] && continue
        fail "left behind: $p"
    done
    local left
    left=$(copies)
    [ -z "$left" ] || fail "staged or aside copies are left: $left"
    left=$(ls -A "$C/$PRODUCT" | grep -vx -e Library.Corvane -e "$UNINSTALLER" -e Uninstall.xml || true)
    [ -z "$left" ] || fail "left in the product's folder: $left"
    [ "$(record_version)" = "$NEWER_VERSION" ] || fail "the record names '$(record_version)', not $NEWER_VERSION"
    [ "$(entry_version)" = "$NEWER_VERSION" ] || fail "the installed-apps entry names '$(entry_version)', not $NEWER_VERSION"
    return 0
}

# check_uninstalled LOG [updated]: the product's files, the record, the uninstaller and the entry
# are gone; the user's files are kept, and so is the preset they changed (the log says so, unless
# an update committed before, "updated": its record no longer names the preset, which is the user's).
check_uninstalled() {
    logged "Uninstallation has finished!" "$1" || fail "the log does not say \"Uninstallation has finished!\""
    read_state NOW
    declare -A kept=()
    local p
    for p in "${!BEFORE[@]}"; do
        is_user_file "$p" || [ "$p" = "$PRESET" ] || continue
        kept[$p]=1
        [ "${NOW[$p]:-}" = "${BEFORE[$p]}" ] || fail "the user's file $p is $(changed_or_gone "${NOW[$p]:-}")"
    done
    if [ "${2:-}" != updated ]; then
        logged "Kept (changed by the user): $(shown "$PRESET")" "$1" ||
            fail "the log does not say \"Kept (changed by the user): $(shown "$PRESET")\""
    fi
    for p in "${!NOW[@]}"; do
        [ -n "${kept[$p]:-}" ] || fail "still there after the uninstallation: $p"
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

# payload_path PATH: the payload file of an installed path.
payload_path() {
    case $1 in
        "$VST/"*) echo "VST 64bit/${1#"$VST/"}" ;;
        "$AAX/"*) echo "AAX/${1#"$AAX/"}" ;;
        "$LIB/"*) echo "ContentLibrary/${1#"$LIB/"}" ;;
    esac
}
