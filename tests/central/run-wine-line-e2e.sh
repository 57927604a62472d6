#!/usr/bin/env bash
# pelvaro-cli.exe under Wine with the line's database, the tests' own PostgreSQL reached through
# Wine's odbc32 and this machine's psqlODBC: the line's settings from the registry (a key of the
# test's own below HKEY_CURRENT_USER, PELVARO_SETTINGS_KEY), "zentrale einrichten", a "setzen"
# on the stand-in converters whose journal goes to the line once every converter is closed,
# "zentrale status", a password in the clear refused without being printed, and no line without
# settings. The user's journal folder of the Wine prefix is emptied first.
# Usage: run-wine-line-e2e.sh <pelvaro-devsim> <folder with pelvaro-cli.exe and the DLLs>
#                             <bench> <postgres env> <odbc folder>
set -euo pipefail
devsim=$1 folder=$2 bench=$3 pg_env=$4 odbc=$5
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-line-e2e
cli="$folder/pelvaro-cli.exe"
secret="geheim-im-Klartext-456"

status=1
fail() {
    echo "line e2e: $*" >&2
    exit 1
}
source "$here/wine-line-support.sh"
pelvaro_line_setup "$pg_env" "$odbc" PelvaroLinieTest
connection="$(line_connection "$port")"
station="Wine-Station $run_id"
trap 'remove_key; pelvaro_e2e_cleanup' EXIT

journal_folder="$(journal_folder_of_prefix)"
rm -rf "$(dirname "$journal_folder")"

echo "== without settings there is no line"
run_cli none 9 zentrale status

echo "== the line's settings from the registry: tables made, twice"
set_value Zentrale "$connection"
set_value Station "$station"
run_cli einrichten 0 zentrale einrichten
run_cli einrichten-again 0 zentrale einrichten

cp "$bench" "$work/bench.json"
PELVARO_BENCH="$(winepath -w "$work/bench.json")"
export PELVARO_BENCH
pelvaro_serve_bench "$devsim" "$work/bench.json" "$work/bench.json" "$work"

echo "== setzen: the journal goes to the line after every converter is closed"
run_cli setzen 0 setzen --json
written="$(python3 -c 'import json, sys; print(sum(c["outcome"] == "written" for c in json.load(open(sys.argv[1]))["converters"]))' "$work/setzen.out")"
[ "$written" -gt 0 ] || fail "setzen wrote no converter"
journal_id="$(tr -d '\r\n' <"$journal_folder/protokoll-id")"
entries="$(query "SELECT count(*) FROM pelvaro_entry WHERE journal_id = '$journal_id' AND station = '$station'")"
outcomes="$(query "SELECT count(*) FROM pelvaro_outcome WHERE journal_id = '$journal_id' AND outcome = 'checked'")"
[ "$entries/$outcomes" = "$written/$written" ] ||
    fail "the line holds $entries entries and $outcomes outcomes of this journal, not $written each"

echo "== zentrale status and protokoll --zentral"
run_cli status 0 zentrale status --json
python3 -c 'import json, sys; s = json.load(open(sys.argv[1])); sys.exit(0 if (s["connected"], s["waiting"], s["station"]) == (True, 0, sys.argv[2]) else 1)' \
    "$work/status.out" "$station" || fail "zentrale status: $(cat "$work/status.out")"
run_cli protokoll-zentral 0 protokoll --zentral --station "$station" --json
python3 -c 'import json, sys; e = json.load(open(sys.argv[1]))["entries"]; sys.exit(0 if len(e) == int(sys.argv[2]) and all(x["station"] == sys.argv[3] for x in e) else 1)' \
    "$work/protokoll-zentral.out" "$written" "$station" ||
    fail "protokoll --zentral: $(head -c 400 "$work/protokoll-zentral.out")"

echo "== the password kept with DPAPI instead of libpq's password file"
password="$(head -n 1 "$passfile" | cut -d: -f5)"
set_value Zentrale "Driver={PostgreSQL Unicode};Server=$host;Port=$port;Database=$database;Uid=$user;pqopt={sslrootcert=$ca passfile=$work/none}"
run_cli without-password 6 zentrale status
printf '%s\r\n' "$password" | wine "$cli" zentrale passwort >"$work/passwort.out" 2>"$work/passwort.err" ||
    fail "zentrale passwort: $(cat "$work/passwort.err")"
run_cli with-password 0 zentrale status
if grep -q "$password" "$work"/*.out "$work"/*.err; then fail "the password was printed"; fi

echo "== the server not reached: the lines wait"
rm -f "$journal_folder/zentrale-gesendet.json"
set_value Zentrale "${connection/Port=$port/Port=$closed}"
run_cli senden-closed 6 zentrale senden
grep -q "nicht erreichbar" "$work/senden-closed.err" || fail "no cause for the closed port"
grep -q "0 Zeilen an die Linie gesendet, $((2 * written)) warten." "$work/senden-closed.out" ||
    fail "zentrale senden to a closed port said: $(cat "$work/senden-closed.out")"

echo "== a password in the clear is refused and not printed"
set_value Zentrale "$connection;PWD=$secret"
run_cli clear 6 zentrale status
grep -q "Klartext" "$work/clear.err" || fail "no refusal of the password in the clear"
grep -q "Zentrale" "$work/clear.err" || fail "the refusal does not name the value"
if grep -q "$secret" "$work/clear.err" "$work/clear.out"; then fail "the password was printed"; fi

pelvaro_stop_devsim "$work/transcript.jsonl"
status=0
echo "Wine line end-to-end: the registry's settings, the tables, a setzen sent to the line," \
    "the waiting lines and the refused password as expected."
