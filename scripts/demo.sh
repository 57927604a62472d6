#!/usr/bin/env bash
# Demo: installs what is missing, builds the Windows program and runs it under Wine on the demo
# bench (bench/demo.json, served by the stand-in converter DLLs).
# With a usable display the dialog opens for you; close it to end the demo. Without one the
# program runs under Xvfb: the demo waits for its first scan to end, prints the device list,
# saves build/windows/demo/screenshot.png and closes the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# PELVARO_BUILD_DIR: another build folder for the windows preset (default build/windows).
build="${PELVARO_BUILD_DIR:-build/windows}"
demo="$root/$build/demo"

run_headless() {
    # Inside xvfb-run: the program, the probe that reads its list, a screenshot, the close.
    wine "$demo/pelvaro.exe" &
    local program=$!
    local status=0
    wine "$demo/pelvaro-probe.exe" --timeout 120 || status=$?
    xwd -root -silent -display "$DISPLAY" | convert xwd:- -trim +repage "$demo/screenshot.png"
    echo "Bildschirmfoto: $demo/screenshot.png"
    wine "$demo/pelvaro-probe.exe" --close --timeout 60 || status=$?
    wait "$program" || status=$?
    return "$status"
}

if [ "${1:-}" = "--headless-inner" ]; then
    source scripts/wine-env.sh "$root"
    run_headless
    exit
fi

scripts/install-deps.sh
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" \
    --target pelvaro pelvaro_probe pelvaro_ftstub_d2xx pelvaro_ftstub_chipid

# A demo folder of its own: the program, the stand-in DLLs beside it (the program loads them
# only from its own folder), the probe, and a fresh working copy of the demo bench (a rewrite
# writes into it).
mkdir -p "$demo"
cp "$build/app/pelvaro.exe" "$build/tests/app/pelvaro-probe.exe" "$demo/"
cp "$build/bin/FTD2XX.dll" "$build/bin/FTChipID.dll" "$demo/"
cp bench/demo.json "$demo/bench.json"

source scripts/wine-env.sh "$root"
PELVARO_BENCH="$(winepath -w "$demo/bench.json")"
export PELVARO_BENCH

if [ -n "${DISPLAY:-}" ] && xwd -root -silent -display "$DISPLAY" >/dev/null 2>&1; then
    echo "Pelvaro läuft auf dem Bildschirm $DISPLAY; zum Beenden das Fenster schließen."
    exec wine "$demo/pelvaro.exe"
fi

echo "Kein Bildschirm: Pelvaro läuft unter Xvfb."
exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --headless-inner
