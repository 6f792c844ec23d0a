#!/usr/bin/env bash
# An update of a 1 GB content library with the earlier version in place, against `unzip -o -q` of
# the same archive over an extracted copy, side by side on the same file system: wall time, CPU time
# (user + system) and peak memory, medians of ROUNDS rounds (default 3); and the peak memory of the
# sample's tiny payload installed the same way. Run scripts/build.sh first. WORK (default: a
# temporary folder on the build's file system) holds the systems and the unzipped copy.
set -euo pipefail
# One X server for the whole run, so that the figures are the installer's alone.
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
cd "$(dirname "$0")/.."
work=${WORK:-$(mktemp -d -p "$PWD/build")}
trap '[ -z "${WORK:-}" ] && rm -rf "$work"' EXIT
rounds=${ROUNDS:-3}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The 1 GB payload: sixteen 64 MiB library files of random bytes around the sample product.
python3 tests/bench/big_payload.py examples/Corvane build/big-payload/payload.zip 16 64
cmake --build build --target Marquill_Big >/dev/null
exe=$PWD/build/Marquill_Big zip=$PWD/build/tests/bench/Marquill_Big_payload_payload/payload.zip

# timed OUT CMD...: "wall-ms cpu-ms peak-KiB" of one run into OUT
timed() {
    local out=$1; shift
    local s e; s=$(date +%s%N)
    /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    read -r user sys peak < "$work/time.txt"
    echo "$(((e - s) / 1000000)) $(python3 -c "print(int(($user + $sys) * 1000))") $peak" >> "$out"
}

quiet=(/VERYSILENT /SUPPRESSMSGBOXES)
export MARQUILL_SYSTEM_ROOT="$work/C"
"$exe" "${quiet[@]}" /LOG="$work/first.log"   # the earlier version in place
unzip -o -q "$zip" -d "$work/unzipped"                   # and unzip's
: > "$work/ours.txt"; : > "$work/unzip.txt"
for _ in $(seq "$rounds"); do
    timed "$work/ours.txt" "$exe" "${quiet[@]}" /LOG="$work/update.log"
    grep -q "Installation has finished!" "$work/update.log" || { echo "the update failed:" >&2; cat "$work/update.log" >&2; exit 1; }
    timed "$work/unzip.txt" unzip -o -q "$zip" -d "$work/unzipped"
done

export MARQUILL_SYSTEM_ROOT="$work/tiny"
: > "$work/tiny.txt"
for _ in $(seq "$rounds"); do timed "$work/tiny.txt" "$PWD/build/Marquill" "${quiet[@]}"; done

col() { cut -d' ' -f"$1" "$2" | median; }
ow=$(col 1 "$work/ours.txt") oc=$(col 2 "$work/ours.txt") om=$(col 3 "$work/ours.txt")
uw=$(col 1 "$work/unzip.txt") uc=$(col 2 "$work/unzip.txt")
tm=$(col 3 "$work/tiny.txt")
echo "update of the 1 GB library: ${ow} ms, CPU ${oc} ms, peak ${om} KiB"
echo "unzip -o -q of the same archive: ${uw} ms, CPU ${uc} ms"
echo "the sample's tiny payload installed: peak ${tm} KiB"
python3 -c "print('time ratio %.2f (target 1.2), CPU ratio %.2f (target 1.3), peak memory %.1f MB above the tiny payload (target 64)' % ($ow/$uw, $oc/max($uc,1), ($om-$tm)/1024))"
echo "(medians of $rounds rounds)"
rm -rf build/big-payload "$zip" "$exe"
