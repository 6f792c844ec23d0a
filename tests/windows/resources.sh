#!/usr/bin/env bash
# Reads the manifest, version resource, icon and import table back from a Windows installer or the
# uninstaller it writes.
# Arguments: the executable, then what its version resource must say: the company (the maker), the
# product's full name, the product (the description is "<product> installer"), the version from
# version.txt and the numbers Windows shows for it; then, optionally, the icon file it must carry
# and what the program is ("installer", the default, or "uninstaller").
set -euo pipefail
exe=$1 company=$2 full_name=$3 product=$4 version=$5 numbers=$6 icon=${7:-} role=${8:-installer}
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$exe" ] || fail "no installer $exe"

file "$exe" | grep -q "PE32 executable (GUI) Intel 80386" || fail "not a 32-bit Windows GUI executable"
[ -z "$icon" ] || [ -f "$icon" ] || fail "no icon file $icon to compare with"

manifest=$(wrestool -x --raw --type=24 "$exe")
grep -q 'requestedExecutionLevel level="requireAdministrator"' <<<"$manifest" || fail "the manifest does not require administrator rights"
grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" || fail "no Common-Controls 6.0.0.0 dependency"
[ "$(grep -c '<supportedOS Id=' <<<"$manifest")" = 5 ] || fail "not the five supported systems"

grep -qF "<description>$product $role</description>" <<<"$manifest" || fail "the manifest's description is not '$product $role'"

info=$(wrestool -x --raw --type=16 "$exe" | python3 "$(dirname "$0")/version_info.py") || fail "no version resource read"
for pair in "CompanyName=$company" "ProductName=$full_name" "FileDescription=$product $role" \
            "FileVersion=$version" "ProductVersion=$version" "FileVersion#=$numbers" "ProductVersion#=$numbers" \
            "OriginalFilename=$(basename "$exe")"; do
    grep -qxF "$pair" <<<"$info" || fail "the version resource says $(tr '\n' '|' <<<"$info"), not $pair"
done

[ "$(wrestool -l --type=14 "$exe" | wc -l)" -ge 1 ] || fail "no icon"
if [ -n "$icon" ]; then
    # The icon group, written back out as an .ico file, is the icon file the build was given (wrestool
    # adds a few bytes of its own after it).
    wrestool -x --type=14 "$exe" | head -c "$(stat -c %s "$icon")" | cmp -s - "$icon" || fail "the icon is not $icon"
fi

# Windows looks for an imported DLL in the executable's own folder first unless the DLL is on its
# KnownDLLs list, so a DLL left beside the installer would run with its rights. Only DLLs on that
# list in every Windows from Vista to 10 may be imported at load time; the rest are delay-loaded
# (the delay-import table is not part of what objdump reads as imports).
known_dlls="advapi32 comdlg32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32 rpcrt4 shell32 shlwapi user32 ws2_32"
imports=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
grep -qx "kernel32.dll" <<<"$imports" || fail "no import table read (kernel32.dll missing from it)"
unknown=$(while read -r dll; do grep -qw "${dll%.dll}" <<<"$known_dlls" || echo "$dll"; done <<<"$imports")
[ -z "$unknown" ] || fail "imports DLLs off the KnownDLLs list at load time: $(echo $unknown)"
echo "resources of the $role $(basename "$exe"): passed"
