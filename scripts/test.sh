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

echo "== Windows build (mingw-w64), tests under Wine =="
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
source scripts/wine-env.sh "$root"
status=0
# A virtual display for the dialog tests; the link and frame tests do not need one.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows -j "$jobs" || status=$?
wineserver -k >/dev/null 2>&1 || true
exit "$status"
