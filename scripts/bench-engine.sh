#!/usr/bin/env bash
# Measures, side by side in one run on the same file system:
#  - a search walk of a 100,000-entry tree against `find -iname` (the search timed as the installer
#    runs one: with its fonts already loaded by a first search of an empty folder);
#  - extracting a 200 MB content library of 150 files against `unzip -o -q`;
#  - sizing that library through the payload operations (peak memory against the archive's).
# Run scripts/build.sh first. WORK (default: a temporary folder) holds the generated data.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$PWD/build/tests/marquill_benchmarks
work=${WORK:-$(mktemp -d)}
trap '[ -z "${WORK:-}" ] && rm -rf "$work"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(((e - s) / 1000000)); }
display() { if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a "$@"; fi; }

echo "== search: 100,000 entries"
tree="$work/tree"
if [ ! -d "$tree" ]; then
    python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
for a in range(100):
    for b in range(20):
        d = os.path.join(root, "d%02d" % a, "s%02d" % b)
        os.makedirs(d)
        for c in range(49):
            open(os.path.join(d, "f%02d.orv3" % c if c % 7 else "f%02d.dat" % c), "w").close()
PY
fi
echo "entries: $(find "$tree" | wc -l)"
find "$tree" >/dev/null  # warm the cache for both
# Side by side: each round runs both, so that a busy moment of the machine hits both alike.
ours=(); theirs=()
for _ in 1 2 3 4 5; do
    ours+=($(display "$bench" search "$tree" "*.orv3" | sed -n 's/elapsed: \([0-9]*\) ms/\1/p'))
    theirs+=($(ms find "$tree" -type f -iname "*.orv3"))
done
o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
echo "runSearch: ${o} ms   find -iname: ${t} ms   ratio: $(python3 -c "print(round($o/max($t,1),2))")   (medians of five rounds)"

echo "== extraction: 200 MB content library of 150 files"
archive="$work/library.zip"
if [ ! -f "$archive" ]; then
    python3 - "$archive" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    # A complete product around the library, so that the installer starts without a box.
    for name, value in [("productName", "Bench"), ("productNameAdd", "Lab"), ("version", "1"), ("license", "-"), ("FullName", "")]:
        z.writestr("metaData/%s.txt" % name, value)
    z.writestr("metaData/logo.svg", "<svg/>")
    for item in ["VST 64bit/Bench.dll", "VST3 64bit/Bench.vst3", "AAX/Bench.aaxplugin/x"]:
        z.writestr(item, "x")
    z.writestr("ContentLibrary/", b"")
    for i in range(150):
        # Half random, half text: deflate has work to do, as with real samples and presets.
        data = os.urandom(666_667) + (b"preset line %d\n" % i) * 45000
        z.writestr("ContentLibrary/p%03d.orv3" % i, data[:1_333_333])
PY
fi
echo "archive: $(du -h "$archive" | cut -f1)"
dest="$work/extract"
ours=(); theirs=()
for _ in 1 2 3; do
    rm -rf "$dest" "$work/unzip"; mkdir -p "$dest" "$work/unzip"; sync
    ours+=($(display "$bench" extract "$archive" "ContentLibrary/" "$dest" | sed -n 's/elapsed: \([0-9]*\) ms/\1/p'))
    sync
    theirs+=($(ms unzip -o -q "$archive" "ContentLibrary/*" -d "$work/unzip"))
done
o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
cmp -s "$dest/p042.orv3" "$work/unzip/ContentLibrary/p042.orv3" || { echo "extracted files differ"; exit 1; }
echo "extractPayloadFolder: ${o} ms   unzip -o -q: ${t} ms   ratio: $(python3 -c "print(round($o/max($t,1),2))")"

echo "== sizing the library (memory must not grow with the largest entry)"
display "$bench" size "$archive" "ContentLibrary/" | sed 's/^/  /'
