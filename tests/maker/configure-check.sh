#!/usr/bin/env bash
# A maker's payload is judged when the build is configured, before anything compiles: a payload an
# installer could only fail on stops the configure in seconds, naming the maker's own file and what to
# correct, and library files that the library pattern misses are named in a warning. Both routes:
# -DMARQUILL_PAYLOAD (a folder or a ready .zip) and a maker's project calling
# marquill_add_product_installer, whose plug-in target exists only when the build runs.
# Arguments: this repository, and the stand-ins for the sample Tessel's payload (tools/tessel_stand_ins.py).
set -euo pipefail
repo=$1
tessel=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ln -s "$repo" "$work/marquill"

# A payload like the sample Tessel's in $folder, with a content library of the files named.
product() {
    rm -rf "$folder"
    mkdir -p "$folder"
    cp -r "$tessel/." "$folder/"
    for f in "$@"; do
        mkdir -p "$(dirname "$folder/ContentLibrary/$f")"
        echo data > "$folder/ContentLibrary/$f"
    done
}

# configure ROUTE [CMAKE ARGUMENTS...]. The -D route configures this repository; the function route, a
# maker's project with a plug-in target (which the configure never builds) and the library by path.
configure() {
    local route=$1
    shift
    rm -f "$work/build/build.ninja"
    if [ "$route" = dash-d ]; then
        cmake -S "$repo" -B "$work/build" -G Ninja -DMARQUILL_BUILD_TESTS=OFF "$@" 2>&1
    else
        local library=""
        [ -d "$folder/ContentLibrary" ] && library="CONTENT_LIBRARY \"$folder/ContentLibrary\""
        cat > "$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required (VERSION 3.22)
project (Plugin LANGUAGES C CXX ASM)
add_subdirectory (marquill EXCLUDE_FROM_ALL)
# Stands in for a JUCE plug-in target: what it builds exists only when the build runs.
add_custom_target (Plugin_VST3 COMMAND "\${CMAKE_COMMAND}" -E copy_directory "$folder/VST3 32bit/Tessel.vst3" "\${CMAKE_CURRENT_BINARY_DIR}/Tessel.vst3")
set_target_properties (Plugin_VST3 PROPERTIES JUCE_TARGET_KIND_STRING VST3 JUCE_PLUGIN_ARTEFACT_FILE "\${CMAKE_CURRENT_BINARY_DIR}/Tessel.vst3")
marquill_add_product_installer (Plugin_Installer METADATA "$folder/metaData" VST3_32 Plugin_VST3
                                VST3_64 "$folder/VST3 64bit/Tessel.vst3" $library ${function_args:-})
CMAKE
        cmake -S "$work" -B "$work/build" -G Ninja "$@" 2>&1
    fi
}

# refused ROUTE WHAT EXPECTED [CMAKE ARGUMENTS...]: the configure fails (before any build file), saying EXPECTED,
# advising no way round the check, and generating no build.
refused() {
    local route=$1 what=$2 expected=$3 output started took
    shift 3
    started=$(date +%s)
    if output=$(configure "$route" "$@"); then
        fail "$route: configured with $what"
    fi
    took=$(($(date +%s) - started))
    output=$(tr -s ' \n' ' ' <<<"$output")
    [[ $output == *$expected* ]] || fail "$route, $what: the configure did not say '$expected': $output"
    [[ $output == *"Correct the payload, then configure again"* ]] || fail "$route, $what: no advice to correct it: $output"
    [[ $output != *CHECK* ]] || fail "$route, $what: the refusal advises turning the check off: $output"
    [[ $output == *"Marquill: the payload"* && $output != *"Marquill: Marquill:"* ]] \
        || fail "$route, $what: the refusal does not begin with one 'Marquill:': $output"
    [ ! -f "$work/build/build.ninja" ] || fail "$route, $what: a build was generated"
    echo "$route, $what: refused at configure after $took s"
}

# named ROUTE ENTRY: how a refusal names the entry: a payload folder names the payload and the entry in
# it; a payload still to be assembled names the maker's own file beside the entry.
named() {
    if [ "$1" = dash-d ]; then
        echo "the payload '$folder' cannot be embedded: - entry: '$2'"
    else
        echo "'$2' ($folder/$2)"
    fi
}

folder=$work/payload
for route in dash-d function; do
    rm -rf "$work/build"
    args=()
    [ $route = dash-d ] && args=(-DMARQUILL_PAYLOAD="$folder")

    # Required values, each missing in its own way, named by the maker's own file.
    product
    rm "$folder/metaData/productNameAdd.txt"
    refused $route "no edition suffix" \
        "$(named $route metaData/productNameAdd.txt) rule: the edition suffix is missing or empty" "${args[@]}"

    product
    : > "$folder/metaData/version.txt"
    refused $route "an empty version" "$(named $route metaData/version.txt) rule: the version is missing or empty" "${args[@]}"

    # The same rules in the other route are the packer's own; once is enough for these.
    if [ $route = dash-d ]; then
        product
        printf 'Tessel\n' > "$folder/metaData/productNameAdd.txt"
        refused $route "a line break" "the edition suffix holds a line break" "${args[@]}"

        product
        rm "$folder/metaData/logo.svg"
        refused $route "no logo" "$(named $route metaData/logo.svg) rule: the logo is missing" "${args[@]}"
    fi

    # A plug-in given by path is judged now as well.
    product
    printf 'MZ' > "$folder/VST3 64bit/Tessel.vst3/Contents/x86_64-win/Tessel.vst3"
    mv "$folder/VST3 64bit/Tessel.vst3/Contents/x86_64-win" "$folder/VST3 64bit/Tessel.vst3/Contents/x86_64-linux"
    refused $route "a Linux bundle" "the bundle has no binary 'Contents/x86_64-win/Tessel.vst3'" "${args[@]}"

    # The library's files that no update replaces and no uninstallation removes are named; the rest not.
    product Kits/kick.wav notes.txt first.orv3
    output=$(configure $route "${args[@]}") || fail "$route: a payload with a library was refused: $output"
    output=$(tr -s ' \n' ' ' <<<"$output")
    [[ $output == *"Warning"*"1 file matches none of the library pattern '*.orv3;*.orv3_relocated;*.txt'"*"$(named $route ContentLibrary/Kits/kick.wav | sed 's/.*entry: //')"* ]] \
        || fail "$route: no warning naming kick.wav: $output"
    [[ $output != *"ContentLibrary/notes.txt"* && $output != *"ContentLibrary/first.orv3"* ]] \
        || fail "$route: files the pattern matches were named: $output"
    [ -f "$work/build/build.ninja" ] || fail "$route: a warning stopped the configure"
    # With a pattern that reaches every file, and the installer named by the maker.
    if [ $route = dash-d ]; then
        output=$(configure $route "${args[@]}" "-DMARQUILL_LIBRARY_PATTERN=*.orv3;*.txt;*.WAV" \
                 "-DMARQUILL_INSTALLER_NAME=Lumen Setup" -DMARQUILL_WINGET_IDENTIFIER=BrightwaterAudio.Lumen \
                 -DMARQUILL_INSTALLER_URL=https://example.com/Lumen.exe)
    else
        output=$(function_args='LIBRARY_PATTERN "*.orv3;*.txt;*.WAV" INSTALLER_NAME "Lumen Setup" WINGET_IDENTIFIER BrightwaterAudio.Lumen INSTALLER_URL https://example.com/Lumen.exe' \
                 configure $route)
    fi
    [[ $output != *"kick.wav"* ]] || fail "$route: a file the pattern matches was named: $output"
    grep -q 'build Lumen\$ Setup:' "$work/build/build.ninja" || fail "$route: the installer is not named 'Lumen Setup'"
    # A payload that passes is told in one line: its items, the number of its files and their size.
    passed=$(grep -c "the payload passes its check: " <<<"$output" || true)
    [ "$passed" = 1 ] || fail "$route: $passed lines tell the payload passed: $output"
    grep -Eq "the payload passes its check: .*VST3 64bit/Tessel.vst3.*metaData; [0-9]+ files, [0-9.]+ (bytes|KB|MB)$" <<<"$output" \
        || fail "$route: the line of a payload that passed does not name its items, files and size: $output"
    echo "$route: the library warning at configure: passed"

    # The installer that a build made from the payload before (it lies where the build puts it) is removed
    # by a configure that refuses the payload, so that none is left looking finished; so are the winget
    # manifests written beside it, which name its hash.
    echo "an installer built before" > "$work/build/Lumen Setup"
    manifests=("$work/build/BrightwaterAudio.Lumen.yaml" "$work/build/BrightwaterAudio.Lumen.installer.yaml"
               "$work/build/BrightwaterAudio.Lumen.locale.en-US.yaml")
    for manifest in "${manifests[@]}"; do echo "ManifestType: written before" > "$manifest"; done
    : > "$folder/metaData/version.txt"
    if [ $route = dash-d ]; then
        refused $route "an empty version after a build" "the version is missing or empty" "${args[@]}"
    else
        function_args='INSTALLER_NAME "Lumen Setup"' refused $route "an empty version after a build" \
            "the version is missing or empty"
    fi
    [ ! -e "$work/build/Lumen Setup" ] || fail "$route: the installer built before the refused configure is still there"
    for manifest in "${manifests[@]}"; do
        [ ! -e "$manifest" ] || fail "$route: the winget manifest $manifest built before the refused configure is still there"
    done
    echo "$route: a refused configure removes the installer built before: passed"
done

# A ready .zip is judged at configure too; its entries are named inside it.
rm -rf "$work/build"
product
: > "$folder/metaData/license.txt"
(cd "$folder" && zip -q -r "$work/payload.zip" .)
refused dash-d "a zip with an empty licence" "the payload '$work/payload.zip' cannot be embedded: - entry: 'metaData/license.txt' rule: the licence text is missing or empty" \
    -DMARQUILL_PAYLOAD="$work/payload.zip"
# The winget package: an identifier winget refuses stops the configure with winget's rule, in both
# routes; one it takes gives the build the step that writes the manifests.
# writes_manifests ROUTE TARGET: the manifests are written by the installer's own link step (its
# POST_BUILD), so that building the installer's target alone, as README tells, always leaves
# manifests that match it; a target of their own would be left out of that build.
writes_manifests() {
    local link
    link=$(awk -v out="build $2" 'index($0, out ":") == 1 || index($0, out ".exe:") == 1 { on = 1 } on && /^$/ { exit } on' \
               "$work/build/build.ninja")
    [ -n "$link" ] || fail "$1: build.ninja has no link step of $2"
    grep -q -- "winget_manifests.py --identifier=BrightwaterAudio.Lumen" <<<"$link" \
        || fail "$1: the link step of $2 does not write the winget manifests"
}
product
rule="is not one winget takes: an identifier is 2 to 8 parts separated by '.'"
if output=$(configure dash-d -DMARQUILL_PAYLOAD="$folder" "-DMARQUILL_WINGET_IDENTIFIER=Brightwater Audio.Lumen" \
                             -DMARQUILL_INSTALLER_URL=https://example.com/Lumen.exe); then
    fail "dash-d: configured with the winget identifier 'Brightwater Audio.Lumen'"
fi
[[ $(tr -s ' \n' ' ' <<<"$output") == *"the winget identifier 'Brightwater Audio.Lumen' $rule"* ]] \
    || fail "dash-d: the refused identifier's configure did not say winget's rule: $output"
[ ! -f "$work/build/build.ninja" ] || fail "dash-d: a refused winget identifier generated a build"
output=$(configure dash-d -DMARQUILL_PAYLOAD="$folder" -DMARQUILL_WINGET_IDENTIFIER=BrightwaterAudio.Lumen \
                          -DMARQUILL_INSTALLER_URL=https://example.com/Lumen.exe) \
    || fail "dash-d: the winget identifier BrightwaterAudio.Lumen was refused: $output"
writes_manifests dash-d Marquill
rm -rf "$work/build"
output=$(function_args='WINGET_IDENTIFIER BrightwaterAudio.Lumen INSTALLER_URL https://example.com/Lumen.exe' configure function) \
    || fail "function: the winget identifier BrightwaterAudio.Lumen was refused: $output"
writes_manifests function Plugin_Installer
echo "the winget identifier at configure: passed"
echo "configure check: passed"
