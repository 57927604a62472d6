# Sourced by the scripts that run Windows programs under Wine against the device simulator.
# Needs WINEPREFIX (scripts/wine-env.sh).

# pelvaro_link_com_ports <bench.json> <links folder>
# Wine finds COMn through $WINEPREFIX/dosdevices/comn; points each COM port of the bench at the
# simulator's link <links folder>/comn.
pelvaro_link_com_ports() {
    local port
    for port in $(grep -o '"comPort"[[:space:]]*:[[:space:]]*[0-9]*' "$1" | grep -o '[0-9]*$'); do
        ln -sfn "$2/com$port" "$WINEPREFIX/dosdevices/com$port"
    done
}

# pelvaro_start_devsim <pelvaro-devsim> <bench.json> <links folder> <transcript.jsonl>
# Starts the simulator in the background (its process id in $simulator) and waits up to 30 s for
# its links. With PELVARO_DEVSIM_OPEN_PORTS naming a file, it keeps there the COM ports the
# program holds open (for the chip-id stand-in, which PELVARO_OPEN_PORTS points at it). Returns 1
# when it exited early, 2 when it did not get ready in time.
pelvaro_start_devsim() {
    "$1" --bench "$2" --links "$3" --json-transcript "$4" --ready-file "$3/ready" \
        ${PELVARO_DEVSIM_OPEN_PORTS:+--open-ports "$PELVARO_DEVSIM_OPEN_PORTS"} >/dev/null &
    simulator=$!
    local _
    for _ in $(seq 1 600); do
        [ -f "$3/ready" ] && return 0
        kill -0 "$simulator" 2>/dev/null || return 1
        sleep 0.05
    done
    return 2
}

# pelvaro_serve_bench <pelvaro-devsim> <bench.json> <served bench.json> <work folder>
# For the end-to-end scripts: links the bench's COM ports to the work folder, starts the
# simulator on the served bench (transcript in <work folder>/transcript.jsonl) and waits until it
# is ready. Ends the calling script when the simulator is missing or does not start.
pelvaro_serve_bench() {
    if [ ! -x "$1" ]; then
        echo "The device simulator is missing ($1): build the linux preset first." >&2
        exit 1
    fi
    pelvaro_link_com_ports "$2" "$4"
    local started=0
    pelvaro_start_devsim "$1" "$3" "$4" "$4/transcript.jsonl" || started=$?
    case $started in
        1) echo "the simulator exited early" >&2; exit 1 ;;
        2) echo "the simulator did not get ready" >&2; exit 1 ;;
    esac
}

# pelvaro_stop_devsim <transcript.jsonl>
# Stops the simulator started by pelvaro_start_devsim. It sees a port's close a moment after the
# program made it: waits (up to 10 s) until every open in the transcript has its close, so the
# last frames are in, then ends it and waits for its end.
pelvaro_stop_devsim() {
    [ -n "${simulator:-}" ] || return 0
    local _
    for _ in $(seq 1 200); do
        [ "$(grep -c '"event":"open"' "$1" 2>/dev/null || true)" = \
          "$(grep -c '"event":"close"' "$1" 2>/dev/null || true)" ] && break
        kill -0 "$simulator" 2>/dev/null || break
        sleep 0.05
    done
    kill "$simulator" 2>/dev/null || true
    wait "$simulator" 2>/dev/null || true
    simulator=""
}

# pelvaro_e2e_work <name>: for an end-to-end script, a scratch folder in $work that goes on exit
# with the simulator still running ($simulator); a failed run (its $status not 0) keeps the
# folder as ${TMPDIR:-/tmp}/<name> for a look. Wine is left as scripts/wine-join.sh says.
pelvaro_e2e_work() {
    pelvaro_e2e_kept="${TMPDIR:-/tmp}/$1"
    work="$(mktemp -d)"
    simulator=""
    trap pelvaro_e2e_cleanup EXIT
}

pelvaro_e2e_cleanup() {
    if [ -n "$simulator" ]; then kill "$simulator" 2>/dev/null || true; wait "$simulator" || true; fi
    if [ "${status:-1}" != 0 ]; then
        rm -rf "$pelvaro_e2e_kept" && cp -r "$work" "$pelvaro_e2e_kept"
        echo "transcript and bench kept in $pelvaro_e2e_kept" >&2
    fi
    rm -rf "$work"
    if declare -F pelvaro_leave_wine >/dev/null; then pelvaro_leave_wine; fi
}
