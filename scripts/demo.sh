#!/usr/bin/env bash
# Demo: installs what is missing, builds the Windows program and the device simulator, and runs
# Pelvaro under Wine on the demo bench (bench/demo.json): the converters come from the stand-in
# DLLs, the devices behind their COM ports from the simulator.
# With a usable display the dialog opens for you; close it to end the demo. Without one the
# program runs under Xvfb and the demo does the whole job as a user would: it waits for the
# first scan (with identification), prints the list and saves screenshot-vorher.png, clicks
# "QV setzen", waits for the rewrite and the scan after it, prints the list again and saves
# screenshot-nachher.png, and closes the program. Either way it then prints the converters as
# the bench file holds them afterwards.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# PELVARO_BUILD_DIR: another build folder for the windows preset (default build/windows).
build="${PELVARO_BUILD_DIR:-build/windows}"
demo="$root/$build/demo"

screenshot() {
    xwd -root -silent -display "$DISPLAY" | convert xwd:- -trim +repage "$demo/$1"
    echo "Bildschirmfoto: $demo/$1"
}

run_headless() {
    # Inside xvfb-run: the program, the probe that reads its list and clicks, the screenshots.
    wine "$demo/pelvaro.exe" &
    local program=$!
    local status=0
    echo "== Vorher: die Liste nach dem ersten Suchlauf =="
    wine "$demo/pelvaro-probe.exe" --timeout 120 || status=$?
    screenshot screenshot-vorher.png
    if [ "$status" = 0 ]; then
        echo "== \"QV setzen\" geklickt; nachher: die Liste nach dem neuen Suchlauf =="
        wine "$demo/pelvaro-probe.exe" --click-set --timeout 180 || status=$?
        screenshot screenshot-nachher.png
    fi
    wine "$demo/pelvaro-probe.exe" --close --timeout 60 || status=$?
    wait "$program" || status=$?
    return "$status"
}

if [ "${1:-}" = "--headless-inner" ]; then
    # A server started before, without this display, would leave the windows without one. The
    # server started here and its services go with the display: ended before Xvfb is.
    PELVARO_WINE_FRESH_SERVER=1 source scripts/wine-env.sh "$root"
    trap pelvaro_end_wine EXIT
    run_headless
    exit
fi

scripts/install-deps.sh
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" \
    --target pelvaro pelvaro_probe pelvaro_ftstub_d2xx pelvaro_ftstub_chipid
# The simulator is a Linux program: the native preset builds it.
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target pelvaro-devsim
devsim="$root/build/linux/sim/devsim/pelvaro-devsim"

# A demo folder of its own: the program, the stand-in DLLs beside it (the program loads them
# only from its own folder), the probe, and a fresh working copy of the demo bench (the rewrite
# writes into it; the simulator reads its devices from it).
rm -rf "$demo"
mkdir -p "$demo/links"
cp "$build/dialog/pelvaro.exe" "$build/tests/app/pelvaro-probe.exe" "$demo/"
cp "$build/bin/FTD2XX.dll" "$build/bin/FTChipID.dll" "$demo/"
cp bench/demo.json "$demo/bench.json"

# Nothing the demo started outlives it: the simulator, and the Wine server of the demo's prefix
# with the services that would keep it alive.
source scripts/devsim-wine.sh
simulator=""
end_demo() {
    pelvaro_stop_devsim "$demo/transcript.jsonl"
    if declare -F pelvaro_end_wine >/dev/null; then pelvaro_end_wine; fi
}
trap end_demo EXIT

source scripts/wine-env.sh "$root"
PELVARO_BENCH="$(winepath -w "$demo/bench.json")"
export PELVARO_BENCH
pelvaro_link_com_ports "$demo/bench.json" "$demo/links"
started=0
pelvaro_start_devsim "$devsim" "$demo/bench.json" "$demo/links" "$demo/transcript.jsonl" ||
    started=$?
case $started in
    1) echo "Der Gerätesimulator ist nicht gestartet." >&2; exit 1 ;;
    2) echo "Der Gerätesimulator ist nicht bereit." >&2; exit 1 ;;
esac

status=0
if [ -n "${DISPLAY:-}" ] && xwd -root -silent -display "$DISPLAY" >/dev/null 2>&1; then
    echo "Pelvaro läuft auf dem Bildschirm $DISPLAY; zum Beenden das Fenster schließen."
    wine "$demo/pelvaro.exe" || status=$?
else
    echo "Kein Bildschirm: Pelvaro läuft unter Xvfb."
    xvfb-run -a -s "-screen 0 1024x768x24" "$0" --headless-inner || status=$?
fi
pelvaro_stop_devsim "$demo/transcript.jsonl"

echo "== Die Konverter in der Bench-Datei danach ($demo/bench.json) =="
python3 - "$demo/bench.json" <<'EOF'
import json, sys
with open(sys.argv[1], encoding="utf-8") as file:
    bench = json.load(file)
for converter in bench["converters"]:
    port = converter.get("comPort")
    print(f"{'COM' + str(port) if port is not None else 'ohne COM-Port'}: {converter.get('serialNumber')!r} "
          f"{converter.get('description')!r} {converter.get('manufacturer', 'FTDI')!r} "
          f"{converter.get('manufacturerId', 'FT')!r}")
    if converter.get("eeprom"):
        # The bench file names the values that differ from the factory state (and any it named
        # before); every value it leaves out is the factory one.
        print("    EEPROM (übrige Werte ab Werk): " + json.dumps(converter["eeprom"], sort_keys=True))
EOF
exit "$status"
