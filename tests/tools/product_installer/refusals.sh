#!/usr/bin/env bash
# What a maker's project gets wrong is refused when it configures, with a message that names the
# mistake. Each case is a plug-in project that adds this repository and calls the function.
# Arguments: this repository, and the stand-ins for the sample Tessel's payload (tools/tessel_stand_ins.py).
set -euo pipefail
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$repo" "$work/marquill"
meta=marquill/examples/Tessel/installer/metaData
bundle32="$2/VST3 32bit/Tessel.vst3"

# refused CALL_ARGUMENTS EXPECTED [BEFORE]: the configure fails, saying EXPECTED (BEFORE: the
# project's lines before the call).
refused() {
    rm -rf "$work/build"
    printf 'cmake_minimum_required (VERSION 3.22)\nproject (Plugin LANGUAGES C CXX ASM)\nadd_subdirectory (marquill EXCLUDE_FROM_ALL)\n%s\nmarquill_add_product_installer (Plugin_Installer %s)\n' \
        "${3:-}" "$1" > "$work/CMakeLists.txt"
    if output=$(cmake -S "$work" -B "$work/build" 2>&1); then
        echo "FAIL: configured with $1" >&2
        exit 1
    fi
    output=$(tr -s ' \n' ' ' <<< "$output")
    [[ $output == *"$2"* ]] || { echo "FAIL: with $1 the configure said: $output" >&2; exit 1; }
}

refused "METADATA $meta VST3_64 \"\${UNSET}\" VST3_32 \"$bundle32\"" 'VST3_64 is given an empty value'
refused "METADATA $meta VST3_64 Plugin_VST3 VST3_32 \"$bundle32\"" "VST3_64 'Plugin_VST3' names no target"
refused "METADATA $meta CONTENT_LIBRARY marquill/examples" 'no plug-in given'
refused "METADATA $meta CLAP_32 marquill_core" "CLAP_32 names the target 'marquill_core', which is no shared or module library"
refused "VST3_32 \"$bundle32\"" 'METADATA <folder> is required'
refused "METADATA $meta VST3_32 \"$bundle32\" CONTENT_LIBRARY $meta/license.txt" "CONTENT_LIBRARY '$work/$meta/license.txt' is a file: give the library's folder"
refused "METADATA $meta VST3_32 \"$bundle32\" MAKER \"\${UNSET}\"" 'MAKER is given an empty value'
# A standalone program is a program: a library target is none, and a folder must hold <product>.exe.
refused "METADATA $meta STANDALONE_32 Plugin_Code" "STANDALONE_32 names the target 'Plugin_Code', a STATIC_LIBRARY: it takes a program" \
    'add_library (Plugin_Code STATIC IMPORTED)'
mkdir -p "$work/Standalone build"
printf 'MZ' > "$work/Standalone build/Plugin.exe"
refused "METADATA $meta STANDALONE_64 \"Standalone build\"" "it has no program 'Tessel.exe', which its shortcuts start; it holds: Plugin.exe"
# winget would refuse the package: the configure says winget's rule before anything is judged.
winget="METADATA $meta VST3_32 \"$bundle32\""
refused "$winget WINGET_IDENTIFIER \"Brightwater Audio.Lumen\" INSTALLER_URL https://example.com/Lumen.exe" \
    "the winget identifier 'Brightwater Audio.Lumen' is not one winget takes: an identifier is 2 to 8 parts separated by '.'"
refused "$winget WINGET_IDENTIFIER Lumen INSTALLER_URL https://example.com/Lumen.exe" "the winget identifier 'Lumen' is not one winget takes"
refused "$winget WINGET_IDENTIFIER BrightwaterAudio.Lumen" \
    "the winget identifier 'BrightwaterAudio.Lumen' is given without the address the installer is downloaded from"
refused "$winget WINGET_IDENTIFIER BrightwaterAudio.Lumen INSTALLER_URL ftp://example.com/Lumen.exe" \
    "the installer's address 'ftp://example.com/Lumen.exe' is not one winget takes"
refused "$winget WINGET_IDENTIFIER \"\${UNSET}\" INSTALLER_URL https://example.com/Lumen.exe" 'WINGET_IDENTIFIER is given an empty value'
# A value with a line break at its end, as file (READ) gives one, is no identifier or address.
refused "$winget WINGET_IDENTIFIER \"BrightwaterAudio.Lumen\\n\" INSTALLER_URL https://example.com/Lumen.exe" \
    "the winget identifier 'BrightwaterAudio.Lumen ' is not one winget takes"
refused "$winget WINGET_IDENTIFIER BrightwaterAudio.Lumen INSTALLER_URL \"https://example.com/Lumen.exe\\n\"" \
    "the installer's address 'https://example.com/Lumen.exe ' is not one winget takes"
echo "refusals: passed"
