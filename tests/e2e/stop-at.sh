# Stops a real process the moment a given file appears or goes, with no hook in the product:
# inotifywait (Debian's inotify-tools) reports the file system's events, and a reader stops the
# process with SIGSTOP at the chosen event; the test then kills it with SIGKILL. Source it after
# lib.sh.
#
#   watch_for NAME MODE REGEX COUNT FOLDER...     arm, before the process starts
#   "${STOP_PIN[@]}" PROGRAM ARGS...              start the process on the watcher's processor
#   stop_target PID                               the process to stop, as soon as it is started
#   await_stop SECONDS                            STOP_PATH: the path that stopped it ("" if it ended)
#   kill_stopped | resume_stopped                 kill it, or let it go on to the next such file
#   end_watch                                     the watcher's processes end
#
# The process is stopped at the COUNT-th (and, once resumed, each later) file or folder whose full
# path matches the extended regular expression REGEX, below the FOLDERs (with their sub-folders), that
#   appears   is made or moved there,
#   written   is made and then written to once (stopped after that first write, the file partly
#             written); one moved there whole stops it at once,
#   goes      is deleted or moved away.
# WATCH_FILES.seen lists the matching events (appearances and goings; no writes).

# A small file is written and renamed in microseconds, less than the watcher takes to react. So,
# where the test may (as root), the watcher runs with real-time priority on one processor, and the
# process is started on that processor too (STOP_PIN): the event wakes the watcher, which then runs
# before the process gets the processor back, and stops it before it makes one more system call.
# Elsewhere the stop may come a little late; await_stop says so (STOP_EXACT).

command -v inotifywait >/dev/null ||
    fail "inotifywait is missing (Debian's inotify-tools; scripts/install-deps.sh installs it)"

STOP_CPU=$(($(nproc) - 1))
STOP_PIN=()
if command -v taskset >/dev/null && command -v chrt >/dev/null && chrt -f 10 true 2>/dev/null; then
    STOP_PIN=(taskset -c "$STOP_CPU")
fi

# watch_for NAME MODE REGEX COUNT FOLDER...: the watcher's files are WATCH_FOLDER/NAME.*.
watch_for() {
    local name=$1 mode=$2 regex=$3 count=$4 events
    shift 4
    case $mode in
        appears) events=create,moved_to ;;
        written) events=create,moved_to,modify ;;
        goes) events=moved_from,delete ;;
        *) fail "watch_for: no mode '$mode'" ;;
    esac
    WATCH_FILES=$WATCH_FOLDER/$name
    rm -f "$WATCH_FILES".*
    mkfifo "$WATCH_FILES.fifo"
    : > "$WATCH_FILES.seen"
    # The reader first: a FIFO opens for writing only once it has a reader. It reads the pid at
    # the moment it stops it, with bash's own read (no process is started between event and stop).
    (
        n=0 target=
        # Stops the process, then waits while the test looks: it kills the process, or resumes it.
        stop() {
            pid=
            read -r pid < "$WATCH_FILES.pid" 2>/dev/null || true
            [ -n "$pid" ] && kill -STOP "$pid" 2>/dev/null
            printf '%s\n' "$line" >> "$WATCH_FILES.seen"
            printf '%s\n' "$path" > "$WATCH_FILES.stopped"
            target=
            while [ -e "$WATCH_FILES.stopped" ]; do sleep 0.01; done
        }
        while IFS= read -r line; do
            event=${line%%|*} path=${line#*|}
            if [[ $event == MODIFY* ]]; then
                [ "$path" = "$target" ] && stop
                continue
            fi
            [[ $path =~ $regex ]] || continue
            n=$((n + 1))
            if [ "$n" -ge "$count" ]; then
                if [ $mode = written ] && [[ $event == CREATE* ]] && [[ $event != *ISDIR* ]]; then
                    target=$path
                else
                    stop
                    continue
                fi
            fi
            printf '%s\n' "$line" >> "$WATCH_FILES.seen"
        done < "$WATCH_FILES.fifo"
    ) &
    WATCH_READER=$!
    inotifywait -m -r -e "$events" --format '%e|%w%f' "$@" > "$WATCH_FILES.fifo" 2> "$WATCH_FILES.err" &
    WATCH_PID=$!
    STOP_EXACT=no
    if [ ${#STOP_PIN[@]} -gt 0 ] &&
        taskset -pc "$STOP_CPU" "$WATCH_READER" >/dev/null && chrt -f -p 50 "$WATCH_READER" &&
        taskset -pc "$STOP_CPU" "$WATCH_PID" >/dev/null && chrt -f -p 50 "$WATCH_PID"; then
        STOP_EXACT=yes
    fi
    local i
    for i in $(seq 200); do
        grep -q 'Watches established' "$WATCH_FILES.err" 2>/dev/null && return 0
        kill -0 "$WATCH_PID" 2>/dev/null || break
        sleep 0.05
    done
    fail "the watcher did not start: $(cat "$WATCH_FILES.err" 2>/dev/null)"
}

# stop_target PID: the process the watcher stops.
stop_target() {
    STOP_PID=$1
    echo "$1" > "$WATCH_FILES.pid"
}

# await_stop SECONDS: waits until the watcher has stopped the process (STOP_PATH is the path of the
# event that stopped it, and the process is checked to be stopped) or the process has ended first
# (STOP_PATH is empty, EXIT_CODE its code). STOP_SEEN: the matching events seen.
await_stop() {
    local limit=$1 i state
    STOP_PATH=
    for i in $(seq $((limit * 100))); do
        if [ -s "$WATCH_FILES.stopped" ]; then
            STOP_PATH=$(cat "$WATCH_FILES.stopped")
            break
        fi
        kill -0 "$STOP_PID" 2>/dev/null || break
        sleep 0.01
    done
    STOP_SEEN=$(cat "$WATCH_FILES.seen" 2>/dev/null || true)
    if [ -n "$STOP_PATH" ]; then
        # The state follows the program's name in parentheses, which may hold blanks of its own.
        state=$(sed 's/.*) //' "/proc/$STOP_PID/stat" 2>/dev/null | awk '{ print $1 }')
        state=${state:-gone}
        [ "$state" = T ] || fail "the watcher saw $STOP_PATH but the process is '$state', not stopped"
        return 0
    fi
    if kill -0 "$STOP_PID" 2>/dev/null; then
        kill -KILL "$STOP_PID" 2>/dev/null || true
        fail "the process neither reached the point nor ended in $limit s"
    fi
    set +e; wait "$STOP_PID" 2>/dev/null; EXIT_CODE=$?; set -e
}

# resume_stopped: the stopped process goes on, and the watcher stops it at the next such file.
resume_stopped() {
    rm -f "$WATCH_FILES.stopped"
    kill -CONT "$STOP_PID"
}

# kill_stopped: ends the stopped process with SIGKILL, as a power cut or the task manager would.
kill_stopped() {
    kill -KILL "$STOP_PID" 2>/dev/null || true
    set +e; wait "$STOP_PID" 2>/dev/null; set -e
    local i
    for i in $(seq 500); do
        [ -e "/proc/$STOP_PID" ] || return 0
        sleep 0.01
    done
    fail "the process $STOP_PID did not end after SIGKILL"
}

# end_watch: the watcher's processes end (each by its pid). The reader first reads the events
# still in the FIFO, so that WATCH_FILES.seen holds every matching one.
end_watch() {
    local i
    if [ -n "${WATCH_PID:-}" ]; then
        kill "$WATCH_PID" 2>/dev/null || true
        wait "$WATCH_PID" 2>/dev/null || true
    fi
    rm -f "${WATCH_FILES:-}.stopped"
    if [ -n "${WATCH_READER:-}" ]; then
        for i in $(seq 200); do
            kill -0 "$WATCH_READER" 2>/dev/null || break
            sleep 0.01
        done
        kill "$WATCH_READER" 2>/dev/null || true
        wait "$WATCH_READER" 2>/dev/null || true
    fi
    WATCH_PID= WATCH_READER=
}
