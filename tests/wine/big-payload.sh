#!/usr/bin/env bash
# A product with a big content library (fifteen incompressible 64 MiB files by default: a payload
# of 1.007 GB, made here and never kept): the 32-bit Windows executable that embeds it starts under
# Wine and installs every item byte for byte. MARQUILL_BIG_FILES chooses the number. Under
# qemu-i386 (this project's machines run 32-bit Wine in it) an executable image must end below
# 0x40000000, where qemu places the first mappings of every process: sixteen files (a 1.09 GB
# image from 0x400000) fail there with "ShellExecuteEx failed: Not enough memory" before the
# program runs, as any image over 1020 MiB would. The archive is written as a ready .zip and
# embedded as it is (payload check off), and only the payload and the link are built: the rest of
# the Windows build is there. Arguments: the Windows build folder, the product whose plug-ins ride
# along (Tessel).
source "$(dirname "$0")/lib.sh"
build=$1
product=$2
files=${MARQUILL_BIG_FILES:-15}
mib=${MARQUILL_BIG_MIB:-64}
started=$(date +%s)
payload=$build/big-payload/payload.zip

# The four big things (the archive, the packer's copy of it, the object and the library that
# carry it, the executable) go when the test ends, whatever its outcome.
cleanup_big() {
    local folder=$build/tests/bench
    rm -rf "$build/big-payload" "$folder/Marquill_Big_payload_payload/payload.zip" "$build/Marquill_Big.exe" \
           "$build/Marquill_Big.exe.debug"
    find "$folder/CMakeFiles/Marquill_Big_payload.dir" -name '*.obj' -delete 2>/dev/null || true
    rm -f "$folder"/libMarquill_Big_payload.a
}
trap 'cleanup_big; for p in "$E2E_ROOT"/prefix-*; do forget_server "$p"; done
      chmod -R u+rwX "$E2E_ROOT" 2>/dev/null || true; rm -rf "$E2E_ROOT"' EXIT

# library_bytes INDEX SIZE: the bytes of library file INDEX, as the generator made them.
library_bytes() {
    # openssl ends on the broken pipe once head has its bytes, which is no failure here.
    (openssl enc -aes-128-ctr -K "$(printf '%032x' $(($1 + 1)))" -iv "$(printf '%032d' 0)" < /dev/zero 2>/dev/null || true) |
        head -c "$2"
}

s=$(date +%s)
python3 "$(dirname "$0")/../bench/big_payload.py" "$product" "$payload" "$files" "$mib"
echo "generating the $((files * mib)) MiB archive: $(($(date +%s) - s)) s"
[ -n "${MARQUILL_BIG_FILES:-}${MARQUILL_BIG_MIB:-}" ] || [ "$(stat -c %s "$payload")" -ge 1000000000 ] ||
    fail "the payload is smaller than a gigabyte"

s=$(date +%s)
cmake --build "$build" --target Marquill_Big >/dev/null
exe=$build/Marquill_Big.exe
echo "embedding and linking: $(($(date +%s) - s)) s ($(stat -c %s "$exe") bytes)"

# The chunks must lie one after another in the image, so that the installer reads the payload
# where it lies: each chunk starts where the one before it ends. The shipped executable is
# stripped; its symbols lie in the .debug file beside it.
chunks=$((($(stat -c %s "$payload") + 999999) / 1000000))
[ -f "$exe.debug" ] || fail "no $exe.debug beside the executable"
i686-w64-mingw32-nm "$exe.debug" | awk -v chunks="$chunks" '
    / _marquill_payload_chunk_[0-9]+$/ { n = substr ($3, 25) + 0; address[n] = strtonum ("0x" $1); if (n > last) last = n }
    END {
        if (last + 1 != chunks) { print "the image names " last + 1 " chunks, not " chunks; exit 1 }
        for (i = 1; i <= last; ++i)
            if (address[i] - address[i - 1] != 1000000) { print "chunk " i " does not follow chunk " i - 1; exit 1 }
    }' || fail "the payload's chunks do not lie one after another in the image"
headers=$(i686-w64-mingw32-objdump -p "$exe")
grep -q "large address aware" <<< "$headers" || fail "the executable is not large-address aware"

new_prefix win64
ln -s "$exe" "$WINEPREFIX/drive_c/Marquill_Big.exe"

s=$(date +%s)
start_wine_window 'C:\Marquill_Big.exe'
echo "start-up to the window: $(($(date +%s) - s)) s"

# While the window shows, the payload's section is mapped from the executable's file, page for page,
# not read into the process's own memory: Wine maps only an image laid out at the page size in its
# file. The Wine process of the installer is the one that maps the executable.
wine_pid=
for p in $(pgrep -f 'Marquill_Big\.exe' || true); do
    grep -qF "$(readlink -f "$exe")" "/proc/$p/maps" 2>/dev/null && wine_pid=$p
done
[ -n "$wine_pid" ] || fail "no process maps $exe"
mapping=$(python3 "$(dirname "$0")/payload_mapping.py" "$exe" "/proc/$wine_pid/maps") ||
    fail "the payload is not mapped from the executable's file: $mapping"
echo "$mapping"
sleep 2
click_in "$window" 597 550                                                        # "I Agree"
click_until_box "$window" 597 550 "Please confirm the installation settings:"   # "Install Now!"
click_button 1 "Please confirm the installation settings:"
s=$(date +%s)
wait_window "Installation has finished!" "" 1200 >/dev/null
echo "the installation: $(($(date +%s) - s)) s"
click_button 1 "Installation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the installation ended with $EXIT_CODE"

vst3="$WINEPREFIX/drive_c/Program Files/Common Files/VST3/Orvessa"
vst3x86="$WINEPREFIX/drive_c/Program Files (x86)/Common Files/VST3/Orvessa"
differs=$(diff -rq "$product/VST3 64bit/Tessel.vst3" "$vst3/Tessel.vst3" 2>&1) || fail "the 64-bit bundle differs: $differs"
differs=$(diff -rq "$product/VST3 32bit/Tessel.vst3" "$vst3x86/Tessel.vst3" 2>&1) || fail "the 32-bit bundle differs: $differs"

s=$(date +%s)
first=$(find "$WINEPREFIX/drive_c/ProgramData" -name Bank-00.orv3 -print -quit)
[ -n "$first" ] || fail "no library below C:\\ProgramData"
samples=$(dirname "$first")
[ "$(find "$samples" -type f | wc -l)" = "$files" ] || fail "$samples holds $(find "$samples" -type f | wc -l) files, not $files"
for ((i = 0; i < files; ++i)); do
    file=$(printf '%s/Bank-%02d.orv3' "$samples" $i)
    library_bytes $i $((mib * 1048576)) | cmp -s - "$file" || fail "$file differs from the payload's"
done
echo "comparing the library: $(($(date +%s) - s)) s"
echo "wine big payload: passed in $(($(date +%s) - started)) s"
