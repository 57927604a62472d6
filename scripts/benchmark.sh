#!/usr/bin/env bash
# The timing benchmark (docs/PERFORMANCE.md): installs what is missing, builds the benchmark and
# the device simulator optimised and without sanitizers in build/perf, and prints the table.
# Arguments go to the benchmark, e.g. --runs 9 --scan-runs 5; --line-only runs only the line's
# database's benchmark (last below). Not part of the tests: its numbers belong to the machine,
# and a busy machine shows in them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
line_only=no
if [ "${1:-}" = "--line-only" ]; then
    line_only=yes
    shift
fi
# Sanitizers would add their own cost to every call; the timing rules are the same either way.
cmake -S . -B build/perf -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELVARO_SANITIZE=OFF >/dev/null

if [ "$line_only" = no ]; then
    cmake --build build/perf --target pelvaro_benchmark pelvaro_journal_benchmark pelvaro-devsim \
        -j "$(nproc)"

    echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, kernel $(uname -r)," \
         "load average $(cut -d' ' -f1-3 /proc/loadavg) =="
    build/perf/tests/perf/pelvaro-benchmark "$@"
    echo "== a station's large journal =="
    build/perf/tests/perf/pelvaro-journal-benchmark
    echo "== the dialog's journal window on that journal, under Wine =="
    # The windows preset's build, as the test command configures it; the window needs a display.
    [ -f build/windows/build.ninja ] || cmake --preset windows >/dev/null
    cmake --build build/windows --target pelvaro_journal_window_benchmark
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        PELVARO_WINE_FRESH_SERVER=1 source scripts/wine-env.sh "$1"
        trap pelvaro_end_wine EXIT
        wine build/windows/tests/perf/pelvaro-journal-window-benchmark.exe' \
        journal-window "$root"
fi

echo "== the line's database, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average" \
     "$(cut -d' ' -f1-3 /proc/loadavg): eight stations, a backlog, a query among 1,000,000" \
     "entries =="
# A private server of its own, stopped however the script ends from here on.
cmake --build build/perf --target pelvaro_line_benchmark -j "$(nproc)"
line_server="$root/build/perf/line-postgres"
trap 'scripts/test-postgres.sh stop "$line_server"' EXIT
scripts/test-postgres.sh start "$line_server"
rm -rf build/perf/line-work && mkdir -p build/perf/line-work
build/perf/tests/perf/pelvaro-line-benchmark "$line_server" build/perf/line-work
