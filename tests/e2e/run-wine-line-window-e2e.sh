#!/usr/bin/env bash
# The journal window's line view with pelvaro.exe itself under Wine and the tests' own PostgreSQL:
# pelvaro-cli.exe rewrites one twin of line-window-bench.json as station A and the other as
# station B, each from a journal of its own sent to the line (the journal emptied between them
# and after), then line_window_wine_e2e.exe drives pelvaro.exe, station A again with an empty
# journal, through the window's "Linie": both stations listed, station B's entry written back,
# the CSV saved. check-line-window-e2e.py then judges the bench field by field. With
# PELVARO_LINE_SCREENSHOT naming a PNG file, the window showing both stations is taken there
# (xwd and ImageMagick, for docs/ui.md).
# Usage: run-wine-line-window-e2e.sh <pelvaro-devsim> <line_window_wine_e2e.exe>
#        <folder with pelvaro.exe, pelvaro-cli.exe and the DLLs> <bench> <postgres env> <odbc folder>
set -euo pipefail
devsim=$1 driver=$2 folder=$3 bench=$4 pg_env=$5 odbc=$6
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-line-window-e2e
cli="$folder/pelvaro-cli.exe"

status=1
fail() {
    echo "line window e2e: $*" >&2
    exit 1
}
source "$root/tests/central/wine-line-support.sh"
pelvaro_line_setup "$pg_env" "$odbc" PelvaroLinienFensterTest
connection="$(line_connection "$port")"
export PELVARO_LINE_STATION_A="Platz A $run_id" PELVARO_LINE_STATION_B="Platz B $run_id"
trap 'remove_key; pelvaro_e2e_cleanup' EXIT

journal_folder="$(journal_folder_of_prefix)"
empty_journal() { rm -rf "$(dirname "$journal_folder")"; }
empty_journal

set_value Zentrale "$connection"
set_value Station "$PELVARO_LINE_STATION_A"
run_cli einrichten 0 zentrale einrichten

cp "$bench" "$work/bench.json"
PELVARO_BENCH="$(winepath -w "$work/bench.json")"
export PELVARO_BENCH
pelvaro_serve_bench "$devsim" "$work/bench.json" "$work/bench.json" "$work"
serials=($(python3 -c 'import json, sys; print(" ".join(c["serialNumber"] for c in json.load(open(sys.argv[1]))["converters"]))' "$bench"))
PELVARO_LINE_TWIN="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["expect"]["twinSerial"])' "$bench")"
export PELVARO_LINE_TWIN

echo "== ${serials[0]} rewritten as station A, ${serials[1]} as station B, each journal sent"
run_cli setzen-a 0 setzen --serial "${serials[0]}" --json
empty_journal
set_value Station "$PELVARO_LINE_STATION_B"
run_cli setzen-b 0 setzen --serial "${serials[1]}" --json
empty_journal
set_value Station "$PELVARO_LINE_STATION_A"
cp "$work/bench.json" "$work/bench-rewritten.json"

echo "== pelvaro.exe as station A: the line's view, station B's entry written back, the CSV"
PELVARO_LINE_CSV="$(winepath -w "$work")\\linie.csv"
export PELVARO_LINE_CSV
shooter=""
if [ -n "${PELVARO_LINE_SCREENSHOT:-}" ]; then
    PELVARO_LINE_SCREENSHOT_MARK="$(winepath -w "$work")\\bild"
    export PELVARO_LINE_SCREENSHOT_MARK
    (
        for _ in $(seq 1200); do [ -s "$work/bild.shown" ] && break; sleep 0.1; done
        xwd -root -silent -display "$DISPLAY" |
            convert xwd:- -crop "$(head -n 1 "$work/bild.shown" | tr -d '\r')" +repage -trim +repage \
                "$PELVARO_LINE_SCREENSHOT"
        touch "$work/bild.taken"
    ) &
    shooter=$!
fi
rc=0
wine "$driver" || rc=$?
[ -z "$shooter" ] || wait "$shooter" || true
pelvaro_stop_devsim "$work/transcript.jsonl"
[ "$rc" = 0 ] || fail "the window did not do as expected (exit code $rc)"

python3 "$here/check-line-window-e2e.py" "$bench" "$work/bench-rewritten.json" \
    "$work/bench.json" "$work/transcript.jsonl" || fail "the bench is not as expected"
status=0
echo "Wine line window end-to-end: both stations listed, the other station's twin written back" \
    "field by field, the CSV as shown."
