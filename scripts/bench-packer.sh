#!/usr/bin/env bash
# Packing a ready zip that inflates to far more than its size: peak memory and time of the packer
# (check on) against unzip reading every entry (unzip -t), and the packer's refusal of an entry
# that inflates past what an installer holds. SIZE_MB (default 1024) is the inflated size of the
# content library; the archive itself stays a few megabytes.
# Then a library of incompressible files (RANDOM_MB, default 256, of random bytes, as compressed audio
# is): the packer's time and the archive it writes (stored or deflated entries), and the time to read
# every entry of that archive back (unzip -t, and the installer's own reader when LIST_PAYLOAD names the
# build's marquill_list_payload, default build-dev's, which reads and checks every entry). PACKER names
# the packer to measure (default this tree's), so that another tree's packer can be compared.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${SIZE_MB:-1024}
random_mb=${RANDOM_MB:-256}
lister=${LIST_PAYLOAD:-build-dev/tests/marquill_list_payload}
packer=${PACKER:-tools/pack_payload.py}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sample product and a content library of four files of zeros, zipped with deflate.
python3 - "$work/bomb.zip" "$size_mb" <<'PY'
import os, sys, zipfile
out, size_mb = sys.argv[1], int(sys.argv[2])
piece = bytes(1 << 20)
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zf:
    for current, dirs, files in os.walk("examples/Corvane"):
        for name in files:
            path = os.path.join(current, name)
            zf.write(path, os.path.relpath(path, "examples/Corvane"))
    for i in range(4):
        info = zipfile.ZipInfo("ContentLibrary/Samples/Noise%d.orv3" % i)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.file_size = size_mb // 4 << 20
        with zf.open(info, "w") as f:
            for _ in range(size_mb // 4):
                f.write(piece)
PY

measure() { # measure LABEL COMMAND...: prints seconds and peak resident memory
    local label=$1; shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2> "$work/err" || true
    read -r seconds kb < <(tail -1 "$work/time")
    printf '%-44s %8s s %8d MB\n' "$label" "$seconds" $((kb / 1024))
}

echo "ready zip of $(($(stat -c %s "$work/bomb.zip") / 1024 / 1024)) MB inflating to about $size_mb MB"
measure "unzip -t (reads and checks every entry)" unzip -t "$work/bomb.zip"
measure "packer, check on" python3 "$packer" "$work/bomb.zip" --zip "$work/out.zip" --asm "$work/out.S"
grep -q "cannot be embedded" "$work/err" && { cat "$work/err"; exit 1; }
measure "packer again, payload unchanged" python3 "$packer" "$work/bomb.zip" --zip "$work/out.zip" \
        --asm "$work/out.S"

# One entry that claims more than an installer holds: refused before it is inflated.
python3 - "$work/bomb.zip" "$work/huge.zip" <<'PY'
import sys, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
    for info in zin.infolist():
        if not info.filename.startswith("ContentLibrary/"):
            zout.writestr(info, zin.read(info))
    info = zipfile.ZipInfo("ContentLibrary/Samples/Huge.orv3")
    info.compress_type = zipfile.ZIP_DEFLATED
    info.file_size = 3 << 30
    piece = bytes(1 << 20)
    with zout.open(info, "w", force_zip64=True) as f:
        for _ in range(3 << 10):
            f.write(piece)
PY
measure "packer, an entry of 3 GB (refused)" python3 "$packer" "$work/huge.zip" --zip "$work/out2.zip"
grep "rule:" "$work/err" | head -1

# A library of incompressible files: sixteen of random bytes beside the sample product.
mkdir -p "$work/noise"
cp -r examples/Corvane/. "$work/noise/"
python3 - "$work/noise/ContentLibrary/Samples" "$random_mb" <<'PY'
import os, sys
folder, size_mb = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
for i in range(16):
    with open(os.path.join(folder, "Noise%02d.orv3" % i), "wb") as f:
        for _ in range(size_mb // 16):
            f.write(os.urandom(1 << 20))
PY
echo "a library of $random_mb MB of random bytes"
measure "packer, incompressible library" python3 "$packer" "$work/noise" --zip "$work/noise.zip" --asm "$work/noise.S"
grep -q "cannot be embedded" "$work/err" && { cat "$work/err"; exit 1; }
python3 - "$work/noise.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as zf:
    infos = [i for i in zf.infolist() if i.filename.startswith("ContentLibrary/Samples/") and not i.is_dir()]
stored = sum(1 for i in infos if i.compress_type == zipfile.ZIP_STORED)
print("library files stored: %d of %d; archive %d bytes for %d bytes of files"
      % (stored, len(infos), sum(i.compress_size for i in infos), sum(i.file_size for i in infos)))
PY
measure "unzip -t of that archive (reads every entry)" unzip -t "$work/noise.zip"
if [ -x "$lister" ]; then
    measure "the installer's reader over that archive" "$lister" "$(realpath "$work/noise.zip")"
fi
