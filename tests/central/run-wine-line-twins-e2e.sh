#!/usr/bin/env bash
# Twin converters restored on another bench from the line, pelvaro-cli.exe under Wine beside the
# stand-in DLLs with the tests' own PostgreSQL: "station A" rewrites two converters whose serial
# numbers differ only in their first two characters (each with a chip ID of its own), so both
# then show one serial number; its journal goes to the line. "Bench B", another journal folder
# (A's is moved aside, as if on another PC) that holds nothing, restores that serial number: the
# first twin showing it, by its chip, from A's entries on the line, field by field as the bench
# file had it; the other twin stays as A left it. Both journals and the line show both writes.
# Usage: run-wine-line-twins-e2e.sh <pelvaro-devsim> <folder with pelvaro-cli.exe and the DLLs>
#                                   <twins-bench.json> <postgres env> <odbc folder>
set -euo pipefail
devsim=$1 folder=$2 bench=$3 pg_env=$4 odbc=$5
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-line-twins-e2e
cli="$folder/pelvaro-cli.exe"

status=1
fail() {
    echo "line twins e2e: $*" >&2
    exit 1
}
source "$here/wine-line-support.sh"
pelvaro_line_setup "$pg_env" "$odbc" PelvaroLinieZwillinge
station_a="Station A $run_id"
bench_b="Werkbank B $run_id"
trap 'remove_key; pelvaro_e2e_cleanup' EXIT

journal_folder="$(journal_folder_of_prefix)"
pelvaro_folder="$(dirname "$journal_folder")"
rm -rf "$pelvaro_folder" "$pelvaro_folder-A"

# The twins, each with a chip ID of its own.
python3 - "$bench" "$work/bench.json" <<'PY'
import json, sys
bench = json.load(open(sys.argv[1]))
for index, converter in enumerate(bench["converters"]):
    converter["chipId"] = 0x5E100001 + index
json.dump(bench, open(sys.argv[2], "w"))
PY
cp "$work/bench.json" "$work/bench-before.json"
PELVARO_BENCH="$(winepath -w "$work/bench.json")"
export PELVARO_BENCH
pelvaro_serve_bench "$devsim" "$work/bench.json" "$work/bench.json" "$work"

echo "== station A rewrites both twins; its journal goes to the line"
set_value Zentrale "$(line_connection "$port")"
set_value Station "$station_a"
run_cli einrichten 0 zentrale einrichten
run_cli setzen 0 setzen --json
cp "$work/bench.json" "$work/bench-rewritten.json"
twin="$(python3 -c 'import json, sys; print(sorted({c["serialNumber"] for c in json.load(open(sys.argv[1]))["converters"]}))' "$work/bench-rewritten.json")"
[ "$twin" = "['QV5K2M8A']" ] || fail "after setzen the twins show $twin"
journal_a="$(tr -d '\r\n' <"$journal_folder/protokoll-id")"
mv "$pelvaro_folder" "$pelvaro_folder-A"

echo "== bench B, with an empty journal, restores QV5K2M8A from A's entries on the line"
set_value Station "$bench_b"
run_cli wiederherstellen-b 0 wiederherstellen --serial QV5K2M8A --json
python3 - "$root/tests/e2e" "$work/bench-before.json" "$work/bench-rewritten.json" \
    "$work/bench.json" <<'PY' || fail "bench B did not put back the first twin alone, field by field"
import importlib, json, sys
sys.path.insert(0, sys.argv[1])
twins = importlib.import_module("check-twins-e2e")
before, rewritten, after = (json.load(open(path))["converters"] for path in sys.argv[2:])
# The first twin as it was before A's write, every string and EEPROM field; the other as A
# left it.
found = twins.differences(before[0], after[0]) + twins.differences(rewritten[1], after[1])
print("\n".join(found), file=sys.stderr)
sys.exit(1 if found else 0)
PY
journal_b="$(tr -d '\r\n' <"$journal_folder/protokoll-id")"
[ "$journal_b" != "$journal_a" ] || fail "bench B's journal has A's id"

echo "== both journals and the line show both writes"
run_cli protokoll-b 0 protokoll --json
a_entry="$(query "SELECT entry_id FROM pelvaro_entry WHERE journal_id = '$journal_a' AND chip_id = $((0x5E100001))")"
python3 -c 'import json, sys; e = json.load(open(sys.argv[1]))["entries"]; sys.exit(0 if [(x["action"], x["restores"], x["outcome"]) for x in e] == [("restore", sys.argv[2], "checked")] else 1)' \
    "$work/protokoll-b.out" "$a_entry" || fail "bench B's journal: $(head -c 600 "$work/protokoll-b.out")"
entries_a="$(grep -c '"type":"entry"' "$pelvaro_folder-A/Protokoll/pelvaro-protokoll.jsonl")"
[ "$entries_a" = 2 ] || fail "station A's journal holds $entries_a entries"
stations="$(query "SELECT string_agg(station || ':' || action, ',' ORDER BY entry_time) FROM pelvaro_entry WHERE journal_id IN ('$journal_a', '$journal_b')")"
[ "$stations" = "$station_a:rewrite,$station_a:rewrite,$bench_b:restore" ] ||
    fail "the line after bench B's restore: $stations"

pelvaro_stop_devsim "$work/transcript.jsonl"
rm -rf "$pelvaro_folder-A"
status=0
echo "Wine line twins end-to-end: bench B put back the right twin from station A's entries."
