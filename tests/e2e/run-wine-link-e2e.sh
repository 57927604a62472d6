#!/usr/bin/env bash
# Runs the Win32 link test program under Wine against the device simulator.
# Usage: run-wine-link-e2e.sh <pelvaro-devsim> <link_wine_e2e.exe> <bench.json>
set -euo pipefail
devsim=$1 exe=$2 bench=$3
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-link-e2e

pelvaro_serve_bench "$devsim" "$bench" "$bench" "$work"

status=0
wine "$exe" || status=$?
pelvaro_stop_devsim "$work/transcript.jsonl"

# Every port the program opened was closed with the farewell frame.
expect_farewells() {  # port count
    local seen
    seen=$(grep "\"port\":$1," "$work/transcript.jsonl" | grep -c '"farewell":true' || true)
    if [ "$seen" != "$2" ]; then
        echo "COM$1: $seen farewell frames, expected $2" >&2
        status=1
    fi
}
expect_farewells 41 1
expect_farewells 42 1
expect_farewells 43 1
expect_farewells 44 3
[ "$status" = 0 ] && echo "Wine link end-to-end: all ports recognised or refused as expected, farewells complete."
exit "$status"
