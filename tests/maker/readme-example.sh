#!/usr/bin/env bash
# Builds the README's example JUCE project, its CMake text and its build commands taken from the README
# as they stand there, in clean build folders: on Linux (the plug-in, and the reason the installer is not
# made there) and for Windows with MinGW-w64 (the 32-bit plug-in, and Tessel_Installer.exe carrying it).
# Arguments: this repository, and a work folder (emptied first; a fixed one lets ccache find its objects).
set -euo pipefail
repo=$1
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

# The first block of the language given after the README's heading of the JUCE route.
block() {
    awk -v fence='```'"$1" '/^### From your JUCE project/ {on = 1}
                            on && $0 == fence {inside = 1; next}
                            inside && $0 == "```" {exit}
                            inside {print}' "$repo/README.md"
}

rm -rf "$work"
project=$work/Tessel
mkdir -p "$project/installer"
block cmake > "$project/CMakeLists.txt"
block sh > "$work/commands.sh"
grep -q marquill_add_product_installer "$project/CMakeLists.txt" || fail "no example found in the README"
grep -q toolchain-mingw32 "$work/commands.sh" || fail "no MinGW build commands found in the README"
mkdir -p "$project/Source" && cp "$repo/tests/maker/readme-example-source/PluginProcessor.cpp" "$project/Source/"
cp -r "$repo/examples/Tessel/installer/metaData" "$project/installer/"
ln -s "$repo" "$project/marquill"

# The example's own targets are compiled through ccache too, where it is there (the README's text has no
# launcher; this one comes from the environment).
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

started=$(date +%s)
(cd "$project" && bash -euo pipefail -x "$work/commands.sh") > "$work/log.txt" 2>&1 \
    || { tail -n 60 "$work/log.txt" >&2; fail "the README's commands failed (log above)"; }
echo "built in $(($(date +%s) - started)) s"

# Linux: the plug-in, and the message saying why the installer is made elsewhere.
[ -f "$project/build/Tessel_artefacts/Release/VST3/Tessel.vst3/Contents/x86_64-linux/Tessel.so" ] \
    || fail "the Linux build made no VST 3 bundle"
grep -q "Tessel_Installer is made by the 32-bit Windows build" "$work/log.txt" || fail "the Linux build does not say why it makes no installer"

# Windows: the installer, and in its payload the very plug-in this build made.
exe=$project/build-windows/Tessel_Installer.exe
plugin=$project/build-windows/Tessel_artefacts/Release/VST3/Tessel.vst3/Contents/x86-win/Tessel.vst3
file "$exe" | grep -q "PE32 executable (GUI) Intel 80386" || fail "no 32-bit Windows installer $exe"
file "$plugin" | grep -q "PE32 executable (DLL).*Intel 80386" || fail "no 32-bit Windows plug-in $plugin"
# What a host on a user's machine needs of it: the entry points under their plain names (a host asks for
# "GetPluginFactory", never "GetPluginFactory@0"), and no DLL but Windows' own (MinGW's runtime, zlib).
table=$(i686-w64-mingw32-objdump -p "$plugin")
for entry in GetPluginFactory InitDll ExitDll; do
    grep -Eq "^[[:space:]]*\[ *[0-9]+\] +$entry$" <<< "$table" || fail "the plug-in does not export $entry under that name"
done
foreign=$(grep -Ei "DLL Name: (lib|zlib)" <<< "$table" || true)
[ -z "$foreign" ] || fail "the plug-in needs DLLs that no user has: $foreign"
# The installer's delay-loaded system DLLs are for programs: a plug-in linked with them failed to load in a
# 32-bit host under Wine. Delay imports are not in the table above, but their descriptors are symbols.
symbols=$(i686-w64-mingw32-nm "$plugin")
grep -q GetPluginFactory <<< "$symbols" || fail "the plug-in has no symbol table to check"
! grep -qE '__DELAY_IMPORT_DESCRIPTOR_|delayLoadHelper' <<< "$symbols" || fail "the plug-in delay-loads system DLLs"
zip=$project/build-windows/Tessel_Installer_payload_payload/payload.zip
unzip -p "$zip" "VST3 32bit/Tessel.vst3/Contents/x86-win/Tessel.vst3" | cmp -s - "$plugin" \
    || fail "the installer's payload does not carry the plug-in the build made"
wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' | grep -qx "Tessel Granular Mosaic" \
    || fail "the installer's version resource does not name the product"
echo "readme example: passed"
