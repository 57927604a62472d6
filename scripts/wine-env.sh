# Sourced by the scripts that run Windows programs: one Wine prefix per checkout, created once.
# Usage: source scripts/wine-env.sh <repository root>
pelvaro_root=${1:?repository root}
export WINEPREFIX="${PELVARO_WINEPREFIX:-$pelvaro_root/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    echo "Creating the Wine prefix in $WINEPREFIX (once)..."
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
fi
# Start the Wine server here, detached from the caller's output, so that what it prints when it
# finally exits does not end up in a test log.
wineserver -p 60 </dev/null >/dev/null 2>&1 || true
