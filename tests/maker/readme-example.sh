#!/usr/bin/env bash
# Builds the README's example JUCE project, examples/Tessel, as a maker would: its CMake text must be the
# README's, and the README's build commands, taken from there as they stand, run in a copy of the project
# with this repository as its marquill/ folder: the 64-bit Windows plug-in, then the 32-bit one and
# Tessel_Installer.exe carrying both. The build folders are left in the work folder (the checks under Wine
# install that installer); their paths are printed at the end.
# Arguments: this repository, and a work folder (emptied first; a fixed one lets ccache find its objects),
# where installer.txt names the installer at the end.
set -euo pipefail
repo=$1
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

# The first block of the language given after the README's heading of the JUCE route.
block() {
    awk -v fence='```'"$1" '/^### From your JUCE project to an installer$/ {on = 1}
                            on && $0 == fence {inside = 1; next}
                            inside && $0 == "```" {exit}
                            inside {print}' "$repo/README.md"
}

# The README shows the project's own CMakeLists.txt, not a text of its own.
example=$repo/examples/Tessel
differs=$(diff -u --label README.md --label examples/Tessel/CMakeLists.txt <(block cmake) "$example/CMakeLists.txt") \
    || fail "the README's CMake text is not examples/Tessel/CMakeLists.txt:"$'\n'"$differs"

rm -rf "$work"
project=$work/Tessel
mkdir -p "$project"
cp -r "$example/CMakeLists.txt" "$example/Source" "$example/installer" "$project/"
ln -s "$repo" "$project/marquill"
block sh > "$work/commands.sh"

# The build folders, as the commands name them.
build_folder() { sed -n "/$1/s/.*-B \\([^ ]*\\).*/\\1/p" "$work/commands.sh" | head -n 1; }
build64=$(build_folder toolchain-mingw64)
build32=$(build_folder toolchain-mingw32)
[ -n "$build64" ] && [ -n "$build32" ] || fail "the README's commands do not configure a 64-bit and a 32-bit MinGW build"
grep -q "TESSEL_64BIT_BUILD=\$PWD/$build64" "$work/commands.sh" \
    || fail "the README's 32-bit build does not take the 64-bit build's plug-in ($build64)"

# The example's own targets are compiled through ccache too, where it is there (the README's text has no
# launcher; this one comes from the environment).
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

# Each command is traced with the time it started, so that the time of each step can be told.
started=$(date +%s)
(cd "$project" && bash -euo pipefail -c 'PS4="+ \${EPOCHSECONDS} "; set -x; source "$0"' "$work/commands.sh") > "$work/log.txt" 2>&1 \
    || { tail -n 60 "$work/log.txt" >&2; fail "the README's commands failed (log above)"; }
ended=$(date +%s)
awk -v ended="$ended" '/^\++ [0-9]+ cmake / { if (command != "") printf "  %4d s  %s\n", $2 - at, command
                                            at = $2; command = substr ($0, length ($1 $2) + 3) }
                       END { printf "  %4d s  %s\n", ended - at, command }' "$work/log.txt"
echo "built in $((ended - started)) s"
grep -q "Tessel_Installer is made by the 32-bit Windows build, which takes this build's 64-bit plug-in" "$work/log.txt" \
    || fail "the 64-bit build does not say why it makes no installer"
# The maker's build shows the maker's product alone: nothing of our samples or test installers, no warning.
ours=$(grep -E "Corvane|Marquill_[A-Z]|Lumen Branding Check|no host will load it|CMake (Warning|Deprecation)" "$work/log.txt" || true)
[ -z "$ours" ] || fail "the README's build shows what is not the maker's:"$'\n'"$ours"
# A configure for Linux, where the plug-ins would be Linux ones, says why it makes no installer either.
cmake -S "$project" -B "$work/build-linux" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$work/linux.txt" 2>&1 \
    || { tail -n 30 "$work/linux.txt" >&2; fail "the project does not configure on Linux"; }
grep -q "Tessel_Installer is made by the 32-bit Windows build: the installer is a 32-bit Windows program, and this build's plug-ins are not Windows ones" \
    "$work/linux.txt" || fail "the Linux configure does not say why it makes no installer"

# check_plugin PLUGIN FILE_TYPE TOOL_PREFIX: the plug-in is a DLL of that type (as file(1) says it), with
# what a host on a user's machine needs of it: the entry points under their plain names (a host asks for
# "GetPluginFactory", never "GetPluginFactory@0"), and no DLL but Windows' own (MinGW's runtime, zlib).
check_plugin() {
    local plugin=$1 type=$2 tools=$3 table entry foreign symbols
    file "$plugin" | grep -Eq "$type" || fail "no plug-in of the type '$type': $(file "$plugin")"
    table=$("$tools-objdump" -p "$plugin")
    for entry in GetPluginFactory InitDll ExitDll; do
        grep -Eq "^[[:space:]]*\[ *[0-9]+\] +$entry$" <<< "$table" || fail "$plugin does not export $entry under that name"
    done
    foreign=$(grep -Ei "DLL Name: (lib|zlib)" <<< "$table" || true)
    [ -z "$foreign" ] || fail "$plugin needs DLLs that no user has: $foreign"
    # The installer's delay-loaded system DLLs are for programs: a plug-in linked with them failed to load
    # in a 32-bit host under Wine. Delay imports are not in the table above, but their descriptors are
    # symbols.
    symbols=$("$tools-nm" "$plugin")
    grep -q GetPluginFactory <<< "$symbols" || fail "$plugin has no symbol table to check"
    ! grep -qE '__DELAY_IMPORT_DESCRIPTOR_|delayLoadHelper' <<< "$symbols" || fail "$plugin delay-loads system DLLs"
}
bundle64=$project/$build64/Tessel_artefacts/Release/VST3/Tessel.vst3
bundle32=$project/$build32/Tessel_artefacts/Release/VST3/Tessel.vst3
check_plugin "$bundle64/Contents/x86_64-win/Tessel.vst3" 'PE32\+ executable \(DLL\).*x86-64' x86_64-w64-mingw32
check_plugin "$bundle32/Contents/x86-win/Tessel.vst3" 'PE32 executable \(DLL\).*Intel 80386' i686-w64-mingw32

# The installer, and in its payload both bundles these builds made, whole: every file of each, byte for
# byte, and nothing else.
exe=$project/$build32/Tessel_Installer.exe
file "$exe" | grep -q "PE32 executable (GUI) Intel 80386" || fail "no 32-bit Windows installer $exe"
zip=$project/$build32/Tessel_Installer_payload_payload/payload.zip
for pair in "VST3 64bit|$bundle64" "VST3 32bit|$bundle32"; do
    item="${pair%%|*}/Tessel.vst3"
    bundle=${pair#*|}
    carried=$(unzip -Z1 "$zip" "$item/*" | grep -v '/$' | sed "s|^$item/||" | sort)
    built=$(cd "$bundle" && find . -type f | sed 's|^\./||' | sort)
    [ -n "$built" ] || fail "the bundle $bundle holds no file"
    [ "$carried" = "$built" ] || fail "the payload's '$item/' holds other files than $bundle:"$'\n'"$(diff <(echo "$built") <(echo "$carried"))"
    while IFS= read -r name; do
        unzip -p "$zip" "$item/$name" | cmp -s - "$bundle/$name" || fail "the payload's '$item/$name' differs from the build's"
    done <<< "$built"
done
wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' | grep -qx "Tessel Granular Mosaic" \
    || fail "the installer's version resource does not name the product"
# The checks under Wine install this installer, wherever the README's commands put it.
echo "$exe" > "$work/installer.txt"
echo "the installer: $exe"
echo "the 64-bit bundle: $bundle64"
echo "the 32-bit bundle: $bundle32"
echo "readme example: passed"
