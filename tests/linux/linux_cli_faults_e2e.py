#!/usr/bin/env python3
"""The Linux pelvaro-cli when converters fail, on emulated FT232R converters (pelvaro-usbemu):

- tests/e2e/program-fault-bench.json: EEPROM writes, reads and the interface's release refused
  by the converter (stalled requests, a failed release): `setzen` names each converter's failed
  step as the Windows program does, goes on with the others and ends with exit code 1; a
  converter whose write or read failed keeps its EEPROM byte for byte;
- tests/e2e/program-keeps-bench.json: a converter that acknowledges the write but keeps its old
  contents: the read-back says so, exit code 1;
- bench/demo.json with one converter's checksum wrong: that converter is not read (the reason on
  standard error), nothing is written to it, the others are rewritten.

Usage: linux_cli_faults_e2e.py DEVSIM USBEMU PELVARO_CLI SOURCE_ROOT WORK
"""
import json
import os
import shutil
import sys

from linux_e2e_support import (Devsim, changed_outside_named, fail, images, run_emulated,
                               working_bench, write_images)


def setzen(devsim, usbemu, cli, bench_path, work, expect_exit, images_in=None):
    os.makedirs(work)
    bench, copy = working_bench(bench_path, work)
    report = os.path.join(work, "setzen.json")
    simulator = Devsim(devsim, copy, work)
    try:
        before, after, _ = run_emulated(
            usbemu, copy, simulator.links, work, "setzen",
            f'"{cli}" setzen --json >"{report}"; exit $?', images_in=images_in,
            expect_exit=expect_exit)
    finally:
        simulator.stop()
    with open(report, encoding="utf-8") as file:
        result = json.load(file)
    with open(os.path.join(work, "setzen.err"), encoding="utf-8") as file:
        errors = file.read()
    return bench, result, before, after, errors


def outcome_of(converter):
    if converter["outcome"] == "failed":
        return f"failed: {converter['failedStep']}"
    return converter["outcome"]


def check_outcomes(name, result, expected):
    found = {str(c["index"]): outcome_of(c) for c in result["converters"]}
    if found != expected:
        fail(f"{name}: outcomes {found}\n  expected {expected}")


def check_unchanged(name, before, after, indexes):
    for index in indexes:
        if before[index] != after[index]:
            fail(f"{name}: converter {index} failed, yet its EEPROM changed")


def main(devsim, usbemu, cli, root, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    fault_bench = os.path.join(root, "tests/e2e/program-fault-bench.json")
    bench, result, before, after, errors = setzen(devsim, usbemu, cli, fault_bench,
                                                  os.path.join(work, "fault"), 1)
    expected = next(case for case in bench["expect"]["console"] if case["name"] == "fault")
    check_outcomes("fault", result, expected["outcomes"])
    for text in expected["stderrContains"]:
        if text not in errors:
            fail(f"fault: standard error lacks {text!r}:\n{errors}")
    check_unchanged("fault", before, after, [0, 3])
    for index in before:
        outside = changed_outside_named(before[index], after[index])
        if outside:
            fail(f"fault: converter {index} changed outside its named bytes: {outside}")

    keeps_bench = os.path.join(root, "tests/e2e/program-keeps-bench.json")
    _, result, before, after, _ = setzen(devsim, usbemu, cli, keeps_bench,
                                         os.path.join(work, "keeps"), 1)
    check_outcomes("keeps", result, {"0": "failed: readBack", "1": "written"})
    check_unchanged("keeps", before, after, [0])

    demo = os.path.join(root, "bench/demo.json")
    damaged_work = os.path.join(work, "checksum")
    os.makedirs(damaged_work)
    # The images the demo's converters start with, one of them with a wrong checksum.
    _, demo_copy = working_bench(demo, damaged_work)
    start, _, _ = run_emulated(usbemu, demo_copy, damaged_work, damaged_work, "images", "true")
    damaged = dict(start)
    damaged[1] = damaged[1][:126] + bytes([damaged[1][126] ^ 0xFF, damaged[1][127]])
    damaged_images = os.path.join(damaged_work, "images-in.json")
    write_images(damaged_images, damaged)
    _, result, before, after, errors = setzen(devsim, usbemu, cli, demo,
                                              os.path.join(damaged_work, "run"), 1,
                                              images_in=damaged_images)
    if before[1] != damaged[1] or after[1] != damaged[1]:
        fail("checksum: the converter with the wrong checksum was written")
    if "Prüfsumme" not in errors:
        fail(f"checksum: standard error does not name the checksum:\n{errors}")
    written = [c["index"] for c in result["converters"] if c["outcome"] == "written"]
    if written != [0, 2]:
        fail(f"checksum: rewritten {written}, expected the other two that need it, 0 and 2")
    print("linux faults e2e: failed writes, reads and releases, a converter keeping its old "
          "contents and a wrong checksum each reported, nothing written where it failed")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
