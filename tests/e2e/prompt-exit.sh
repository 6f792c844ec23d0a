#!/usr/bin/env bash
# An unattended run ends as soon as its work is done: the process is gone well within 5 s of the
# last line of its /LOG file, for an installation, an uninstallation (/UNINSTALL), the installed
# uninstaller and a refused command line (1639). A quit that the message loop misses shows as a
# run that stays long after its log ends; it did in some runs only, so each is run ROUNDS times.
# Arguments: the installer.
source "$(dirname "$0")/lib.sh"
exe=$1
rounds=${ROUNDS:-10}
log=$E2E_ROOT/run.log
limit_ms=5000

ended_promptly() { # ended_promptly WHAT CODE
    [ "$EXIT_CODE" = "$2" ] || fail "$1 ended with $EXIT_CODE, not $2"
    [ "$QUIT_MS" -le $limit_ms ] || fail "$1 ended $QUIT_MS ms after the last line of its log"
    slowest=$((QUIT_MS > slowest ? QUIT_MS : slowest))
}

slowest=0
for round in $(seq "$rounds"); do
    export MARQUILL_SYSTEM_ROOT=$E2E_ROOT/C-$round
    run_timed "$log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$log"
    ended_promptly "the installation" 0
    grep -q "^Installation has finished!" "$log" || fail "the installation did not finish: $(tail -n 3 "$log")"
    run_timed "$log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES /UNINSTALL "/LOG=$log"
    ended_promptly "the uninstallation" 0
    run_timed "$log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$log"
    ended_promptly "the second installation" 0
    run_timed "$log" "$MARQUILL_SYSTEM_ROOT/ProgramData/Orvessa/Corvane/Uninstall" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$log"
    ended_promptly "the installed uninstaller" 0
    grep -q "^Uninstallation has finished!" "$log" || fail "the uninstaller did not finish: $(tail -n 3 "$log")"
    run_timed "$log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES /NOSUCHSWITCH "/LOG=$log"
    ended_promptly "the refused run" $((1639 & 255))
done
echo "prompt exit: $rounds rounds passed, the slowest end $slowest ms after the log's last line"
