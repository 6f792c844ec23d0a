#!/usr/bin/env bash
# DLLs left in the download folder never run with the installer's rights. Beside the installer in
# C:\Downloads lie DLLs named like every DLL it imports off the KnownDLLs list or loads by name;
# each one records in a file when its code runs. With Windows' own order for such DLLs (native
# first), a whole installation runs as usual and none of them runs.
# Arguments: the Windows build folder, the payload archive.
source "$(dirname "$0")/lib.sh"
build=$1
archive=$2
here=$(cd "$(dirname "$0")" && pwd)
started=$(date +%s)
payload=$E2E_ROOT/payload
mkdir -p "$payload"
python3 "$(dirname "$0")/../tools/extract_payload.py" "$archive" "$payload"

# What the installer loads by name once it runs: its delay-loaded imports, the libraries JUCE
# loads itself (whether or not this build calls them), and libraries Windows' own DLLs load for
# a window. Any load-time import off the KnownDLLs list is planted as well.
planted="dxgi version winmm wininet wsock32
         shcore comctl32 uiautomationcore uxtheme dwmapi d2d1 dwrite iphlpapi netapi32 mapi32
         api-ms-win-core-winrt-l1-1-0"
known="advapi32 comdlg32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32 rpcrt4 shell32 shlwapi user32 ws2_32"
for dll in $(i686-w64-mingw32-objdump -p "$build/Marquill.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' \
             | tr '[:upper:]' '[:lower:]' | sed 's/\.dll$//'); do
    grep -qw -- "$dll" <<<"$known $planted" || planted="$planted $dll"
done
planted=$(echo $planted)

i686-w64-mingw32-gcc -shared -O2 -o "$E2E_ROOT/planted.dll" "$here/PlantedLibrary.c"

new_prefix win64
C=$WINEPREFIX/drive_c
pf64="$C/Program Files" pf32="$C/Program Files (x86)"
downloads=$C/Downloads
mkdir -p "$downloads" "$pf64/Common Files/Avid/Audio/Plug-Ins"
cp "$build/Marquill.exe" "$downloads/"
# Wine has no KnownDLLs, and its own user32 imports version.dll: with native-first order for that
# name, a version.dll beside any program that imports user32 runs before the program's first
# instruction; Windows' own user32 does not import it. It keeps Wine's default order (Wine
# then loads its builtin even from the planted file's path); the others are native-first.
wine_system_imports="version"
for dll in $planted; do
    cp "$E2E_ROOT/planted.dll" "$downloads/$dll.dll"
    grep -qw -- "$dll" <<<"$wine_system_imports" || WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$dll=n,b"
done
# Wine's log of every DLL loaded and where from, to show what went wrong.
export WINEDLLOVERRIDES WINEDEBUG=-all,+loaddll
echo "planted in C:\\Downloads: $planted"

same() { cmp -s "$payload/$1" "$2" || fail "$2 is not the payload's $1"; }

install_from_downloads() { # started from its folder, as a double click in the download folder does
    start_wine_window 'C:\Downloads\Marquill.exe' "$downloads"
    sleep 2
    click_in "$window" 597 550             # "I Agree"
    sleep 3
    click_until_box "$window" 597 550 "Please confirm the installation settings:"   # "Install Now!"
    click_button 1 "Please confirm the installation settings:"
    click_button 1 "Installation has finished!"
    wait_exit 120
    [ "$EXIT_CODE" = 0 ] || fail "the installation ended with $EXIT_CODE"
    same "VST 64bit/Corvane.dll" "$pf64/VSTPlugins/Orvessa/Corvane.dll"
    same "VST3 32bit/Corvane.vst3" "$pf32/Common Files/VST3/Orvessa/Corvane.vst3"
    diff -r "$payload/AAX/Corvane.aaxplugin" "$pf64/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin" >/dev/null \
        || fail "the AAX bundle differs from the payload"
}

# The journey runs in a subshell so that the planted DLLs are reported whether it ends or fails.
set +e
(set -e; install_from_downloads)
installed=$?
set -e
wineserver -k 2>/dev/null || true

ran=$(cd "$downloads" && for marker in *.dll.ran; do [ ! -e "$marker" ] || echo "${marker%.dll.ran}"; done)
# Wine reports a builtin DLL by the path of the file it found, which may be a planted one: only
# native code from there counts.
loaded=$(grep -a 'loaddll.*Loaded L"C:\\\\Downloads\\\\.*: native' "$E2E_ROOT/installer.log" | grep -av 'Marquill\.exe' || true)
[ -z "$loaded" ] || echo "$loaded" | sed 's/^/    /' >&2
[ -z "$ran" ] || fail "planted DLLs ran in the installer's process: $(echo $ran)"
[ -z "$loaded" ] || fail "DLLs were loaded from beside the installer"
[ "$installed" = 0 ] || fail "the installation beside the planted DLLs did not run as usual"
echo "planted DLLs: none of $(wc -w <<<"$planted") ran; passed in $(($(date +%s) - started)) s"
