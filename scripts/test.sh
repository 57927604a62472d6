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
    if [ -n "${step_name:-}" ]; then
        echo "== took $((now - step_start)) s: $step_name"
        printf '%s\t%s\n' "$((now - step_start))" "$step_name" >>build/test-steps.tsv
    fi
    step_name=$1
    step_start=$now
    [ -n "$step_name" ] && echo "== $step_name =="
    return 0
}

# The Windows tests mostly wait (on the simulator's real-time pauses, on Wine starting programs)
# while the builds keep both cores busy. So the native side runs at the lowest priority from
# the start, in every moment the Windows build, the release and then the Windows tests leave a
# core idle: it builds the device simulator first, which the Windows tests talk to, then the
# rest, and then runs the native tests and the fuzz step, which mostly wait too, beside the
# Windows tests' last minutes.
mkdir -p build
rm -f build/test-steps.tsv
native_log=build/native-build-step.log
devsim_built=build/native-devsim-built
rm -f "$devsim_built"
cmake --preset linux >/dev/null
# A session of its own, so that a failing step ends it with all its compilers (the trap). A new
# session is also a scheduling group of its own where the kernel groups by session
# (autogroup), and such a group gets its equal share whatever its processes' nice value: so the
# group itself is given the lowest priority too.
native_tests_log=build/native-tests-step.log
native_status_file=build/native-tests-status
rm -f "$native_status_file"
setsid nice -n 19 bash -c 'set -e
    echo 19 >/proc/self/autogroup 2>/dev/null || true
    cmake --build --preset linux --target pelvaro-devsim -j "$1"
    touch "$2"
    echo "== device simulator built after $SECONDS s"
    # The Linux edition'"'"'s end-to-end tests mostly wait on the devices'"'"' real-time pauses:
    # they start as soon as their programs are built, beside the rest of the build.
    cmake --build --preset linux --target pelvaro-cli pelvaro-usbemu -j "$1"
    # Run in their own folder only: a ctest reads (and may write anew) the test list of every
    # test program of the folders it runs on, and the build beside it is still linking those
    # programs. The sanitizers are set as the preset sets them.
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
        UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build/linux/tests/linux -L linux_e2e -j 4 --output-on-failure \
        >build/linux-e2e-step.log 2>&1 &
    linux_e2e=$!
    echo "== Linux end-to-end tests started after $SECONDS s"
    cmake --build --preset linux -j "$1"
    echo "== native build took $SECONDS s"
    # The test lists are read when ctest starts and written anew where a program or its list
    # file changed: read once here, so the ctest runs started below side by side only read them
    # and none reads a list another is writing.
    ctest --preset linux -N >/dev/null
    # The native tests mostly wait on the simulator'"'"'s real-time pauses, so four times as many
    # run at once as there are cores (a third less time than twice as many), and the fuzz preset
    # is built and run meanwhile.
    set +e
    started=$SECONDS
    scripts/fuzz.sh 10 >build/fuzz-step.log 2>&1 &
    fuzz=$!
    # The Linux edition'"'"'s package, from the committed tree, built beside the tests that
    # mostly wait, then checked by lintian and by its test (the program, the udev rule, the
    # manual pages).
    { scripts/release.sh --deb-only && ctest --test-dir build/linux -R "^deb_" --output-on-failure; } \
        >build/deb-step.log 2>&1 &
    deb=$!
    ctest --preset linux -LE linux_e2e -j "$(($1 * 4))" >"$4" 2>&1
    native_status=$?
    wait "$linux_e2e" || native_status=1
    wait "$fuzz"
    fuzz_status=$?
    wait "$deb"
    deb_status=$?
    echo "== native tests, fuzz step and Debian package took $((SECONDS - started)) s, done after $SECONDS s"
    echo "$native_status $fuzz_status $deb_status" >"$3"' native-build "$jobs" "$devsim_built" \
    "$native_status_file" "$native_tests_log" >"$native_log" 2>&1 &
native_build=$!
# The Windows tests' console output, read at the end for the tests that needed their second run.
windows_tests_log=build/windows-tests.log
rm -f "$windows_tests_log"
on_exit() {
    kill -- -"$native_build" 2>/dev/null || true
    # The tests' PostgreSQL servers, should a suite have ended before its fixture's clean-up.
    for preset in linux windows; do
        scripts/test-postgres.sh stop "build/$preset/test-postgres" || true
    done
    if [ -e "$windows_tests_log" ]; then
        scripts/passed-on-second-run.sh "$windows_tests_log" || true
    fi
    # Where the time went, however the command ended: a report that never fails it.
    python3 scripts/test-time-table.py build || true
}
trap on_exit EXIT

step "Windows build (mingw-w64)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

step "Release zip and installer (from the committed tree), tested as delivered with the Windows tests"
scripts/release.sh --windows

step "Native device simulator, which the Windows tests talk to (sanitizers on)"
# Built in the background (above); this waits only if it is not there yet.
while [ ! -e "$devsim_built" ] && kill -0 "$native_build" 2>/dev/null; do sleep 1; done
if [ ! -e "$devsim_built" ]; then
    cat "$native_log"
    echo "the native device simulator could not be built" >&2
    exit 1
fi

step "Windows tests under Wine; beside them, at low priority, the rest of the native build"
# Everything Wine runs, its background services included, gets the virtual display of the
# dialog tests: services started without a display would leave later windows without one.
windows_status=0
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -o pipefail
    PELVARO_WINE_FRESH_SERVER=1 source scripts/wine-env.sh "$1"
    # The server and its services end with the tests, however they end, before Xvfb does.
    trap pelvaro_end_wine EXIT
    # A test program that Wine once fails to start (seen under load, no output at all) gets one
    # more run; a test that fails twice fails the suite. Two tests more than there are cores:
    # the three chains of end-to-end tests (dialog prefix, console prefix, release prefix) mostly
    # wait, and the short tests keep a slot of their own beside them.
    ctest --preset windows -j "$2" --repeat until-pass:2 2>&1 | tee "$3"' wine-tests "$root" \
    "$((jobs + 2))" "$windows_tests_log" || windows_status=$?
echo "== Windows tests took $((SECONDS - step_start)) s"
[ "$windows_status" = 0 ] || exit 1

step "Native tests, beside them the fuzz targets of the link and the journal (10 s each) and the Debian package"
# Begun in the background once the native build was done; this waits for the rest.
native_build_status=0
wait "$native_build" || native_build_status=$?
echo "-- native build (log $native_log):"
cat "$native_log"
[ "$native_build_status" = 0 ] && [ -e "$native_status_file" ] || exit 1
cat "$native_tests_log" build/linux-e2e-step.log build/fuzz-step.log build/deb-step.log
read -r native_status fuzz_status deb_status <"$native_status_file"
[ "$native_status" = 0 ] && [ "$fuzz_status" = 0 ] && [ "$deb_status" = 0 ] || exit 1
step ""
echo "== test command took $SECONDS s"
