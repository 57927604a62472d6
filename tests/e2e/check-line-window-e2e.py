#!/usr/bin/env python3
"""Judges the bench after run-wine-line-window-e2e.sh on tests/e2e/line-window-bench.json.

  check-line-window-e2e.py BENCH BENCH_REWRITTEN BENCH_NOW TRANSCRIPT
        converter 1 (station B's) as BENCH had it, field by field, converter 0 (station A's) as
        the two rewrites left it; every port the programs opened was closed after the farewell
Prints one line per finding and exits 1 if there is any.
"""
import importlib
import os
import sys

sys.dont_write_bytecode = True  # the checker runs from the source tree; leave no cache there
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
program_check = importlib.import_module("check-program-e2e")  # noqa: E402
twins_check = importlib.import_module("check-twins-e2e")  # noqa: E402


def main():
    bench, rewritten, now = (program_check.read_json(path) for path in sys.argv[1:4])
    expected = [rewritten["converters"][0], bench["converters"][1]]
    for index, (want, have) in enumerate(zip(expected, now["converters"])):
        for difference in twins_check.differences(want, have):
            program_check.finding(f"converter {index}: {difference}")
    twins_check.farewells(sys.argv[4])
    sys.exit(1 if program_check.findings else 0)


if __name__ == "__main__":
    main()
