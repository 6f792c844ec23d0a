#!/usr/bin/env bash
# Reads the manifest, version resource and icon back from the Windows executable.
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
echo "resources: passed"
