#!/usr/bin/env bash
# The one test command: installs what is missing, builds both presets, runs both test suites.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
jobs="$(nproc)"
# Each step says how long it took, so a slow CI run shows where its time went.
step_start=$SECONDS
step() {
    local now=$SECONDS
    [ -n "${step_name:-}" ] && echo "== took $((now - step_start)) s: $step_name"
    step_name=$1
    step_start=$now
    [ -n "$step_name" ] && echo "== $step_name =="
    return 0
}

step "Native build (sanitizers on)"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
step "Native tests, and beside them the fuzz targets of the serial link (clang, libFuzzer, 10 s each)"
# The native tests mostly wait on the simulator's real-time pauses (all of them together use
# about an eighth of the two cores), so twice as many run at once as there are cores, and the
# fuzz preset is built and run meanwhile; its log follows the tests'.
mkdir -p build
scripts/fuzz.sh 10 >build/fuzz-step.log 2>&1 &
fuzz=$!
native_status=0
ctest --preset linux -j "$((jobs * 2))" || native_status=$?
fuzz_status=0
wait "$fuzz" || fuzz_status=$?
cat build/fuzz-step.log
[ "$native_status" = 0 ] && [ "$fuzz_status" = 0 ] || exit 1

step "Release zip (from the committed tree), tested as delivered with the Windows tests"
scripts/release.sh

step "Windows build (mingw-w64)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
step "Windows tests under Wine"
# Everything Wine runs, its background services included, gets the virtual display of the
# dialog tests: services started without a display would leave later windows without one.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    PELVARO_WINE_FRESH_SERVER=1 source scripts/wine-env.sh "$1"
    # The server and its services end with the tests, however they end, before Xvfb does.
    trap pelvaro_end_wine EXIT
    # A test program that Wine once fails to start (seen under load, no output at all) gets one
    # more run; a test that fails twice fails the suite. One test more than there are cores:
    # the two chains of end-to-end tests (dialog prefix, console prefix) mostly wait.
    ctest --preset windows -j "$2" --repeat until-pass:2' wine-tests "$root" "$((jobs + 1))"
step ""
echo "== test command took $SECONDS s"
