#!/usr/bin/env bash
# Updates stopped at exact moments under Wine, with the real Windows installers of two versions of
# Corvane (Marquill_CorvaneEarlier.exe and Marquill_CorvaneNewer.exe: a VST 2 DLL, an AAX bundle and
# a content library of files of a few MB). In a fresh 64-bit prefix each time, the earlier version is
# installed with /VERYSILENT /SUPPRESSMSGBOXES, the user adds a note to the library and changes a
# factory preset, and the newer installer is started the same way; the Wine-hosted process (the pid
# that `wine` was started as) is stopped with SIGSTOP the moment the bundle's earlier copy is moved
# aside, or the moment the middle one of the library's new copies appears, and killed with SIGKILL.
# Right after the kill every item is the earlier or the newer copy, or recoverable; the next run of
# the newer installer recovers: every item the newer one, the user's note intact, nothing left beside
# the items, "Recovered: " logged for what was not in place, the record and the entry (read with
# `reg query`) naming the newer version. Argument: the Windows build folder.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../e2e/stop-at.sh"
source "$(dirname "$0")/../e2e/update-state.sh"
build=$1
started=$(date +%s)
load_payloads "$build/update-payloads/corvane-earlier" "$build/update-payloads/corvane-newer"
UNINSTALLER=Uninstall.exe
KEY='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Corvane'

# shown PATH: a path below C: as Windows writes it.
shown() { local p=$1; printf 'C:\\%s\n' "${p//\//\\}"; }

# entry_version: DisplayVersion as `reg query` reads it in the 64-bit view, "none" without the entry.
entry_version() {
    local out
    out=$(wine reg query "$KEY" /v DisplayVersion /reg:64 2>/dev/null | tr -d '\r') || { echo none; return; }
    awk '$1 == "DisplayVersion" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<< "$out"
}

library_files=0
for p in "${!NEWER[@]}"; do
    [[ $p == "$LIB/"* ]] && library_files=$((library_files + 1))
done

# interrupt NAME MODE REGEX COUNT WHERE: the earlier version, the user's files, the newer installer
# stopped at the COUNT-th file matching REGEX below C:/WHERE that MODE (tests/e2e/stop-at.sh) and
# killed, then the next run.
interrupt() {
    local name=$1 mode=$2 regex=$3 count=$4 where=$5
    new_prefix win64
    C=$WINEPREFIX/drive_c
    WATCH_FOLDER=$E2E_ROOT/$name
    mkdir -p "$WATCH_FOLDER" "$C/Program Files/Common Files/Avid/Audio/Plug-Ins"
    cp "$build/Marquill_CorvaneEarlier.exe" "$build/Marquill_CorvaneNewer.exe" "$C/"
    run_exe 'C:\Marquill_CorvaneEarlier.exe /VERYSILENT /SUPPRESSMSGBOXES'
    [ "$EXIT_CODE" = 0 ] || fail "the earlier version's installation ended with $EXIT_CODE"
    add_user_files notes

    watch_for "$name" "$mode" "$regex" "$count" "$C/$where"
    start_installer "${STOP_PIN[@]}" wine 'C:\Marquill_CorvaneNewer.exe' /VERYSILENT /SUPPRESSMSGBOXES '/LOG=C:\killed.log'
    stop_target "$INSTALLER_PID"
    await_stop 900
    end_watch
    [ -n "$STOP_PATH" ] ||
        fail "the update ended (exit code $EXIT_CODE) before the point came: $(grep -c . <<< "$STOP_SEEN") of $count matching files $mode: $regex"
    local program
    program=$(tr '\0' ' ' < "/proc/$STOP_PID/cmdline")
    [[ $program == *Marquill_CorvaneNewer.exe* ]] || fail "the process stopped is not the installer: $program"
    echo "    stopped at ${STOP_PATH#"$C/"}, killed"
    kill_stopped
    check_after_kill
    echo "    right after the kill: interrupted:${INTERRUPTED:- nothing}; not in place as before:${MOVED:- nothing}"

    run_exe 'C:\Marquill_CorvaneNewer.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG=C:\again.log'
    [ "$EXIT_CODE" = 0 ] || fail "the next run ended with $EXIT_CODE"
    check_recovered "$C/again.log"
    check_newer_installed "$C/again.log"
}

failed=()
run_case() {
    local name=$1 s=$(date +%s) rc
    shift
    echo "--- $name"
    set +e
    (
        set -e
        trap 'set +e; [ -n "${INSTALLER_PID:-}" ] && kill -KILL "$INSTALLER_PID" 2>/dev/null; end_watch' EXIT
        "$@"
    )
    rc=$?
    set -e
    if [ $rc = 0 ]; then
        echo "    passed ($(($(date +%s) - s)) s)"
    else
        failed+=("$name")
    fi
}

run_case "the bundle moved aside, then the next run" \
    interrupt bundle appears "/Corvane\\.aaxplugin\\.marquill-old-$HEX\$" 1 "$AAX"
run_case "the middle library file staged, then the next run" \
    interrupt library written "\\.marquill-new-$HEX\$" $(((library_files + 1) / 2)) "$LIB"

if [ ${#failed[@]} -gt 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "wine interrupted: passed in $(($(date +%s) - started)) s"
