#!/usr/bin/env bash
# Reads the manifest, version resource, icon and import table back from the Windows executable.
set -euo pipefail
exe=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

file "$exe" | grep -q "PE32 executable (GUI) Intel 80386" || fail "not a 32-bit Windows GUI executable"

manifest=$(wrestool -x --raw --type=24 "$exe")
grep -q 'requestedExecutionLevel level="requireAdministrator"' <<<"$manifest" || fail "the manifest does not require administrator rights"
grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" || fail "no Common-Controls 6.0.0.0 dependency"
[ "$(grep -c '<supportedOS Id=' <<<"$manifest")" = 5 ] || fail "not the five supported systems"

version=$(wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' | grep -v '^$' | tr '\n' '|')
for pair in "FileDescription|Marquill" "ProductName|Marquill" "FileVersion|1.0.0" "ProductVersion|1.0.0"; do
    grep -q "|$pair|" <<<"|$version" || fail "version resource lacks $pair"
done

[ "$(wrestool -l --type=14 "$exe" | wc -l)" -ge 1 ] || fail "no icon"

# Windows looks for an imported DLL in the executable's own folder first unless the DLL is on its
# KnownDLLs list, so a DLL left beside the installer would run with its rights. Only DLLs on that
# list in every Windows from Vista to 10 may be imported at load time; the rest are delay-loaded
# (the delay-import table is not part of what objdump reads as imports).
known_dlls="advapi32 comdlg32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32 rpcrt4 shell32 shlwapi user32 ws2_32"
imports=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
grep -qx "kernel32.dll" <<<"$imports" || fail "no import table read (kernel32.dll missing from it)"
unknown=$(while read -r dll; do grep -qw "${dll%.dll}" <<<"$known_dlls" || echo "$dll"; done <<<"$imports")
[ -z "$unknown" ] || fail "imports DLLs off the KnownDLLs list at load time: $(echo $unknown)"
echo "resources: passed"
