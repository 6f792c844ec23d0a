#!/usr/bin/env bash
# Start-up of an installer with a 25 MB payload against the same installer with a tiny one:
# time from process start to the window shown, and peak memory, over repeated runs.
# Also reports how long embedding the 25 MB payload takes in an incremental build.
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

touch "$work/payload-25mb/VST 64bit/Corvane.dll"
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

for kind in tiny 25mb; do
    for _ in 1 2 3 4 5 6 7; do measure "$work/build-$kind/Marquill"; done > "$work/$kind.txt"
done

# Peak memory of a whole installation: agree, install, confirm, and read the peak while the
# final box is up (the process ends when it is closed).
install_peak() { # install_peak EXE: prints peak KiB
    source tests/e2e/lib.sh
    start_installer "$1"
    local window box
    window=$(wait_window "$MAIN_WINDOW")
    sleep 0.5
    click_in "$window" 597 550; sleep 4
    click_in "$window" 597 550
    box=$(wait_window "Please confirm the installation settings:"); press_in "$box" Return
    box=$(wait_window "Installation has finished!" "" 120)
    awk '/VmHWM/ {print $2}' /proc/$INSTALLER_PID/status
    press_in "$box" Return
    wait_exit
}
for kind in tiny 25mb; do
    (install_peak "$work/build-$kind/Marquill") > "$work/$kind-install.txt"
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for kind in tiny 25mb; do
    t=$(cut -d' ' -f1 "$work/$kind.txt" | median); m=$(cut -d' ' -f2 "$work/$kind.txt" | median)
    echo "$kind: start-up to window ${t} ms (median of 7), peak memory ${m} KiB"
    eval "t_$kind=$t m_$kind=$m"
done
echo "installing: peak memory tiny $(cat "$work/tiny-install.txt") KiB, 25 MB $(cat "$work/25mb-install.txt") KiB"
python3 -c "print('start-up ratio: %.2f; peak memory grew by %.1f MB for a %.1f MB payload' % ($t_25mb/$t_tiny, ($m_25mb-$m_tiny)/1024, $(stat -c %s "$work/build-25mb/Marquill_payload_payload/payload.zip")/1e6))"
