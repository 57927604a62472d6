#!/usr/bin/env bash
# pelvaro.exe under Wine with the line's database, the tests' own PostgreSQL reached through
# Wine's odbc32: after "QV setzen" the dialog sends what it journaled to the line before it
# ends, under the station's name from the registry; where the settings require the line and it
# is not reached, "QV setzen" says so and writes nothing. The settings are under a key of the
# test's own below HKEY_CURRENT_USER (PELVARO_SETTINGS_KEY).
# Usage: run-wine-program-line-e2e.sh <pelvaro-devsim> <program_wine_e2e.exe>
#            <folder with pelvaro-cli.exe and the DLLs> <bench> <required bench> <postgres env>
#            <odbc folder>
set -euo pipefail
devsim=$1 driver=$2 cli_folder=$3 bench=$4 required_bench=$5 pg_env=$6 odbc=$7
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
cli="$cli_folder/pelvaro-cli.exe"

fail() {
    echo "dialog line e2e: $*" >&2
    exit 1
}
source "$here/wine-line-support.sh"
pelvaro_line_setup "$pg_env" "$odbc" PelvaroDialogLinieTest
station="Wine-Dialog $run_id"
trap remove_key EXIT

set_value Zentrale "$(line_connection "$port")"
set_value Station "$station"
set_value Pflicht ja
wine "$cli" zentrale einrichten >/dev/null || fail "zentrale einrichten failed"
journal="$(journal_folder_of_prefix)/pelvaro-protokoll.jsonl"
lines_before=0
[ -f "$journal" ] && lines_before=$(wc -l <"$journal")

echo "== QV setzen with the line required and reached: sent before the dialog ends"
bash "$root/tests/e2e/run-wine-program-e2e.sh" "$devsim" "$driver" "$bench" ||
    fail "the dialog's QV setzen with the line reached"
written=$(tail -n +"$((lines_before + 1))" "$journal" | python3 -c '
import json, sys
ids = [line["id"] for line in map(json.loads, sys.stdin) if line.get("type") == "entry"]
print(",".join(ids))')
[ "$(tr ',' '\n' <<<"$written" | grep -c .)" = 3 ] || fail "the dialog journaled: $written"
quoted="'${written//,/\',\'}'"
stored=$(query "SELECT count(*) FROM pelvaro_entry e JOIN pelvaro_outcome o USING (journal_id, entry_id) WHERE e.station = '$station' AND e.entry_id IN ($quoted)")
[ "$stored" = 3 ] || fail "the line holds $stored of the dialog's 3 writes with their outcomes"

echo "== QV setzen with the line required and not reached: nothing written"
set_value Zentrale "$(line_connection "$closed")"
lines_before=$(wc -l <"$journal")
bash "$root/tests/e2e/run-wine-program-e2e.sh" "$devsim" "$driver" "$required_bench" ||
    fail "the dialog's QV setzen with the line required and not reached"
[ "$(wc -l <"$journal")" = "$lines_before" ] || fail "a refused write added to the journal"
echo "dialog line e2e: sent before the dialog ended; refused with the line required and down"
