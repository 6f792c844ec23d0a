#!/usr/bin/env bash
# A content library installed from data files beside the installer, against `unzip -o -q` of the same
# archive on the same file system, and the installer's peak memory against the sample's tiny payload
# installed the same way. The library: FILES incompressible files (default 2000) of SIZE_GB gigabytes
# in all (default 20; a smaller size makes a quick run), generated, packed by the build into data files
# of the default 2 GB (Marquill_BenchLibrary, tests/bench/CMakeLists.txt). Unattended runs of the Linux
# build on the emulated system (Wine's file work under qemu would measure the emulator). Each round
# installs into a fresh system and unzips into a fresh folder, one after the other, each removed
# before the next, so that the disk holds the data files, the archive unzip reads and one copy:
# about three times SIZE_GB. Run scripts/build.sh first (BUILD: its folder, default build).
set -euo pipefail
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
cd "$(dirname "$0")/.."
build=${BUILD:-build}
size_gb=${SIZE_GB:-20}
files=${FILES:-2000}
rounds=${ROUNDS:-3}
work=$(mktemp -d -p "$PWD/$build")
exe=$PWD/$build/Marquill_BenchLibrary
trap 'rm -rf "$work" "$build/bench-library" "$exe" "$build"/Marquill_BenchLibrary-*.bin' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

bytes=$(python3 -c "print(int($size_gb * 1e9) // $files)")
s=$(date +%s)
python3 tests/bench/library_payload.py examples/Corvane "$build/bench-library/payload" "$files" "$bytes"
echo "generating $files files of $bytes bytes: $(($(date +%s) - s)) s"
s=$(date +%s)
cmake --build "$build" --target Marquill_BenchLibrary > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
echo "packing them into data files: $(($(date +%s) - s)) s"
rm -rf "$build/bench-library/payload/ContentLibrary"
ls -l "$build"/Marquill_BenchLibrary-*.bin | awk '{print "  " $5 " " $9}'

# The archive unzip reads: the data files are it, cut in pieces.
cat $(ls "$build"/Marquill_BenchLibrary-*.bin | sort -t- -k2 -n) > "$work/library.zip"

# timed OUT CMD...: "wall-ms peak-KiB" of one run into OUT
timed() {
    local out=$1; shift
    local s e; s=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time.txt" "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    echo "$(((e - s) / 1000000)) $(cat "$work/time.txt")" >> "$out"
}

quiet=(/VERYSILENT /SUPPRESSMSGBOXES)
: > "$work/ours.txt"; : > "$work/unzip.txt"; : > "$work/tiny.txt"
for round in $(seq "$rounds"); do
    export MARQUILL_SYSTEM_ROOT="$work/C"
    timed "$work/ours.txt" "$exe" "${quiet[@]}" /LOG="$work/install.log"
    grep -q "Installation has finished!" "$work/install.log" || { echo "the installation failed:" >&2; cat "$work/install.log" >&2; exit 1; }
    [ "$(find "$work/C/ProgramData" -name '*.orv3' | wc -l)" = "$files" ] || { echo "the library is not whole" >&2; exit 1; }
    rm -rf "$work/C"
    sync
    timed "$work/unzip.txt" unzip -o -q "$work/library.zip" -d "$work/unzipped"
    rm -rf "$work/unzipped"
    sync
    export MARQUILL_SYSTEM_ROOT="$work/tiny"
    timed "$work/tiny.txt" "$PWD/$build/Marquill" "${quiet[@]}"
    rm -rf "$work/tiny"
    echo "round $round: $(tail -1 "$work/ours.txt") against unzip's $(tail -1 "$work/unzip.txt") (ms, KiB)"
done

col() { cut -d' ' -f"$1" "$2" | median; }
ow=$(col 1 "$work/ours.txt") om=$(col 2 "$work/ours.txt") uw=$(col 1 "$work/unzip.txt") tm=$(col 2 "$work/tiny.txt")
echo "installing the $size_gb GB library of $files files from its data files: ${ow} ms, peak ${om} KiB"
echo "unzip -o -q of the same archive: ${uw} ms"
echo "the sample's tiny payload installed: peak ${tm} KiB"
python3 -c "print('time ratio %.2f (target 1.1), peak memory %.1f MB above the tiny payload (target 64)' % ($ow/$uw, ($om-$tm)/1024))"
echo "(medians of $rounds rounds)"
