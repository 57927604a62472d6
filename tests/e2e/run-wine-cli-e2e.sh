#!/usr/bin/env bash
# Runs pelvaro-cli.exe under Wine against the device simulator and the stand-in converter DLLs,
# one case after another, each on a fresh working copy of the bench, and has check-cli-e2e.py
# judge its exit code, report, standard error, bench file, transcript and trace.
# Usage: run-wine-cli-e2e.sh <pelvaro-devsim> <folder with pelvaro-cli.exe and the DLLs> <bench.json>
set -euo pipefail
devsim=$1 folder=$2 bench=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-cli-e2e

# The program folder without the converter DLLs, for the missing-libraries case.
mkdir -p "$work/without-dlls"
cp "$folder/pelvaro-cli.exe" "$work/without-dlls/"

status=0
# run_case <name> <program folder> <arguments...>: the case's folder holds bench.json (the
# working copy, prepared by the checker), out.txt, err.txt, rc.txt and transcript.jsonl.
run_case() {
    local name=$1 program=$2
    shift 2
    local case_dir="$work/$name"
    mkdir -p "$case_dir"
    python3 "$here/check-cli-e2e.py" prepare "$name" "$bench" "$case_dir"
    PELVARO_BENCH="$(winepath -w "$case_dir/bench.json")"
    export PELVARO_BENCH
    pelvaro_serve_bench "$devsim" "$case_dir/bench.json" "$case_dir/bench.json" "$case_dir"
    # A port the case wants without any device behind it in Wine (a dangling link would still
    # open): its link goes again.
    if [ -f "$case_dir/port-without-device.txt" ]; then
        rm -f "$WINEPREFIX/dosdevices/com$(cat "$case_dir/port-without-device.txt")"
    fi
    local rc=0
    wine "$program/pelvaro-cli.exe" "$@" >"$case_dir/out.txt" 2>"$case_dir/err.txt" || rc=$?
    echo "$rc" >"$case_dir/rc.txt"
    pelvaro_stop_devsim "$case_dir/transcript.jsonl"
    python3 "$here/check-cli-e2e.py" check "$name" "$bench" "$case_dir" || status=1
}

run_case liste "$folder" liste --json
run_case table "$folder" liste
run_case probe "$folder" setzen --probe --json
run_case setzen "$folder" setzen --json
run_case serial "$folder" setzen --serial A7QX4T1N --json
run_case unknown-serial "$folder" setzen --serial A7QX4T1N --serial NIRGENDS --json
run_case usage "$folder" setzten
run_case fault "$folder" setzen --json
run_case missing-libraries "$work/without-dlls" liste --json
mkdir -p "$work/trace"
run_case trace "$folder" liste --trace "$(winepath -w "$work/trace")/trace.txt"
mkdir -p "$work/unopenable"
run_case unopenable "$folder" liste --json --trace "$(winepath -w "$work/unopenable")/trace.txt"

[ "$status" = 0 ] && echo "Wine console program end-to-end: every case as expected."
exit "$status"
