#!/usr/bin/env bash
# The payload's compression: the sample product and a content library of LIBRARY_MB (default 200) MB
# in 150 files (half 16-bit audio-like WAV, a noisy tone as recordings are, half random bytes, as
# compressed audio is) packed with each of --compression stored, deflate and zstd: the archive's size
# and the packer's time; then each archive embedded in the installer (the Marquill_Big target, payload
# check off, as it is) and installed silently (/VERYSILENT /SUPPRESSMSGBOXES), ROUNDS times (default
# 3, medians) on Linux (the emulation: LINUX_BUILD, default build-dev) and, when WINDOWS_BUILD (default
# build-windows) has the Windows build, under Wine in a fresh 64-bit prefix each round. Every install is
# checked byte for byte against the library. Also the zstd CLI's and xz's sizes for the library, for
# comparison with what NSIS's LZMA would reach. Run scripts/build.sh or the dev build first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
library_mb=${LIBRARY_MB:-200}
rounds=${ROUNDS:-3}
linux=$(realpath "${LINUX_BUILD:-build-dev}")
windows=$(realpath -m "${WINDOWS_BUILD:-build-windows}")
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "$linux/big-payload/payload.zip" "$linux/Marquill_Big"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

product=$work/product
cp -r examples/Corvane "$product"
python3 - "$product/ContentLibrary/Samples" "$library_mb" <<'PY'
import array, math, os, random, struct, sys
folder, total = sys.argv[1], int(sys.argv[2]) << 20
os.makedirs(folder, exist_ok=True)
size = total // 150
for i in range(150):
    rng = random.Random(i)
    if i % 2:
        data = rng.randbytes(size)
        name = "Noise%03d.orv3" % i
    else:
        samples = (size - 44) // 2
        step = 2 * math.pi * (110 + 7 * i) / 44100
        noise = rng.randbytes(samples)
        pcm = array.array("h", (int(9000 * math.sin(k * step)) + 3 * (n - 128) for k, n in zip(range(samples), noise)))
        body = pcm.tobytes()
        header = b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 44100,
                                                                                         88200, 2, 16)
        data = header + b"data" + struct.pack("<I", len(body)) + body
        name = "Take%03d.wav" % i
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
PY
library_bytes=$(du -sb "$product/ContentLibrary" | cut -f1)
echo "library: $library_bytes bytes in 150 files (75 WAV, 75 random)"

timed() { # timed COMMAND...: prints the seconds it took
    local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    python3 -c "print('%.2f' % (($e - $s) / 1e9))"
}

printf '%-10s %14s %10s %26s %10s\n' method "sample bytes" "pack s" "sample + library bytes" "pack s"
for method in stored deflate zstd; do
    sample_s=$(timed python3 tools/pack_payload.py examples/Corvane --zip "$work/sample-$method.zip" --compression $method)
    pack_s=$(timed python3 tools/pack_payload.py "$product" --zip "$work/$method.zip" --compression $method)
    printf '%-10s %14d %10s %26d %10s\n' $method "$(stat -c %s "$work/sample-$method.zip")" "$sample_s" \
           "$(stat -c %s "$work/$method.zip")" "$pack_s"
done
tar -C "$product" -cf "$work/library.tar" ContentLibrary
printf 'the library as one tar: zstd -19 %d, xz -6 (LZMA2, solid) %d bytes\n' \
       "$(zstd -19 -T0 -q -c "$work/library.tar" | wc -c)" "$(xz -6 -T0 -c "$work/library.tar" | wc -c)"
rm "$work/library.tar"

# same_library FOLDER: whether the installed library below FOLDER is the product's, byte for byte.
same_library() {
    local first
    first=$(find "$1" -name Take000.wav -print -quit 2>/dev/null)
    [ -n "$first" ] && diff -rq "$product/ContentLibrary/Samples" "$(dirname "$first")" >/dev/null
}

echo "silent installation, seconds from start to end (median of $rounds):"
for method in stored deflate zstd; do
    mkdir -p "$linux/big-payload"
    cp "$work/$method.zip" "$linux/big-payload/payload.zip"
    cmake --build "$linux" --target Marquill_Big >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
    times=()
    for _ in $(seq "$rounds"); do
        system=$(mktemp -d)
        s=$(date +%s%N)
        MARQUILL_SYSTEM_ROOT=$system "$linux/Marquill_Big" /VERYSILENT /SUPPRESSMSGBOXES >/dev/null 2>&1 || {
            echo "the Linux installation ($method) failed" >&2; exit 1; }
        e=$(date +%s%N)
        same_library "$system" || { echo "the Linux installation ($method) differs from the library" >&2; exit 1; }
        rm -rf "$system"
        times+=("$(python3 -c "print('%.2f' % (($e - $s) / 1e9))")")
    done
    printf '  Linux, %-8s %6s s\n' $method "$(printf '%s\n' "${times[@]}" | median)"
done
rm -f "$linux/big-payload/payload.zip"

if [ -f "$windows/build.ninja" ]; then
    (
        source tests/wine/lib.sh
        for method in stored deflate zstd; do
            mkdir -p "$windows/big-payload"
            cp "$work/$method.zip" "$windows/big-payload/payload.zip"
            cmake --build "$windows" --target Marquill_Big >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
            times=()
            for _ in $(seq "$rounds"); do
                new_prefix win64
                C=$WINEPREFIX/drive_c
                ln -sf "$windows/Marquill_Big.exe" "$C/Marquill_Big.exe"
                s=$(date +%s%N)
                run_exe 'C:\Marquill_Big.exe /VERYSILENT /SUPPRESSMSGBOXES'
                e=$(date +%s%N)
                [ "$EXIT_CODE" = 0 ] || fail "the Wine installation ($method) ended with $EXIT_CODE"
                same_library "$C" || fail "the Wine installation ($method) differs from the library"
                times+=("$(python3 -c "print('%.2f' % (($e - $s) / 1e9))")")
                forget_server "$WINEPREFIX"
                rm -rf "$WINEPREFIX"
            done
            printf '  Wine,  %-8s %6s s\n' $method "$(printf '%s\n' "${times[@]}" | median)"
        done
        rm -f "$windows/big-payload/payload.zip" "$windows/Marquill_Big.exe"
    )
fi
