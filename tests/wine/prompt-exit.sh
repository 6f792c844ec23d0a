#!/usr/bin/env bash
# Under Wine with no X display (DISPLAY unset, as in CI, containers and remote shells, where
# scripted installations run), an unattended run ends as soon as its work is done: the process is
# gone well within 5 s of the last line of its /LOG file, for an installation, an uninstallation
# (/UNINSTALL), the installed uninstaller and a refused command line (1639).
# Argument: the Windows build folder.
source "$(dirname "$0")/lib.sh"
build=$1
started=$(date +%s)
limit_ms=5000

# A prefix of its own whose Wine starts without a display: its desktop keeps the one it started with.
new_prefix win64
C=$WINEPREFIX/drive_c
cp "$build/Marquill.exe" "$C/"
log=$C/run.log

run_without_display() { # run_without_display WHAT CODE PROGRAM [ARGS...]
    local what=$1 code=$2
    shift 2
    run_timed "$log" env -u DISPLAY wine "$@" '/LOG=C:\run.log'
    [ "$EXIT_CODE" = "$code" ] || fail "$what ended with $EXIT_CODE, not $code"
    [ "$QUIT_MS" -le $limit_ms ] || fail "$what ended $QUIT_MS ms after the last line of its log"
    echo "$what: ended $QUIT_MS ms after the last line of its log"
}

run_without_display "the installation" 0 'C:\Marquill.exe' /VERYSILENT /SUPPRESSMSGBOXES
tr -d '\r' < "$log" | grep -q "^Installation has finished!" || fail "the installation did not finish: $(tail -n 3 "$log")"
[ -f "$C/ProgramData/Orvessa/Corvane/Uninstall.exe" ] || fail "no installed uninstaller"
run_without_display "the uninstallation" 0 'C:\Marquill.exe' /VERYSILENT /SUPPRESSMSGBOXES /UNINSTALL
run_without_display "the second installation" 0 'C:\Marquill.exe' /VERYSILENT /SUPPRESSMSGBOXES
run_without_display "the installed uninstaller" 0 'C:\ProgramData\Orvessa\Corvane\Uninstall.exe' /VERYSILENT /SUPPRESSMSGBOXES
tr -d '\r' < "$log" | grep -q "^Uninstallation has finished!" || fail "the uninstaller did not finish: $(tail -n 3 "$log")"
[ ! -e "$C/ProgramData/Orvessa/Corvane/Uninstall.exe" ] || fail "the installed uninstaller is still there"
run_without_display "the refused run" $((1639 & 255)) 'C:\Marquill.exe' /VERYSILENT /SUPPRESSMSGBOXES /NOSUCHSWITCH
echo "wine prompt exit without a display: passed in $(($(date +%s) - started)) s"
