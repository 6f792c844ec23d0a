#!/usr/bin/env bash
# Marquill's Windows installer against NSIS installers (Debian's makensis, zlib and solid LZMA) of the
# same payload folders, side by side under Wine: installer size, a silent installation from process
# start to end, the installer process's peak memory (VmHWM) and CPU time, and the time from process
# start to the first window; `unzip` of Marquill's payload archive on Linux beside them. Each run
# has a fresh 64-bit prefix (a copy of the cached template), the rounds alternate the installers,
# and the table shows each figure's median.
#
# Payload A: the sample's plug-ins (examples/Corvane) and a content library of 150 files of 200 MB
# in all, half audio-like WAV data (16-bit PCM: high bytes that wander in small steps, noise in the
# low ones), half random bytes. Payload B: the sample's plug-ins and a library of 25 random files of
# 1.5 GB in all. The tiny payload is the sample itself.
#
# usage: scripts/bench-nsis.sh [SCALE [ROUNDS]]
#   SCALE (default 1) multiplies the libraries' sizes: 0.1 for a quick run. ROUNDS: default 3.
# Needs the Windows build (scripts/build-windows.sh, build-windows/) and Wine (scripts/setup-wine.sh).
# Everything generated (payloads, installers, prefixes) lies in a folder of build-windows that is
# deleted at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scale=${1:-1}
rounds=${2:-3}
build=$root/build-windows
bash scripts/install-deps.sh windows
bash scripts/install-deps.sh nsis
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
if [ ! -f "$build/Marquill.exe" ]; then
    echo "no $build/Marquill.exe: run scripts/build-windows.sh first" >&2
    exit 1
fi

source tests/wine/lib.sh
work=$build/bench-nsis
rm -rf "$work"
mkdir -p "$work"
cleanup_bench() {
    rm -rf "$work" "$build/big-payload" "$build/Marquill_Big.exe" "$build/Marquill_Big.exe.debug" \
           "$build/tests/bench/Marquill_Big_payload_payload/payload.zip"
    find "$build/tests/bench/CMakeFiles/Marquill_Big_payload.dir" -name '*.obj' -delete 2>/dev/null || true
    rm -f "$build/tests/bench/libMarquill_Big_payload.a"
}
trap 'cleanup_bench; for p in "$E2E_ROOT"/prefix-*; do forget_server "$p"; done
      chmod -R u+rwX "$E2E_ROOT" 2>/dev/null || true; rm -rf "$E2E_ROOT"' EXIT

# make_payload FOLDER FILES TOTAL_MB KIND: the sample's product with a content library of FILES
# files of TOTAL_MB (times the scale) in all; KIND "mixed" makes half of them WAV data.
make_payload() {
    rm -rf "$1"
    cp -r examples/Corvane "$1"
    python3 - "$1" "$2" "$3" "$4" "$scale" <<'PY'
import itertools, os, struct, sys
folder, files, total, kind, scale = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], float(sys.argv[5])
size = int(total * 1e6 * scale / files) // 4 * 4
library = os.path.join(folder, "ContentLibrary", "Samples")
os.makedirs(library)
# WAV data as recordings are: 16-bit samples whose high bytes wander in small steps and whose low
# bytes are noise (deflate takes almost nothing off such data, LZMA a few per cent).
steps = bytes(b % 7 for b in range(256))
def wandering(start, count):
    return bytes(itertools.accumulate(os.urandom(count).translate(steps), lambda a, b: (a + b - 3) & 0xff,
                                      initial=start))[1:]
for i in range(files):
    wav = kind == "mixed" and i % 2 == 0
    name = "Sample-%03d.orv3" % i if wav else "Bank-%03d.orv3" % i
    with open(os.path.join(library, name), "wb") as f:
        left = size
        if wav:
            f.write(b"RIFF" + struct.pack("<I", size - 8) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16)
                    + b"data" + struct.pack("<I", size - 44))
            left -= 44
        piece = 1 << 20
        high = 128
        while left > 0:
            n = min(piece, left)
            if wav:
                block = bytearray(os.urandom(n))
                walk = wandering(high, len(block[1::2]))
                block[1::2] = walk
                high = walk[-1] if walk else high
                f.write(block)
            else:
                f.write(os.urandom(n))
            left -= n
PY
}

# make_nsis FOLDER OUT COMPRESSOR: a plain NSIS installer of the folder, laid out as Marquill lays
# it out by default (the plug-in folders of both widths, the AAX bundle, the library below
# ProgramData), with an uninstaller and its installed-apps entry; /S installs it silently.
make_nsis() {
    local folder=$1 out=$2 compressor=$3 script=$2.nsi library=
    if [ -d "$folder/ContentLibrary" ]; then
        library="  SetOutPath \"\$APPDATA\\Orvessa\\Corvane\\Library.Corvane\"
  File /r \"$folder/ContentLibrary/*\""
    fi
    cat > "$script" <<EOF
Unicode true
SetCompressor $compressor
Name "Corvane"
OutFile "$out"
RequestExecutionLevel admin
InstallDir "\$PROGRAMFILES\\Orvessa\\Corvane"
LicenseData "$folder/metaData/license.txt"
Page license
Page instfiles
Function .onInit
  SetShellVarContext all
FunctionEnd
Function un.onInit
  SetShellVarContext all
FunctionEnd
Section
  SetOutPath "\$PROGRAMFILES64\\VSTPlugins\\Orvessa"
  File "$folder/VST 64bit/Corvane.dll"
  SetOutPath "\$PROGRAMFILES32\\VSTPlugins\\Orvessa"
  File "$folder/VST 32bit/Corvane.dll"
  SetOutPath "\$COMMONFILES64\\VST3\\Orvessa"
  File "$folder/VST3 64bit/Corvane.vst3"
  SetOutPath "\$COMMONFILES32\\VST3\\Orvessa"
  File "$folder/VST3 32bit/Corvane.vst3"
  SetOutPath "\$COMMONFILES64\\Avid\\Audio\\Plug-Ins\\Orvessa"
  File /r "$folder/AAX/Corvane.aaxplugin"
$library
  StrCpy \$INSTDIR "\$APPDATA\\Orvessa\\Corvane"
  SetOutPath "\$INSTDIR"
  WriteUninstaller "\$INSTDIR\\Uninstall.exe"
  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvessa Corvane" "DisplayName" "Corvane"
  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvessa Corvane" "UninstallString" '"\$INSTDIR\\Uninstall.exe"'
SectionEnd
Section Uninstall
  RMDir /r "\$APPDATA\\Orvessa\\Corvane"
  DeleteRegKey HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvessa Corvane"
SectionEnd
EOF
    makensis -V1 -WX "$script" >/dev/null
}

# make_marquill FOLDER OUT: the Windows installer of the folder (its payload packed as every
# installer's is, then embedded in the Windows build's Marquill_Big target).
make_marquill() {
    mkdir -p "$build/big-payload"
    python3 -B tools/pack_payload.py "$1" --zip "$build/big-payload/payload.zip" >/dev/null
    cmake --build "$build" --target Marquill_Big >/dev/null 2>&1
    mv "$build/Marquill_Big.exe" "$2"
    cp "$build/big-payload/payload.zip" "$2.zip"
}

# The Wine process that runs the executable NAME (the one that maps it), or nothing.
installer_process() {
    local p
    for p in $(pgrep -f "$1" 2>/dev/null || true); do
        if grep -q "$1" "/proc/$p/maps" 2>/dev/null && grep -qaF "WINEPREFIX=$WINEPREFIX" "/proc/$p/environ" 2>/dev/null; then
            echo "$p"
            return 0
        fi
    done
    return 0
}

# run_silent EXE ARGS...: one silent installation in a fresh prefix; appends "wall_s peak_kib cpu_s".
# Peak memory and CPU time are the installer process's own, read until it ends.
RESULT=
run_silent() {
    local exe=$1 name
    shift
    name=$(basename "$exe")
    new_prefix win64
    ln -s "$exe" "$WINEPREFIX/drive_c/$name"
    local s e pid= hwm=0 cpu=0 line
    local ticks
    ticks=$(getconf CLK_TCK)
    s=$(date +%s%N)
    wine "C:\\$name" "$@" > "$E2E_ROOT/installer.log" 2>&1 &
    local w=$!
    while kill -0 $w 2>/dev/null; do
        [ -n "$pid" ] || pid=$(installer_process "$name")
        if [ -n "$pid" ]; then
            line=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
            [ -n "$line" ] && hwm=$line
            line=$(awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$pid/stat" 2>/dev/null || true)
            [ -n "$line" ] && cpu=$line
        fi
        sleep 0.02
    done
    wait $w || true
    e=$(date +%s%N)
    [ -n "$pid" ] || { echo "no Wine process ran $name" >&2; exit 1; }
    # Both kinds install the library below ProgramData: a run that wrote nothing counts for nothing.
    [ -n "$(find "$WINEPREFIX/drive_c/ProgramData/Orvessa" -name '*.orv3' -print -quit 2>/dev/null)" ] ||
        { echo "$name $* installed no library" >&2; tail -n 5 "$E2E_ROOT/installer.log" >&2; exit 1; }
    RESULT="$(((e - s) / 1000000)) $hwm $cpu"
    forget_server "$WINEPREFIX"
    rm -rf "$WINEPREFIX"
}

# run_window EXE: the time from process start to the first visible window named "... Setup" or "... Setup: <page>" (both
# kinds name their window so), in a fresh prefix; appends "wall_s peak_kib 0".
run_window() {
    local exe=$1 name
    name=$(basename "$exe")
    new_prefix win64
    ln -s "$exe" "$WINEPREFIX/drive_c/$name"
    local s e pid hwm
    s=$(date +%s%N)
    wine "C:\\$name" > "$E2E_ROOT/installer.log" 2>&1 &
    local w=$!
    # Polled every 20 ms (xdotool's own --sync looks twice a second).
    local since=$SECONDS
    until xdotool search --onlyvisible --name ' Setup($|: )' >/dev/null 2>&1; do
        [ $((SECONDS - since)) -lt 120 ] && kill -0 $w 2>/dev/null ||
            { echo "$name showed no window" >&2; tail -n 5 "$E2E_ROOT/installer.log" >&2; exit 1; }
        sleep 0.02
    done
    e=$(date +%s%N)
    pid=$(installer_process "$name")
    hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    forget_server "$WINEPREFIX"
    wait $w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    RESULT="$(((e - s) / 1000000)) $hwm 0"
}

# run_unzip ZIP: the archive unpacked on Linux.
run_unzip() {
    local out=$work/unzipped
    rm -rf "$out"
    local s e
    s=$(date +%s%N)
    /usr/bin/time -f "%M %U %S" -o "$work/time.txt" unzip -q "$1" -d "$out"
    e=$(date +%s%N)
    rm -rf "$out"
    RESULT="$(((e - s) / 1000000)) $(awk '{ print $1, $2 + $3 }' "$work/time.txt")"
}

results=$work/results.tsv
: > "$results"
record() { echo "$1	$2	$RESULT" >> "$results"; }   # record PAYLOAD KIND

echo "making the payloads (scale $scale)"
make_payload "$work/A" 150 200 mixed
make_payload "$work/B" 25 1500 random
mkdir -p "$work/tiny"
cp -r examples/Corvane/. "$work/tiny"

for payload in tiny A B; do
    echo "building the installers of payload $payload"
    make_marquill "$work/$payload" "$work/marquill-$payload.exe"
    make_nsis "$work/$payload" "$work/nsis-zlib-$payload.exe" zlib
    make_nsis "$work/$payload" "$work/nsis-lzma-$payload.exe" "/SOLID lzma"
done
# Wine's template prefix is made before anything is timed.
make_template win64

sizes=$work/sizes.tsv
: > "$sizes"
for payload in tiny A B; do
    for kind in marquill nsis-zlib nsis-lzma; do
        echo "$payload	$kind	$(stat -c %s "$work/$kind-$payload.exe")" >> "$sizes"
    done
    echo "$payload	unzip	$(stat -c %s "$work/marquill-$payload.exe.zip")" >> "$sizes"
done

for ((round = 1; round <= rounds; ++round)); do
    echo "round $round of $rounds"
    for payload in A B; do
        run_silent "$work/marquill-$payload.exe" /VERYSILENT /SUPPRESSMSGBOXES; record $payload marquill
        run_silent "$work/nsis-zlib-$payload.exe" /S; record $payload nsis-zlib
        run_silent "$work/nsis-lzma-$payload.exe" /S; record $payload nsis-lzma
        run_unzip "$work/marquill-$payload.exe.zip"; record $payload unzip
    done
    for payload in tiny B; do
        for kind in marquill nsis-zlib nsis-lzma; do
            run_window "$work/$kind-$payload.exe"; record "window-$payload" $kind
        done
    done
done

python3 - "$results" "$sizes" "$scale" "$rounds" <<'PY'
import statistics, sys
results, sizes, scale, rounds = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
runs = {}
for line in open(results):
    payload, kind, wall, peak, cpu = line.split()
    runs.setdefault((payload, kind), []).append((int(wall) / 1000, int(peak) / 1024, float(cpu)))
size = {}
for line in open(sizes):
    payload, kind, n = line.split()
    size[(payload, kind)] = int(n) / 1e6
kinds = ["marquill", "nsis-zlib", "nsis-lzma", "unzip"]

def median(payload, kind, index, unit, digits=1):
    values = [run[index] for run in runs.get((payload, kind), [])]
    if not values:
        return ""
    return ("%." + str(digits) + "f %s") % (statistics.median(values), unit)

def row(name, cells):
    print("| %s | %s |" % (name, " | ".join(cells)))

print("Scale %s, %s rounds, medians; under Wine (fresh 64-bit prefix per run), unzip on Linux." % (scale, rounds))
print()
row("figure", ["Marquill", "NSIS zlib", "NSIS LZMA (solid)", "`unzip` on Linux"])
row("---", ["---"] * 4)
for payload in ["A", "B"]:
    row(payload + ": installer size", ["%.1f MB" % size[(payload, k)] if k != "unzip" else "(zip %.1f MB)" % size[(payload, k)] for k in kinds])
    row(payload + ": silent install, process start to end", [median(payload, k, 0, "s") for k in kinds])
    row(payload + ": peak memory (RSS)", [median(payload, k, 1, "MB", 0) for k in kinds])
    row(payload + ": CPU time", [median(payload, k, 2, "s") for k in kinds])
row("tiny payload: installer size", ["%.2f MB" % size[("tiny", k)] for k in kinds[:3]] + [""])
row("start to first window: tiny / B", ["%s / %s" % (median("window-tiny", k, 0, "s", 2), median("window-B", k, 0, "s", 2)) for k in kinds[:3]] + [""])
row("peak memory at the first window: tiny / B", ["%s / %s" % (median("window-tiny", k, 1, "MB", 0), median("window-B", k, 1, "MB", 0)) for k in kinds[:3]] + [""])
PY
