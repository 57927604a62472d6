#!/usr/bin/env bash
# The journal as a technician meets it, with the programs from the release zip under Wine on the
# simulator's bench: "QV setzen" in the dialog journals every converter it rewrites, and
# "pelvaro-cli wiederherstellen" puts each one back as the bench file had it, opening no COM
# port; "pelvaro-cli setzen --serial" of one converter opens only its port; a journal folder
# that cannot be written stops every write; a program killed in its programming call leaves an
# entry that "protokoll" shows as unfinished; "protokoll --csv" gives every entry and every field
# of its records as "protokoll --json" does. The user's journal folder of the Wine prefix is
# emptied first: this test holds its prefix's lock (the release prefix's, where the zip's other
# window tests write too), as every Wine test that writes does.
# Usage: run-release-journal-e2e.sh <zip> <stand-in dir> <devsim> <program_wine_e2e.exe> <bench>
set -euo pipefail
zip=$1 libraries=$2 devsim=$3 driver=$4 bench=$5
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-journal-e2e

unzip -q "$zip" -d "$work/unzipped"
program="$work/run/pelvaro-e2e"
mkdir -p "$work/run"
cp -r "$work"/unzipped/* "$program"
cp "$libraries/FTD2XX.dll" "$libraries/FTChipID.dll" "$program/"
cp "$driver" "$work/run/"
driver="$work/run/$(basename "$driver")"
cli="$program/pelvaro-cli.exe"

status=1
fail() {
    echo "journal e2e: $*" >&2
    exit 1
}

journal_folder="$(winepath -u "$(wine "$cli" protokoll --json |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["folder"])')")"
journal="$journal_folder/pelvaro-protokoll.jsonl"
pelvaro_folder="$(dirname "$journal_folder")"
rm -rf "$pelvaro_folder"

# serve <bench working copy>: the simulator serves it, the stand-ins read it.
serve() {
    PELVARO_BENCH="$(winepath -w "$1")"
    export PELVARO_BENCH
    pelvaro_serve_bench "$devsim" "$1" "$1" "$work"
}

echo "== QV setzen in the dialog, then wiederherstellen for each rewritten converter"
cp "$bench" "$work/bench.json"
cp "$bench" "$work/bench-before.json"
serve "$work/bench.json"
wine "$driver" || fail "the dialog run failed"
pelvaro_stop_devsim "$work/transcript.jsonl"
python3 "$root/tests/e2e/check-program-e2e.py" bench "$bench" "$work/bench.json" \
    "$work/transcript.jsonl"
wine "$cli" protokoll --json >"$work/protokoll-entries.json"
python3 "$here/check-journal-e2e.py" entries "$work/bench-before.json" "$work/bench.json" "$journal" \
    "$work/protokoll-entries.json"
cp "$work/bench.json" "$work/bench-rewritten.json"
for serial in $(python3 "$here/check-journal-e2e.py" rewritten "$work/bench-before.json" \
    "$work/bench-rewritten.json"); do
    rm -f "$work/transcript.jsonl"
    serve "$work/bench.json"
    rc=0
    wine "$cli" wiederherstellen --serial "$serial" --json >"$work/restore.json" || rc=$?
    pelvaro_stop_devsim "$work/transcript.jsonl"
    [ "$rc" = 0 ] || fail "wiederherstellen --serial $serial ended with $rc: $(cat "$work/restore.json")"
    # An undo asks no device.
    ! grep -q '"event":"open"' "$work/transcript.jsonl" ||
        fail "wiederherstellen --serial $serial opened a COM port"
done
python3 "$here/check-journal-e2e.py" restored "$work/bench-before.json" "$work/bench.json"

echo "== setzen --serial of one configuration tool asks only its device"
read -r one_serial one_port < <(python3 "$here/check-journal-e2e.py" config-tool "$work/bench.json")
cp "$work/bench.json" "$work/bench-restored.json"
rm -f "$work/transcript.jsonl"
serve "$work/bench.json"
rc=0
wine "$cli" setzen --serial "$one_serial" --json >"$work/setzen-one.json" || rc=$?
pelvaro_stop_devsim "$work/transcript.jsonl"
[ "$rc" = 0 ] || fail "setzen --serial $one_serial ended with $rc: $(cat "$work/setzen-one.json")"
python3 "$here/check-journal-e2e.py" opened-only "$work/transcript.jsonl" "$one_port" \
    "$work/setzen-one.json" "$work/bench-restored.json" "$work/bench.json" ||
    fail "setzen --serial $one_serial opened other ports than COM$one_port"

echo "== protokoll --csv: the rewrites and the restores as a spreadsheet reads them"
wine "$cli" protokoll --csv >"$work/protokoll.csv"
wine "$cli" protokoll --json >"$work/protokoll-all.json"
python3 "$here/check-journal-e2e.py" csv "$work/protokoll.csv" "$work/protokoll-all.json"

echo "== wiederherstellen refuses a converter changed since the write"
cp "$work/bench-rewritten.json" "$work/bench.json"
python3 - "$work/bench.json" <<'PY'
import json, sys
path = sys.argv[1]
bench = json.load(open(path, encoding="utf-8"))
bench["converters"][0].setdefault("eeprom", {})["Cbus2"] = 7
json.dump(bench, open(path, "w", encoding="utf-8"), ensure_ascii=False, indent=2)
PY
cp "$work/bench.json" "$work/bench-changed.json"
changed_serial="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["converters"][0]["serialNumber"])' "$work/bench.json")"
rm -f "$work/transcript.jsonl"
serve "$work/bench.json"
rc=0
wine "$cli" wiederherstellen --serial "$changed_serial" --json >"$work/refused.json" 2>"$work/refused.err" || rc=$?
pelvaro_stop_devsim "$work/transcript.jsonl"
[ "$rc" = 1 ] || fail "a changed converter: exit code $rc, expected 1"
cmp -s "$work/bench.json" "$work/bench-changed.json" || fail "a changed converter was written to"
python3 - "$work/refused.json" <<'PY' || fail "the refusal does not name Cbus2"
import json, sys
converter = json.load(open(sys.argv[1], encoding="utf-8"))["converters"][0]
assert converter["failedStep"] == "changed" and converter["differingFields"] == ["Cbus2"], converter
PY

echo "== a converter that keeps its old contents: pelvaro-cli setzen reports it"
python3 - "$bench" "$work/bench.json" <<'PY'
import json, sys
bench = json.load(open(sys.argv[1], encoding="utf-8"))
bench["converters"][0]["programKeeps"] = "all"
json.dump(bench, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False, indent=2)
PY
rm -f "$work/transcript.jsonl"
serve "$work/bench.json"
rc=0
wine "$cli" setzen --json >"$work/keeps.json" 2>"$work/keeps.err" || rc=$?
pelvaro_stop_devsim "$work/transcript.jsonl"
[ "$rc" = 1 ] || fail "a converter keeping its contents: exit code $rc, expected 1"
python3 - "$work/keeps.json" "$journal" <<'PY' || fail "the read-back is not reported"
import json, sys
converter = json.load(open(sys.argv[1], encoding="utf-8"))["converters"][0]
assert converter["failedStep"] == "readBack", converter
assert "Description" in converter["differingFields"], converter
lines = [json.loads(line) for line in open(sys.argv[2], encoding="utf-8") if line.strip()]
outcome = [l for l in lines if l["type"] == "outcome" and l["entry"] == converter["journalEntry"]]
assert outcome and outcome[0]["outcome"] == "readBackDiffers", outcome
PY

echo "== a journal folder that cannot be written: nothing is written, the message comes once"
rm -rf "$pelvaro_folder"
echo "kein Ordner" >"$pelvaro_folder"
cp "$bench" "$work/bench.json"
rm -f "$work/transcript.jsonl"
serve "$work/bench.json"
rc=0
wine "$cli" setzen --json >"$work/blocked.json" 2>"$work/blocked.err" || rc=$?
pelvaro_stop_devsim "$work/transcript.jsonl"
rm -f "$pelvaro_folder"
[ "$rc" = 1 ] || fail "an unwritable journal: exit code $rc, expected 1"
cmp -s "$work/bench.json" "$bench" || fail "an unwritable journal: the bench file changed"
[ "$(grep -c "Das Protokoll im Ordner" "$work/blocked.err")" = 1 ] ||
    fail "an unwritable journal: the message is not there once: $(cat "$work/blocked.err")"

echo "== killed in the programming call: protokoll shows the entry as unfinished"
cp "$bench" "$work/bench.json"
first_serial="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["converters"][0]["serialNumber"])' "$bench")"
rm -f "$work/transcript.jsonl" "$work/holding"
serve "$work/bench.json"
PELVARO_STUB_HOLD_PROGRAM="$(winepath -w "$work")\\holding" wine "$cli" setzen --json \
    >"$work/killed.json" 2>&1 &
killed=$!
held=0
for _ in $(seq 1 1200); do
    if [ -f "$work/holding" ]; then held=1; break; fi
    sleep 0.05
done
[ "$held" = 1 ] || fail "the programming call was not reached"
# Its Wine process, as a power loss or the task manager would end it; only this run's, found by
# its own scratch folder: another test command on the same machine runs this test too.
pkill -9 -f "$(basename "$work").run.pelvaro-e2e.pelvaro-cli\.exe setzen" || true
wait "$killed" || true
pelvaro_stop_devsim "$work/transcript.jsonl"
wine "$cli" protokoll --json >"$work/protokoll.json"
python3 "$here/check-journal-e2e.py" unfinished "$work/protokoll.json" "$first_serial"
wine "$cli" protokoll --serial "$first_serial" | grep -q "unvollendet" ||
    fail "the table does not mark the entry as unfinished"

status=0
echo "Journal end-to-end: entries, restores, refusal, read-back, unwritable folder and unfinished entry as expected."
