#!/usr/bin/env bash
# The one test command: installs what is missing, builds both presets, runs both test suites.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
jobs="$(nproc)"

echo "== Native build (sanitizers on) =="
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
ctest --preset linux -j "$jobs"

echo "== Fuzz targets of the serial link (clang, libFuzzer), 10 s each =="
scripts/fuzz.sh 10

echo "== Release zip (from the committed tree), tested as delivered with the Windows tests =="
scripts/release.sh

echo "== Windows build (mingw-w64), tests under Wine =="
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
# Everything Wine runs, its background services included, gets the virtual display of the
# dialog tests: services started without a display would leave later windows without one.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    PELVARO_WINE_FRESH_SERVER=1 source scripts/wine-env.sh "$1"
    # The server and its services end with the tests, however they end, before Xvfb does.
    trap pelvaro_end_wine EXIT
    # A test program that Wine once fails to start (seen under load, no output at all) gets one
    # more run; a test that fails twice fails the suite.
    ctest --preset windows -j "$2" --repeat until-pass:2' wine-tests "$root" "$jobs"
