#!/usr/bin/env bash
# The long fuzz run: builds the fuzz preset (clang, libFuzzer, ASan, UBSan) and runs each fuzz
# target in turn for the given seconds (default 600) on a scratch copy of its seed corpus in
# build/fuzz/work/<target>. Exits non-zero when any target finds something: a crash, a broken
# invariant, a sanitizer report, a leak or an input that hangs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

seconds="${1:-600}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh [seconds-per-target]" >&2
    exit 2
fi

scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

targets=(fuzz_kpe_decode fuzz_receivers fuzz_exchanges fuzz_journal_read)
# The longest input of each (as in tests/fuzz/CMakeLists.txt): a script of frames, or a journal
# file of a few records of about five kilobytes a line.
max_len_of() {
    case "$1" in
        fuzz_journal_read) echo 16384 ;;
        *) echo 2048 ;;
    esac
}
work="build/fuzz/work"
findings=0
# One after another: each target gets a whole core, and the logs stay readable.
for target in "${targets[@]}"; do
    corpus="$work/$target"
    artifacts="$work/artifacts/$target"
    log="$work/$target.log"
    # libFuzzer writes new inputs into its corpus folder; the committed seeds stay untouched.
    rm -rf "$corpus" "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    cp tests/fuzz/corpus/"$target"/* "$corpus"/

    echo "-- $target: ${seconds} s"
    start=$SECONDS
    status=0
    UBSAN_OPTIONS=print_stacktrace=1 "build/fuzz/tests/fuzz/$target" \
        -max_total_time="$seconds" -max_len="$(max_len_of "$target")" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
    elapsed=$((SECONDS - start))

    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    coverage="$(sed -nE 's/^#[0-9]+[[:space:]]+DONE[[:space:]]+(cov: [0-9]+ ft: [0-9]+).*/\1/p' \
        "$log" | tail -n 1)"
    echo "   ${runs:-?} executions in ${elapsed} s, ${coverage:-no coverage line}," \
         "corpus $(find "$corpus" -type f | wc -l) files"
    if ((status != 0)) || [ -n "$(ls -A "$artifacts")" ]; then
        findings=$((findings + 1))
        echo "   FINDING (exit status $status); log: $log; inputs: $artifacts" >&2
        tail -n 40 "$log" >&2
    fi
done

if ((findings)); then
    echo "fuzz: $findings of ${#targets[@]} targets found something" >&2
    exit 1
fi
echo "fuzz: no finding in ${#targets[@]} targets (${seconds} s each)"
