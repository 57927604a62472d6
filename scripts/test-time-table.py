#!/usr/bin/env python3
"""Where the test command's time went: each step it timed, the background native steps, each
suite's own total and the ten slowest tests of all suites. A report only: it reads the logs the
test command leaves in build/ and never fails the command.

Usage: test-time-table.py BUILD_DIR
"""
import os
import re
import sys

TEST_LINE = re.compile(r"Test\s+#\d+: (\S+) \.*\s*(?:\*\*\*)?(\w+)?\s+([\d.]+) sec")
TOTAL_LINE = re.compile(r"Total Test time \(real\) =\s+([\d.]+) sec")
BACKGROUND_LINE = re.compile(r"^== (.*?) (took|after) (\d+) s")

SUITES = {
    "Windows tests (Wine)": "windows-tests.log",
    "native tests": "native-tests-step.log",
    "Linux end-to-end tests": "linux-e2e-step.log",
}


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read().splitlines()
    except OSError:
        return []


def main(build):
    rows = []
    for line in read(os.path.join(build, "test-steps.tsv")):
        seconds, _, name = line.partition("\t")
        rows.append((name, seconds))
    for line in read(os.path.join(build, "native-build-step.log")):
        match = BACKGROUND_LINE.match(line)
        if match:
            when = "" if match.group(2) == "took" else " (seconds after the start)"
            rows.append((f"background: {match.group(1)}{when}", match.group(3)))
    tests = []
    for suite, log in SUITES.items():
        lines = read(os.path.join(build, log))
        for line in lines:
            match = TEST_LINE.search(line)
            if match:
                tests.append((float(match.group(3)), match.group(1), suite))
        totals = [TOTAL_LINE.search(line) for line in lines]
        totals = [float(found.group(1)) for found in totals if found]
        if totals:
            rows.append((f"suite: {suite}", f"{totals[-1]:.0f}"))
    print("== where the time went (seconds)")
    for name, seconds in rows:
        print(f"   {seconds:>6}  {name}")
    print("== the ten slowest tests (seconds, each run)")
    for seconds, name, suite in sorted(tests, reverse=True)[:10]:
        print(f"   {seconds:>6.0f}  {name} ({suite})")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build")
