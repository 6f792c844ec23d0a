#!/usr/bin/env bash
# A maker's project that calls marquill_add_installer for a payload of its own: the keyword form
# (PAYLOAD, NO_CHECK), and the form of earlier releases (the payload and ON or OFF as the second and
# third arguments), which a maker's project may still use. The earlier form is warned about, with
# the text to write instead, and gives the same build; a keyword form with the earlier form's ON or
# OFF left in it is refused, so that an unchecked payload is never embedded by a half-made change.
# Arguments: this repository, and the stand-ins for the sample Tessel's payload (tools/tessel_stand_ins.py).
set -euo pipefail
repo=$1
tessel=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ln -s "$repo" "$work/marquill"
# A payload that the check refuses: it has no metaData.
refused_payload=$repo/tests/e2e/payloads/no-metadata

# configure CALL_ARGUMENTS: a project that adds this repository and calls the function so; sets
# $output to what the configure said (blanks squeezed) and returns its status.
configure() {
    rm -f "$work/build/build.ninja"
    printf 'cmake_minimum_required (VERSION 3.22)\nproject (Plugin LANGUAGES C CXX ASM)\nadd_subdirectory (marquill EXCLUDE_FROM_ALL)\nmarquill_add_installer (Plugin_Installer %s)\n' \
        "$1" > "$work/CMakeLists.txt"
    local status=0
    output=$(cmake -S "$work" -B "$work/build" -G Ninja 2>&1) || status=$?
    output=$(tr -s ' \n' ' ' <<<"$output")
    return $status
}

# configured CALL_ARGUMENTS: the configure succeeds without a deprecation warning.
configured() {
    configure "$1" || fail "$1: the configure failed: $output"
    [[ $output != *Deprecation* ]] || fail "$1: warned as deprecated: $output"
}

# deprecated CALL_ARGUMENTS INSTEAD: the configure succeeds, warning that the form is deprecated and
# naming the text INSTEAD to write.
deprecated() {
    configure "$1" || fail "$1: the configure failed: $output"
    [[ $output == *"CMake Deprecation Warning"* ]] || fail "$1: no deprecation warning: $output"
    [[ $output == *"write $2 in their place"* ]] || fail "$1: does not say to write '$2': $output"
}

# refused CALL_ARGUMENTS EXPECTED: the configure fails, saying EXPECTED, and generates no build.
refused() {
    if configure "$1"; then
        fail "configured with $1"
    fi
    [[ $output == *"$2"* ]] || fail "with $1 the configure did not say '$2': $output"
    [ ! -f "$work/build/build.ninja" ] || fail "$1: a build was generated"
}

# The first configure of a build folder writes a few rules otherwise than every later one: the
# builds compared are each a second configure.
configured "PAYLOAD \"$tessel\""
configured "PAYLOAD \"$tessel\""
cp "$work/build/build.ninja" "$work/keywords.ninja"
deprecated "\"$tessel\" ON" "PAYLOAD \"$tessel\""
cmp -s "$work/build/build.ninja" "$work/keywords.ninja" || fail "the earlier form builds otherwise than PAYLOAD"

configured "PAYLOAD \"$refused_payload\" NO_CHECK"
cp "$work/build/build.ninja" "$work/keywords.ninja"
deprecated "\"$refused_payload\" OFF" "PAYLOAD \"$refused_payload\" NO_CHECK"
cmp -s "$work/build/build.ninja" "$work/keywords.ninja" || fail "the earlier form with OFF builds otherwise than NO_CHECK"

refused "PAYLOAD \"$refused_payload\"" "Correct the payload, then configure again"
refused "\"$refused_payload\" ON" "Correct the payload, then configure again"
refused "PAYLOAD \"$refused_payload\" OFF" "unexpected arguments (OFF)"
refused "PAYLOAD \"\${UNSET}\"" "PAYLOAD is given an empty value"
refused "MAKER Orvessa" "PAYLOAD <folder or .zip> is required"
echo "installer forms: passed"
