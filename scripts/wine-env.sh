# Sourced by the scripts that run Windows programs: one Wine prefix per checkout, created once.
# Usage: source scripts/wine-env.sh <repository root>
pelvaro_root=${1:?repository root}
export WINEPREFIX="${PELVARO_WINEPREFIX:-$pelvaro_root/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# A server left from an earlier run may have started its services without the display this
# caller has; the test command asks for a fresh one.
if [ "${PELVARO_WINE_FRESH_SERVER:-0}" = 1 ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    echo "Creating the Wine prefix in $WINEPREFIX (once)..."
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
fi
# pelvaro_end_wine: ends the Wine server of this prefix and every Wine process on it (the
# background services among them, which would keep a persistent server alive for good). Other
# prefixes are not touched.
pelvaro_end_wine() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
}

# Start the Wine server and Wine's background services here, with their output going nowhere:
# started by a test program instead, they would inherit its output pipe and keep it open, so
# whoever reads that pipe (CTest listing the tests) would wait for them until its time-out.
wineserver -p 300 </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
