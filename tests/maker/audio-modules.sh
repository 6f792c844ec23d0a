#!/usr/bin/env bash
# A maker's plug-in that links juce_audio_utils and reads a WAV file (tests/maker/audio-modules), built by
# the README's route for both widths: this repository as its marquill/ folder, the 64-bit plug-in, then the
# 32-bit one and the installer carrying both. The build shows the maker's product alone: no configure
# or build line about our samples (Corvane, Tessel) or test installers, none of their targets, and the
# payload that passed told in one line.
# Arguments: this repository, and a work folder (emptied first; a fixed one lets ccache find its objects).
set -euo pipefail
repo=$1
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
project=$work/Lumen
mkdir -p "$project"
cp -r "$repo/tests/maker/audio-modules/." "$project/"
ln -s "$repo" "$project/marquill"
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

# step LOG COMMAND...: runs a step of the build in the project's folder, its output kept in LOG.
step() {
    local log=$1
    shift
    (cd "$project" && "$@") > "$work/$log" 2>&1 || { tail -n 40 "$work/$log" >&2; fail "$* failed (log above)"; }
}
step configure64.txt cmake -S . -B build-win64 -G Ninja -DCMAKE_BUILD_TYPE=Release --toolchain marquill/cmake/toolchain-mingw64.cmake
step build64.txt cmake --build build-win64 --target Lumen_VST3
step configure32.txt cmake -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release --toolchain marquill/cmake/toolchain-mingw32.cmake \
    "-DLUMEN_64BIT_BUILD=$project/build-win64"
step build32.txt cmake --build build-win32

# Ours would show as the samples' names, the test installers' targets, a payload warning or a CMake
# warning of any kind (a developer warning included).
ours='Corvane|Tessel|Marquill_[A-Z]|Lumen Branding Check|test installer|no host will load it|CMake (Warning|Deprecation)'
for log in configure64.txt build64.txt configure32.txt build32.txt; do
    found=$(grep -E "$ours" "$work/$log" || true)
    [ -z "$found" ] || fail "$log shows what is not the maker's:"$'\n'"$found"
done
for build in build-win64 build-win32; do
    # Named from the build folder, where ninja names them by absolute paths.
    targets=$(ninja -C "$project/$build" -t targets all | cut -d: -f1 | sed "s|^$project/$build/||")
    found=$(grep -E '(^|/)(Marquill(_[A-Z][A-Za-z]*)?|Lumen Branding Check)(\.exe)?$|^marquill/(examples|tests)/' <<<"$targets" || true)
    [ -z "$found" ] || fail "$build has targets of our samples or tests:"$'\n'"$found"
done
passed=$(grep -c "Lumen_Installer: the payload passes its check: VST3 32bit/Lumen.vst3 (the build makes it), VST3 64bit/Lumen.vst3, metaData; [0-9]* files, " \
         "$work/configure32.txt" || true)
[ "$passed" = 1 ] || fail "the 32-bit configure does not tell the payload that passed in one line:"$'\n'"$(cat "$work/configure32.txt")"

# Both plug-ins, with JUCE's WAV reader in them (its format's name is a string of the binary).
check_plugin() {
    local plugin=$1 type=$2 tools=$3
    file "$plugin" | grep -Eq "$type" || fail "no plug-in of the type '$type': $(file "$plugin")"
    local table
    table=$("$tools-objdump" -p "$plugin")
    grep -Eq "^[[:space:]]*\[ *[0-9]+\] +GetPluginFactory$" <<<"$table" || fail "$plugin does not export GetPluginFactory"
    grep -q "WAV file" "$plugin" || fail "$plugin has no WAV reader in it"
}
check_plugin "$project/build-win64/Lumen_artefacts/Release/VST3/Lumen.vst3/Contents/x86_64-win/Lumen.vst3" \
    'PE32\+ executable \(DLL\).*x86-64' x86_64-w64-mingw32
check_plugin "$project/build-win32/Lumen_artefacts/Release/VST3/Lumen.vst3/Contents/x86-win/Lumen.vst3" \
    'PE32 executable \(DLL\).*Intel 80386' i686-w64-mingw32
file "$project/build-win32/Lumen_Installer.exe" | grep -q "PE32 executable (GUI) Intel 80386" \
    || fail "no 32-bit Windows installer Lumen_Installer.exe"
echo "audio modules: passed"
