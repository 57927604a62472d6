#!/usr/bin/env bash
# One Pelvaro at a time under Wine, against the device simulator: instance_wine_e2e.exe starts
# the programs beside each other; then a console program killed with kill -9 (its Wine process)
# while it holds the lock must not block the next start.
# Usage: run-wine-instance-e2e.sh <pelvaro-devsim> <instance_wine_e2e.exe> <bench.json>
set -euo pipefail
devsim=$1 exe=$2 bench=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-instance-e2e

cp "$bench" "$work/bench.json"
PELVARO_BENCH="$(winepath -w "$work/bench.json")"
export PELVARO_BENCH
pelvaro_serve_bench "$devsim" "$bench" "$work/bench.json" "$work"
folder="$(dirname "$exe")/pelvaro-instance"
# The held console program of this run only, by its folder (Wine shows it as Z:\…\): another
# test command on the same machine runs this test too.
holder_pattern="$(printf '%s' "$folder" | sed 's/[][\.*^$+?(){}|]/\\&/g; s#/#.#g').pelvaro-cli\.exe setzen"

status=0
wine "$exe" || status=$?

echo "== a holder killed with kill -9 leaves no lock behind"
PELVARO_STUB_HOLD_PROGRAM="$(winepath -w "$work")\\holding" \
    wine "$folder/pelvaro-cli.exe" setzen --serial FT8D3E4F >"$work/killed.txt" 2>&1 &
holder=$!
# wait_for_file <path> [text]: up to 60 s for the file (holding the text).
wait_for_file() {
    local _
    for _ in $(seq 1 1200); do
        if [ -f "$1" ] && { [ -z "${2:-}" ] || grep -q "$2" "$1"; }; then return 0; fi
        sleep 0.05
    done
    return 1
}
if ! wait_for_file "$work/holding"; then
    echo "the console program did not reach its programming call" >&2
    status=1
fi
# A second console program waits for it, holding the lock's name open meanwhile.
wine "$folder/pelvaro-cli.exe" liste --wait 120 --trace "$(winepath -w "$work")\\waiter.txt" \
    >/dev/null 2>"$work/waiter.err" &
waiter=$!
if ! wait_for_file "$work/waiter.err" "wartet bis zu 120 Sekunden"; then
    echo "the second console program does not say it waits: $(cat "$work/waiter.err")" >&2
    status=1
fi
# Only this test's holder: the console tests run beside it in a Wine prefix of their own.
pkill -9 -f "$holder_pattern" || true
wait "$holder" 2>/dev/null || true
rc=0
wait "$waiter" || rc=$?
if [ "$rc" != 0 ]; then
    echo "the waiter ended with $rc after the holder was killed: $(cat "$work/waiter.err")" >&2
    status=1
elif ! grep -q 'instance.Lock.*abandoned' "$work/waiter.txt"; then
    echo "the waiter's trace does not say the lock was abandoned" >&2
    status=1
fi
# Killed with nobody waiting: the next start proceeds all the same.
PELVARO_STUB_HOLD_PROGRAM="$(winepath -w "$work")\\holding2" \
    wine "$folder/pelvaro-cli.exe" setzen --serial FT8D3E4F >/dev/null 2>&1 &
holder=$!
wait_for_file "$work/holding2" || { echo "no second hold" >&2; status=1; }
pkill -9 -f "$holder_pattern" || true
wait "$holder" 2>/dev/null || true
rc=0
wine "$folder/pelvaro-cli.exe" liste >"$work/after.txt" 2>&1 || rc=$?
if [ "$rc" != 0 ]; then
    echo "the start after the killed holder ended with $rc: $(cat "$work/after.txt")" >&2
    status=1
fi
pelvaro_stop_devsim "$work/transcript.jsonl"

[ "$status" = 0 ] && echo "Wine one-at-a-time end-to-end: every case as expected."
exit "$status"
