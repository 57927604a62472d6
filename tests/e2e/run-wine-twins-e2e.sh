#!/usr/bin/env bash
# Twin converters under Wine: pelvaro-cli.exe beside the stand-in converter DLLs on
# twins-bench.json, whose two converters the maker's form gives one serial number and whose
# chip-id library reports one chip ID for both. "setzen" rewrites both; "wiederherstellen --serial"
# of that number refuses, writes nothing and names both journal entries; "--eintrag" of each puts
# back that converter alone, as the bench file had it. check-twins-e2e.py judges each step. The
# user's journal folder of the Wine prefix is emptied first: the console tests run one at a time
# in their prefix.
# Usage: run-wine-twins-e2e.sh <pelvaro-devsim> <folder with pelvaro-cli.exe and the DLLs>
#                             <twins-bench.json>
set -euo pipefail
devsim=$1 folder=$2 bench=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
checker="$here/check-twins-e2e.py"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-twins-e2e
cli="$folder/pelvaro-cli.exe"

status=1
fail() {
    echo "twins e2e: $*" >&2
    exit 1
}

journal_folder="$(winepath -u "$(wine "$cli" protokoll --json |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["folder"])')")"
rm -rf "$(dirname "$journal_folder")"

twin="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["expect"]["twinSerial"])' \
    "$bench")"
cp "$bench" "$work/bench.json"
PELVARO_BENCH="$(winepath -w "$work/bench.json")"
export PELVARO_BENCH
pelvaro_serve_bench "$devsim" "$work/bench.json" "$work/bench.json" "$work"

# run_cli <name> <expected exit code> <argument>...: the report in <name>.json, standard error in
# <name>.err.
run_cli() {
    local name=$1 expected=$2 rc=0
    shift 2
    wine "$cli" "$@" >"$work/$name.json" 2>"$work/$name.err" || rc=$?
    [ "$rc" = "$expected" ] ||
        fail "pelvaro-cli $* ended with $rc, expected $expected: $(cat "$work/$name.err")"
}

echo "== setzen: both twins become $twin"
run_cli setzen 0 setzen --json
run_cli protokoll-setzen 0 protokoll --json
ids="$(python3 "$checker" setzen "$bench" "$work/bench.json" "$work/setzen.json" \
    "$work/protokoll-setzen.json")" || fail "after setzen: $ids"
read -r -a entry <<<"$ids"
cp "$work/bench.json" "$work/bench-rewritten.json"

echo "== wiederherstellen --serial $twin: refused, naming ${entry[*]}"
run_cli refused 1 wiederherstellen --serial "$twin" --json
run_cli protokoll-refused 0 protokoll --json
python3 "$checker" refused "$work/bench-rewritten.json" "$work/bench.json" "$work/refused.json" \
    "$work/protokoll-setzen.json" "$work/protokoll-refused.json" "${entry[@]}" ||
    fail "the refused restore is not as expected"

for index in 0 1; do
    echo "== wiederherstellen --serial $twin --eintrag ${entry[$index]}: converter $index back"
    run_cli "eintrag-$index" 0 wiederherstellen --serial "$twin" --eintrag "${entry[$index]}" --json
    run_cli "protokoll-eintrag-$index" 0 protokoll --json
    python3 "$checker" restored "$bench" "$work/bench-rewritten.json" "$work/bench.json" \
        "$work/eintrag-$index.json" "$work/protokoll-eintrag-$index.json" "$index" "${entry[@]}" ||
        fail "--eintrag ${entry[$index]} is not as expected"
done

pelvaro_stop_devsim "$work/transcript.jsonl"
python3 "$checker" farewells "$work/transcript.jsonl" || fail "a port was left without farewell"
status=0
echo "Wine twins end-to-end: the restore by serial number refused naming both entries, each" \
    "named entry put back its own converter."
