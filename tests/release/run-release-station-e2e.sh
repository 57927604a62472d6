#!/usr/bin/env bash
# The station as a production line meets it, with pelvaro-cli from the release zip under Wine on
# the simulator's devices: it starts on an empty bench, converters are plugged in one after
# another (added to the bench file the stand-in libraries read anew at every count), one is
# pulled out while its device is asked, and Ctrl+C ends it. Checked: each converter's line, the
# exit code, the journal, and the bench file as "QV setzen" would leave it, with every port's
# farewell. With PELVARO_STATION_TIMES naming a file, the seconds from each converter's plugging
# to its line are written there (for the benchmark).
# Usage: run-release-station-e2e.sh <zip> <stand-in dir> <devsim> <bench>
set -euo pipefail
zip=$1 libraries=$2 devsim=$3 bench=$4
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/wine-join.sh" "$root"
source "$root/scripts/devsim-wine.sh"
pelvaro_e2e_work pelvaro-wine-station-e2e

unzip -q "$zip" -d "$work/unzipped"
program="$work/run/pelvaro-station"
mkdir -p "$work/run"
cp -r "$work"/unzipped/* "$program"
cp "$libraries/FTD2XX.dll" "$libraries/FTChipID.dll" "$program/"
cli="$program/pelvaro-cli.exe"

status=1
fail() {
    echo "station e2e: $*" >&2
    exit 1
}

# The journal starts empty: every entry in it at the end is the station's.
journal_folder="$(winepath -u "$(wine "$cli" protokoll --json |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["folder"])')")"
journal="$journal_folder/pelvaro-protokoll.jsonl"
rm -rf "$(dirname "$journal_folder")"

# The simulator serves every device from the start; the stand-ins see only what is plugged in,
# each listed as it was plugged in, and (as the bench asks) without a serial number while the
# simulator sees its port open.
cp "$bench" "$work/served.json"
PELVARO_BENCH="$(winepath -w "$work/station.json")"
PELVARO_DEVSIM_OPEN_PORTS="$work/open-ports.txt"
PELVARO_OPEN_PORTS="$(winepath -w "$PELVARO_DEVSIM_OPEN_PORTS")"
export PELVARO_BENCH PELVARO_OPEN_PORTS
pelvaro_serve_bench "$devsim" "$work/served.json" "$work/served.json" "$work"

python3 "$here/station-e2e.py" "$cli" "$bench" "$work/station.json" "$work/transcript.jsonl" \
    "$journal" "${PELVARO_STATION_TIMES:-}" || fail "the station run (standard error: $(cat "$work/station.json.err"))"
pelvaro_stop_devsim "$work/transcript.jsonl"
python3 "$here/station-e2e.py" expected "$bench" "$work/transcript.jsonl" "$work/station.json" \
    "$work/expected.json"
python3 "$root/tests/e2e/check-program-e2e.py" bench "$work/expected.json" "$work/station.json" \
    "$work/transcript.jsonl" || fail "bench file or transcript"

status=0
echo "Station end-to-end: every converter reported once with its outcome, the pulled-out one at its step; bench, journal and farewells as expected."
