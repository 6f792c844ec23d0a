#!/usr/bin/env bash
# How long a run takes to end after its last step: the time from the last write to its /LOG file
# to the end of the process, for unattended installations, uninstallations (/UNINSTALL), the
# installed uninstaller and a refused command line (1639). On Linux (build/Marquill, on a display:
# JUCE needs one there) ROUNDS times each; under Wine (build-windows/Marquill.exe, where
# scripts/setup-wine.sh succeeds) WINE_ROUNDS times each, on the display and without one
# (DISPLAY unset, as in CI, containers and remote shells). Run scripts/build.sh and, for Wine,
# scripts/build-windows.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
repo=$PWD
rounds=${ROUNDS:-20}
wine_rounds=${WINE_ROUNDS:-5}
[ -x build/Marquill ] || { echo "build/Marquill is missing: run scripts/build.sh" >&2; exit 1; }

# The Wine helpers bring the Linux ones (run_timed, a temporary folder that goes at the end).
source tests/wine/lib.sh
results=$E2E_ROOT/results
: > "$results"

# note KIND: adds the last run's figure to KIND's list.
note() { echo "$1 $QUIT_MS" >> "$results"; }

report() {
    python3 - "$results" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    kind, ms = line.rsplit(" ", 1)
    runs.setdefault(kind, []).append(int(ms))
for kind, ms in runs.items():
    slow = sum(1 for m in ms if m > 500)
    print("%-44s median %6d ms, max %6d ms, %2d of %2d runs over 500 ms" % (kind + ":", statistics.median(ms), max(ms), slow, len(ms)))
PY
}

# Linux: each round in a system of its own.
exe=$repo/build/Marquill
for round in $(seq "$rounds"); do
    export MARQUILL_SYSTEM_ROOT=$E2E_ROOT/linux-$round
    uninstaller=$MARQUILL_SYSTEM_ROOT/ProgramData/Orvessa/Corvane/Uninstall
    run_timed "$E2E_ROOT/l.log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$E2E_ROOT/l.log"
    [ "$EXIT_CODE" = 0 ] || fail "the installation ended with $EXIT_CODE"
    note "linux installation"
    run_timed "$E2E_ROOT/l.log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES /UNINSTALL "/LOG=$E2E_ROOT/l.log"
    [ "$EXIT_CODE" = 0 ] || fail "the uninstallation ended with $EXIT_CODE"
    note "linux uninstallation"
    run_timed "$E2E_ROOT/l.log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$E2E_ROOT/l.log"
    run_timed "$E2E_ROOT/l.log" "$uninstaller" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$E2E_ROOT/l.log"
    [ "$EXIT_CODE" = 0 ] || fail "the installed uninstaller ended with $EXIT_CODE"
    note "linux installed uninstaller"
    run_timed "$E2E_ROOT/l.log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES /NOSUCHSWITCH "/LOG=$E2E_ROOT/l.log"
    [ "$EXIT_CODE" = $((1639 & 255)) ] || fail "the refused run ended with $EXIT_CODE"
    note "linux refused run"
    rm -rf "$MARQUILL_SYSTEM_ROOT"
done
unset MARQUILL_SYSTEM_ROOT

if [ -f build-windows/Marquill.exe ] && bash scripts/setup-wine.sh >/dev/null; then
    # One prefix for each: Wine's desktop keeps the display it was started with.
    for display in on off; do
        new_prefix win64
        C=$WINEPREFIX/drive_c
        cp build-windows/Marquill.exe "$C/"
        run=(wine)
        [ $display = on ] || run=(env -u DISPLAY wine)
        where="wine, display $display"
        for _ in $(seq "$wine_rounds"); do
            run_timed "$C/w.log" "${run[@]}" 'C:\Marquill.exe' /VERYSILENT /SUPPRESSMSGBOXES '/LOG=C:\w.log'
            [ "$EXIT_CODE" = 0 ] || fail "the installation under Wine ended with $EXIT_CODE"
            note "$where, installation"
            run_timed "$C/w.log" "${run[@]}" 'C:\Marquill.exe' /VERYSILENT /SUPPRESSMSGBOXES /UNINSTALL '/LOG=C:\w.log'
            [ "$EXIT_CODE" = 0 ] || fail "the uninstallation under Wine ended with $EXIT_CODE"
            note "$where, uninstallation"
            run_timed "$C/w.log" "${run[@]}" 'C:\Marquill.exe' /VERYSILENT /SUPPRESSMSGBOXES '/LOG=C:\w.log'
            run_timed "$C/w.log" "${run[@]}" 'C:\ProgramData\Orvessa\Corvane\Uninstall.exe' /VERYSILENT /SUPPRESSMSGBOXES '/LOG=C:\w.log'
            [ "$EXIT_CODE" = 0 ] || fail "the installed uninstaller under Wine ended with $EXIT_CODE"
            note "$where, installed uninstaller"
            run_timed "$C/w.log" "${run[@]}" 'C:\Marquill.exe' /VERYSILENT /SUPPRESSMSGBOXES /NOSUCHSWITCH '/LOG=C:\w.log'
            [ "$EXIT_CODE" = $((1639 & 255)) ] || fail "the refused run under Wine ended with $EXIT_CODE"
            note "$where, refused run"
        done
        forget_server "$WINEPREFIX"
    done
else
    echo "(no Wine figures: build-windows/Marquill.exe is missing or this machine cannot run it)"
fi

report
