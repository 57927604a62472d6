#!/usr/bin/env bash
# Runs pelvaro-cli.exe under Wine against the device simulator and the stand-in converter DLLs:
# every console case of each bench's "expect" block, one after another, each on a fresh working
# copy of its bench, and has check-program-e2e.py judge its exit code, output, bench file,
# transcript and trace.
# Usage: run-wine-cli-e2e.sh <pelvaro-devsim> <folder with pelvaro-cli.exe and the DLLs>
#                           <bench.json>...
set -euo pipefail
devsim=$1 folder=$2
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
checker="$here/check-program-e2e.py"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-cli-e2e

# The program folder without the converter DLLs, for a case with "libraries": false.
mkdir -p "$work/without-dlls"
cp "$folder/pelvaro-cli.exe" "$work/without-dlls/"

status=0
# run_case <bench.json> <case>: the case's folder holds bench.json (the working copy),
# arguments.txt, out.txt, err.txt, rc.txt, transcript.jsonl and, if the arguments ask for one,
# trace.txt ("{trace}" in an argument stands for its Windows path).
run_case() {
    local bench=$1 name=$2
    local case_dir="$work/$(basename "$bench" .json)/$name"
    mkdir -p "$case_dir"
    # The checker's first line: the program folder; then the ports to leave without a device.
    local setup program="$folder"
    setup="$(python3 "$checker" console-prepare "$bench" "$name" "$case_dir")"
    [ "$(head -n 1 <<<"$setup")" = libraries ] || program="$work/without-dlls"
    local trace arguments=() argument port
    trace="$(winepath -w "$case_dir")\\trace.txt"
    while IFS= read -r argument; do
        arguments+=("${argument//\{trace\}/$trace}")
    done <"$case_dir/arguments.txt"
    PELVARO_BENCH="$(winepath -w "$case_dir/bench.json")"
    export PELVARO_BENCH
    pelvaro_serve_bench "$devsim" "$case_dir/bench.json" "$case_dir/bench.json" "$case_dir"
    # A port the case wants without any device behind it in Wine (a dangling link would still
    # open): its link goes again.
    for port in $(tail -n +2 <<<"$setup"); do
        rm -f "$WINEPREFIX/dosdevices/com$port"
    done
    local rc=0
    wine "$program/pelvaro-cli.exe" "${arguments[@]}" >"$case_dir/out.txt" 2>"$case_dir/err.txt" ||
        rc=$?
    echo "$rc" >"$case_dir/rc.txt"
    pelvaro_stop_devsim "$case_dir/transcript.jsonl"
    python3 "$checker" console "$bench" "$name" "$case_dir" || status=1
}

for bench in "$@"; do
    cases="$(python3 "$checker" console-cases "$bench")"
    [ -n "$cases" ] || { echo "$bench: no console case" >&2; status=1; }
    for name in $cases; do
        run_case "$bench" "$name"
    done
done

[ "$status" = 0 ] && echo "Wine console program end-to-end: every case as expected."
exit "$status"
