#!/usr/bin/env bash
# Runs pelvaro.exe under Wine against the device simulator and the stand-in converter DLLs,
# driven by program_wine_e2e.exe, then checks what the converters and the devices saw. Every
# expectation is in the bench file's "expect" block.
# Usage: run-wine-program-e2e.sh <pelvaro-devsim> <program_wine_e2e.exe> <bench.json>
set -euo pipefail
devsim=$1 exe=$2 bench=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-program-e2e

# The program rewrites the bench it is given: a working copy, which the simulator reads too.
cp "$bench" "$work/bench.json"
PELVARO_BENCH="$(winepath -w "$work/bench.json")"
export PELVARO_BENCH

pelvaro_serve_bench "$devsim" "$bench" "$work/bench.json" "$work"

status=0
wine "$exe" || status=$?
pelvaro_stop_devsim "$work/transcript.jsonl"

python3 "$here/check-program-e2e.py" bench "$bench" "$work/bench.json" \
    "$work/transcript.jsonl" || status=1
[ "$status" = 0 ] && echo "Wine program end-to-end ($(basename "$bench")): bench file and farewells as expected."
exit "$status"
