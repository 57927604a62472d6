#!/usr/bin/env bash
# Lists the tests of a ctest run with --repeat until-pass:2 that passed only on their second
# run, read from ctest's console output (a file). Such a test is no failure of the suite, but
# one that keeps showing up here has a fault worth finding. Never fails: a report only.
log="${1:?usage: scripts/passed-on-second-run.sh CTEST-OUTPUT}"
echo "== tests that passed only on their second run:"
# ctest ends each run of a test with "[i/n ]Test #k: NAME ...... Passed" or "...***Failed"
# (or ***Timeout, ***Exception ...); a run that did not pass always shows the three stars.
names="$(awk '
    match($0, /^ *([0-9]+\/[0-9]+ +)?Test +#[0-9]+: /) {
        rest = substr($0, RLENGTH + 1)
        name = rest
        sub(/ .*/, "", name)
        if (rest ~ /\*\*\*/) failed[name] = 1
        else if (rest ~ / Passed +[0-9.]+ sec/ && (name in failed) && !(name in shown)) {
            shown[name] = 1
            print "   " name
        }
    }' "$log" 2>/dev/null)" || true
echo "${names:-   none}"
exit 0
