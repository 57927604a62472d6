#!/usr/bin/env bash
# Demo: installs what is missing, builds, and runs the program on the demo bench.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
if [ ! -f build/windows/app/pelvaro.exe ]; then
    echo "The program itself has not landed yet; running the frame tests under Wine instead."
    source scripts/wine-env.sh "$root"
    exec ctest --preset windows
fi
