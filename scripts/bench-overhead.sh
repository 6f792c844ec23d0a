#!/usr/bin/env bash
# A run's time beyond its file work: unattended installations (/VERYSILENT /SUPPRESSMSGBOXES /LOG)
# timed as whole processes, from start to exit, against `unzip -o -q` of the same payload archive
# into a fresh folder, side by side in each round: the sample product (a 29 KB archive: there the
# whole run is overhead) and the sample with a library of 150 files of 1.28 MiB, each half random
# and half text (a 101 MB archive that inflates to 226 MB, the sample's own 25 MB included;
# tests/bench/big_payload.py, embedded as Marquill_Big). Per case the medians of ROUNDS rounds (default 5) of the installer's time,
# unzip's and their difference (the overhead). The installer flushes every file to the disk
# before it renames it into place, unzip does not: that is part of the overhead. Each round
# installs into a fresh system: a run over an earlier installation searches for its plug-ins
# first, which is not the same run.
# On Linux (build/Marquill, else build-dev/Marquill; JUCE needs an X display there: a run
# without one is tried once and reported) and under Wine (build-windows/Marquill.exe, where
# scripts/setup-wine.sh succeeds; WINE_ROUNDS rounds, default ROUNDS) without a display (DISPLAY
# unset, as in CI, containers and remote shells) and on one. Run scripts/build.sh (or the
# build-dev build) and, for Wine, scripts/build-windows.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
repo=$PWD
rounds=${ROUNDS:-5}
wine_rounds=${WINE_ROUNDS:-$rounds}
linux=build
[ -x build/Marquill ] || linux=build-dev
[ -x $linux/Marquill ] || { echo "build/Marquill is missing: run scripts/build.sh" >&2; exit 1; }
wine_ok=no
if [ -f build-windows/Marquill.exe ] && bash scripts/setup-wine.sh >/dev/null; then
    wine_ok=yes
fi

# The Wine helpers bring the Linux ones (fail, a temporary folder that goes at the end).
source tests/wine/lib.sh
results=$E2E_ROOT/results
: > "$results"
quiet=(/VERYSILENT /SUPPRESSMSGBOXES)

# The library product, in each build that is measured; it goes at the end, as in bench-update.sh.
library_builds=($linux)
[ $wine_ok = no ] || library_builds+=(build-windows)
trap 'for b in "${library_builds[@]}"; do rm -rf "$b/big-payload" "$b/Marquill_Big_payload_payload/payload.zip" \
          "$b/Marquill_Big" "$b/Marquill_Big.exe"; done
      for p in "$E2E_ROOT"/prefix-*; do forget_server "$p"; done
      chmod -R u+rwX "$E2E_ROOT" 2>/dev/null || true; rm -rf "$E2E_ROOT"' EXIT
for b in "${library_builds[@]}"; do
    python3 tests/bench/big_payload.py examples/Corvane "$b/big-payload/payload.zip" 150 1.28 mixed
    cmake --build "$b" --target Marquill_Big >/dev/null
done

# timed CMD...: MS is the milliseconds from its start to its exit, CODE its exit code.
timed() {
    local s e
    sync
    s=$(date +%s%N)
    set +e
    timeout 600 "$@" >> "$E2E_ROOT/installer.log" 2>&1
    CODE=$?
    set -e
    e=$(date +%s%N)
    MS=$(((e - s) / 1000000))
}

# unzip_peer ZIP: the archive unzip is given for ZIP: ZIP itself, or, when ZIP holds Zstandard entries
# (which unzip cannot read), the same payload packed with deflate (made once).
unzip_peer() {
    local peer
    peer=$E2E_ROOT/peer-$(printf '%s' "$1" | md5sum | cut -c1-12).zip
    if [ ! -f "$peer" ]; then
        if python3 -c 'import sys, zipfile; sys.exit(0 if any(i.compress_type == 93 for i in zipfile.ZipFile(sys.argv[1]).infolist()) else 1)' "$1"; then
            python3 tools/pack_payload.py "$1" --zip "$peer" --compression deflate >/dev/null 2>&1 ||
                fail "the deflated copy of $1 for unzip could not be packed"
        else
            ln -s "$(realpath "$1")" "$peer"
        fi
    fi
    echo "$peer"
}

# unzip_round ZIP: unzip's time for the archive into a fresh folder, then the folder goes.
unzip_round() {
    local zip
    zip=$(unzip_peer "$1")
    rm -rf "$E2E_ROOT/unzipped"
    mkdir "$E2E_ROOT/unzipped"
    timed unzip -o -q "$zip" -d "$E2E_ROOT/unzipped"
    [ "$CODE" = 0 ] || fail "unzip of $1 ended with $CODE"
    UNZIP_MS=$MS
    rm -rf "$E2E_ROOT/unzipped"
}

# measure WHERE ZIP LOG FRESH INSTALL...: one untimed round (the first run of a program pays
# for what it loads once), then ROUNDS rounds of the timed installation into a fresh system (the
# function FRESH makes it) and unzip of ZIP. LOG is the installation's /LOG file as seen here.
measure() {
    local where=$1 zip=$2 log=$3 fresh=$4 round
    shift 4
    for round in $(seq 0 "$ROUNDS_NOW"); do
        $fresh
        rm -f "$log"
        timed "$@"
        [ "$CODE" = 0 ] || fail "$where: the installation ended with $CODE"
        tr -d '\r' < "$log" | grep -q "^Installation has finished!" || fail "$where: the installation did not finish: $(tail -n 3 "$log")"
        local install_ms=$MS
        unzip_round "$zip"
        [ "$round" = 0 ] || echo "$where|$install_ms|$UNZIP_MS" >> "$results"
    done
}

# Linux: a new emulated system for each round.
fresh_linux() {
    rm -rf "$MARQUILL_SYSTEM_ROOT"
    mkdir -p "$MARQUILL_SYSTEM_ROOT"
}
export MARQUILL_SYSTEM_ROOT=$E2E_ROOT/linux
sample_zip=$linux/Marquill_payload_payload/payload.zip library_zip=$linux/Marquill_Big_payload_payload/payload.zip
log=$E2E_ROOT/run.log
ROUNDS_NOW=$rounds
linux_off=no
fresh_linux
# A crash without a display is said in the line below; the shell's own notice of it is dropped.
code=$({ env -u DISPLAY timeout 60 "$repo/$linux/Marquill" "${quiet[@]}" "/LOG=$log" >> "$E2E_ROOT/installer.log" 2>&1
         echo $?; } 2>/dev/null)
if [ $code = 0 ]; then
    linux_off=yes
else
    echo "(Linux without a display: the installer ended with $code before its work; JUCE needs an X display there)"
fi
for display in off on; do
    [ $display = on ] || [ $linux_off = yes ] || continue
    run=()
    [ $display = on ] || run=(env -u DISPLAY)
    measure "linux, display $display, sample" "$sample_zip" "$log" fresh_linux \
        "${run[@]}" "$repo/$linux/Marquill" "${quiet[@]}" "/LOG=$log"
    measure "linux, display $display, library" "$library_zip" "$log" fresh_linux \
        "${run[@]}" "$repo/$linux/Marquill_Big" "${quiet[@]}" "/LOG=$log"
done
unset MARQUILL_SYSTEM_ROOT

# Wine: a new prefix for each round, with its server and services already up (started by an
# untimed command), as a Windows machine has its system running before an installer starts.
fresh_wine() {
    new_prefix win64
    C=$WINEPREFIX/drive_c
    cp build-windows/Marquill.exe build-windows/Marquill_Big.exe "$C/"
    wineserver -p
    "${run[@]}" cmd /c exit >> "$E2E_ROOT/installer.log" 2>&1
}
if [ $wine_ok = yes ]; then
    ROUNDS_NOW=$wine_rounds
    wlog=$E2E_ROOT/prefix-win64/drive_c/run.log
    for display in off on; do
        run=(wine)
        [ $display = on ] || run=(env -u DISPLAY wine)
        measure "wine, display $display, sample" build-windows/Marquill_payload_payload/payload.zip "$wlog" fresh_wine \
            "${run[@]}" 'C:\Marquill.exe' "${quiet[@]}" '/LOG=C:\run.log'
        measure "wine, display $display, library" build-windows/Marquill_Big_payload_payload/payload.zip "$wlog" fresh_wine \
            "${run[@]}" 'C:\Marquill_Big.exe' "${quiet[@]}" '/LOG=C:\run.log'
    done
    forget_server "$WINEPREFIX"
else
    echo "(no Wine figures: build-windows/Marquill.exe is missing or this machine cannot run it)"
fi

python3 - "$results" "$(stat -c %s "$sample_zip")" "$(stat -c %s "$library_zip")" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    where, ours, unzip = line.strip().split("|")
    runs.setdefault(where, []).append((int(ours), int(unzip)))
print("archives: sample %d bytes, library %d bytes" % (int(sys.argv[2]), int(sys.argv[3])))
for where, pairs in runs.items():
    ours = statistics.median(p[0] for p in pairs)
    unzip = statistics.median(p[1] for p in pairs)
    overhead = statistics.median(p[0] - p[1] for p in pairs)
    print("%-28s installer %6d ms, unzip -o -q %6d ms, overhead %6d ms (medians of %d rounds)"
          % (where + ":", ours, unzip, overhead, len(pairs)))
PY
