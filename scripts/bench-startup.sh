#!/usr/bin/env bash
# Start-up of an installer with a 25 MB payload against the same installer with a tiny one:
# time from process start to the window shown, and peak memory, over repeated runs; peak memory
# of a whole installation of each. Also reports how long embedding the 25 MB payload takes in an
# incremental build. Then the same for build/Marquill_Big, a 1 GB payload (a content library of
# sixteen incompressible 64 MiB files, tests/bench/big_payload.py), against build/Marquill (the
# sample product, 0.25 MB): run scripts/build.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
work=${WORK:-$PWD/build-bench}
mkdir -p "$work"

make_payload() { # make_payload FOLDER BYTES_PER_PLUGIN
    rm -rf "$1"; cp -r examples/Corvane "$1"
    python3 - "$1" "$2" <<'PY'
import os, sys
root, size = sys.argv[1], int(sys.argv[2])
for path in ["VST 32bit/Corvane.dll", "VST 64bit/Corvane.dll", "VST3 32bit/Corvane.vst3", "VST3 64bit/Corvane.vst3",
             "AAX/Corvane.aaxplugin/Contents/Win32/Corvane.aaxplugin", "AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin"]:
    with open(os.path.join(root, path), "wb") as f:
        f.write(os.urandom(size))  # incompressible: the archive is as large as the files
PY
}

make_payload "$work/payload-tiny" 1000
make_payload "$work/payload-25mb" 4200000

for kind in tiny 25mb; do
    cmake -S . -B "$work/build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARQUILL_BUILD_TESTS=OFF \
          -DMARQUILL_PAYLOAD="$work/payload-$kind" >/dev/null
    cmake --build "$work/build-$kind" >/dev/null
done
echo "payload archives: tiny $(stat -c %s "$work/build-tiny/Marquill_payload_payload/payload.zip") bytes," \
     "large $(stat -c %s "$work/build-25mb/Marquill_payload_payload/payload.zip") bytes"

# A new byte in one plug-in (the build follows the payload's bytes, not its files' times).
printf '%s' "$RANDOM" | dd of="$work/payload-25mb/VST 64bit/Corvane.dll" bs=1 seek=100 conv=notrunc status=none
s=$(date +%s%N); cmake --build "$work/build-25mb" >/dev/null; e=$(date +%s%N)
echo "re-embedding the 25 MB payload (pack, assemble, link): $(((e - s) / 1000000)) ms"

measure() { # measure EXE: prints "milliseconds peak-KiB" for one start
    local root; root=$(mktemp -d)
    local s e pid
    s=$(date +%s%N)
    MARQUILL_SYSTEM_ROOT="$root" "$1" >/dev/null 2>&1 &
    pid=$!
    xdotool search --sync --onlyvisible --name ' Setup$' >/dev/null
    e=$(date +%s%N)
    local hwm; hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
    kill $pid; wait $pid 2>/dev/null || true
    rm -rf "$root"
    echo "$(((e - s) / 1000000)) $hwm"
}

# The 1 GB payload goes into build/ beside the sample's installer, which is the small one here.
python3 tests/bench/big_payload.py examples/Corvane build/big-payload/payload.zip 16 64
cmake --build build --target Marquill_Big >/dev/null
exe_tiny=$work/build-tiny/Marquill exe_25mb=$work/build-25mb/Marquill exe_sample=build/Marquill exe_1gb=build/Marquill_Big
zip_25mb=$work/build-25mb/Marquill_payload_payload/payload.zip
zip_sample=build/Marquill_payload_payload/payload.zip zip_1gb=build/tests/bench/Marquill_Big_payload_payload/payload.zip

kinds="tiny 25mb sample 1gb"
for kind in $kinds; do
    exe=exe_$kind
    for _ in 1 2 3 4 5 6 7; do measure "${!exe}"; done > "$work/$kind.txt"
done

# Peak memory of a whole installation: agree, install, confirm, and read the peak while the
# final box is up (the process ends when it is closed).
install_peak() { # install_peak EXE: prints the peak in KiB and the run's milliseconds
    source tests/e2e/lib.sh
    start_installer "$1"
    local window box
    window=$(wait_window "$MAIN_WINDOW")
    sleep 0.5
    click_in "$window" 597 550   # "I Agree"
    # "Install Now!" takes a click once the preparation has ended; the plan then takes a while.
    for _ in $(seq 600); do
        box=$(xdotool search --onlyvisible --name "^Please confirm the installation settings:\$" 2>/dev/null | tail -n 1 || true)
        [ -n "$box" ] && break
        click_in "$window" 597 550; sleep 1
    done
    [ -n "$box" ] || fail "no confirmation"
    press_in "$box" Return
    local s; s=$(date +%s%N)
    box=$(wait_window "Installation has finished!" "" 1200)
    local e; e=$(date +%s%N)
    echo "$(awk '/VmHWM/ {print $2}' /proc/$INSTALLER_PID/status) $(((e - s) / 1000000))"
    press_in "$box" Return
    wait_exit
}
for kind in $kinds; do
    exe=exe_$kind
    (install_peak "${!exe}") > "$work/$kind-install.txt"
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for kind in $kinds; do
    t=$(cut -d' ' -f1 "$work/$kind.txt" | median); m=$(cut -d' ' -f2 "$work/$kind.txt" | median)
    echo "$kind: start-up to window ${t} ms (median of 7), peak memory ${m} KiB"
    read -r peak ms < "$work/$kind-install.txt"
    echo "$kind: installing: peak memory ${peak} KiB, the run ${ms} ms"
    eval "t_$kind=$t m_$kind=$m i_$kind=$peak"
done
compare() { # compare SMALL LARGE
    local ts=t_$1 tl=t_$2 ms=m_$1 ml=m_$2 is=i_$1 il=i_$2 zs=zip_$1 zl=zip_$2
    python3 -c "print('%s against %s: start-up ratio %.2f; peak memory at start-up grew by %.1f MB, installing by %.1f MB, for a %.1f MB payload' % ('$2', '$1', ${!tl}/${!ts}, (${!ml}-${!ms})/1024, (${!il}-${!is})/1024, $(stat -c %s "${!zl}")/1e6))"
}
compare tiny 25mb
compare sample 1gb
echo "(target: installing the 1 GB payload at most 64 MB above the small one)"
rm -rf build/big-payload "$zip_1gb" "$exe_1gb"
