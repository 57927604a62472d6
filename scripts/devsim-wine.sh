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
# its links. Returns 1 when it exited early, 2 when it did not get ready in time.
pelvaro_start_devsim() {
    "$1" --bench "$2" --links "$3" --json-transcript "$4" --ready-file "$3/ready" >/dev/null &
    simulator=$!
    local _
    for _ in $(seq 1 600); do
        [ -f "$3/ready" ] && return 0
        kill -0 "$simulator" 2>/dev/null || return 1
        sleep 0.05
    done
    return 2
}
