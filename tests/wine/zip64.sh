#!/usr/bin/env bash
# The zip64 reader in the installer's kind of process, 32-bit under Wine: an entry past 4 GB and
# one whose header lies beyond it, read from a stream that makes the archive's bytes up as they
# are read (nothing of 4 GB is written to the disk or held in memory).
# Arguments: the Windows build folder (marquill_zip64_check.exe).
source "$(dirname "$0")/lib.sh"
build=$1
started=$(date +%s)

new_prefix win64
cp "$build/marquill_zip64_check.exe" "$WINEPREFIX/drive_c/"
code=0
report=$(wine 'C:\marquill_zip64_check.exe' 2>/dev/null | tr -d '\r') || code=$?
echo "$report" | sed 's/^/    /'
grep -qx "size_t: 32 bits" <<<"$report" || fail "the check did not run as a 32-bit process"
[ "$code" = 0 ] || fail "$code zip64 checks failed"
[ "$(grep -c '^ok ' <<<"$report")" = 5 ] || fail "not every zip64 check ran"
wineserver -k 2>/dev/null || true
echo "wine zip64: passed in $(($(date +%s) - started)) s"
