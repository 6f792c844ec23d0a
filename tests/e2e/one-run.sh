#!/usr/bin/env bash
# One run at a time per product, between real processes: while an installer or the installed
# uninstaller is at work on the product, a second run of either ends with 1618 (the shell sees
# its low byte) and touches nothing; a run killed with SIGKILL keeps nobody out.
# Arguments: the installer.
source "$(dirname "$0")/lib.sh"
exe=$1
C=$MARQUILL_SYSTEM_ROOT
dll="$C/Program Files/VSTPlugins/Orvessa/Corvane.dll"
uninstaller="$C/ProgramData/Orvessa/Corvane/Uninstall"
busy=$((1618 & 255))

# run_to_end LOG PROGRAM [ARGS...]: runs a program to its end; RUN_CODE is its exit code.
run_to_end() {
    local log=$1
    shift
    set +e
    timeout 60 "$@" "/LOG=$log" > "$E2E_ROOT/output.log" 2>&1
    RUN_CODE=$?
    set -e
}

# hold PROGRAM [ARGS...] WINDOW: starts a run that holds the product while WINDOW shows; HOLDER is its process.
hold() {
    local window=${*: -1}
    start_installer "${@:1:$#-1}"
    HOLDER=$INSTALLER_PID
    wait_window "$window" > /dev/null
}

end_holder() {
    kill -KILL "$HOLDER"
    wait "$HOLDER" 2> /dev/null || true
}

# An installer at its licence holds the product: a quiet second installer is refused with a log line...
hold "$exe" "$MAIN_WINDOW"
run_to_end "$E2E_ROOT/second.log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES
[ "$RUN_CODE" = $busy ] || fail "a quiet second installer ended with $RUN_CODE, not $busy"
grep -q "Another installation is in progress: Corvane is being installed or removed by another program" \
    "$E2E_ROOT/second.log" || fail "the quiet second installer logged no refusal"
[ ! -e "$dll" ] || fail "the second installer installed"

# ...and one with a person at the screen says so in a box.
start_installer "$exe"
box=$(wait_window "Another installation is in progress")
press_in "$box" Return
wait_exit
[ "$EXIT_CODE" = $busy ] || fail "a second installer with its box ended with $EXIT_CODE, not $busy"

# Killed, the first installer keeps nobody out.
end_holder
run_to_end "$E2E_ROOT/install.log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES
[ "$RUN_CODE" = 0 ] || fail "the installation after a killed run ended with $RUN_CODE"
[ -f "$dll" ] && [ -x "$uninstaller" ] || fail "the installation after a killed run left no product"

# The installed uninstaller is refused while an installer holds the product.
hold "$exe" "$MAIN_WINDOW"
run_to_end "$E2E_ROOT/uninstall.log" "$uninstaller" /VERYSILENT /SUPPRESSMSGBOXES
[ "$RUN_CODE" = $busy ] || fail "the uninstaller beside an installer ended with $RUN_CODE, not $busy"
grep -q "Another installation is in progress" "$E2E_ROOT/uninstall.log" || fail "the uninstaller logged no refusal"
[ -f "$dll" ] || fail "the refused uninstaller removed the plug-in"
end_holder

# While the uninstaller asks its question, it holds the product against the installer; killed, it
# keeps nobody out either.
hold "$uninstaller" "Uninstalling: "
run_to_end "$E2E_ROOT/third.log" "$exe" /VERYSILENT /SUPPRESSMSGBOXES
[ "$RUN_CODE" = $busy ] || fail "an installer beside the uninstaller ended with $RUN_CODE, not $busy"
end_holder
run_to_end "$E2E_ROOT/uninstall.log" "$uninstaller" /VERYSILENT /SUPPRESSMSGBOXES
[ "$RUN_CODE" = 0 ] || fail "the uninstallation after a killed run ended with $RUN_CODE"
[ ! -e "$dll" ] || fail "the uninstallation after a killed run left the plug-in"
echo "one run: passed"
