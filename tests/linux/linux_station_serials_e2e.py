#!/usr/bin/env python3
"""The Linux station end to end on serial numbers in sequence: `pelvaro-cli station --json` on
emulated converters (pelvaro-usbemu) whose 16-character serial numbers differ only in their last
character, beside one with a Latin-1 character (UTF-8 in sysfs), each with a stick behind its
terminal (the device simulator). Each converter is listed under its own serial number, written
exactly once (one programming call each, its EEPROM then holding the maker's form), and the
station goes on watching without writing again; Ctrl+C ends it with its tally and exit code 0.

Usage: linux_station_serials_e2e.py DEVSIM USBEMU PELVARO_CLI WORK
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys

from linux_e2e_support import Devsim, fail, images, lock_environment, strings_of
from linux_station_e2e import EXIT_WAIT_S, Lines, converter_lines, wait_for_trace

STICK = {"kind": "stick", "mode": 2}
SERIALS = ["FT0123456789ABCD", "FT0123456789ABCE", "FT\u00DC4T1N9"]
# Rounds of the station's watch it must go through after the last line without writing again.
ROUNDS_AFTER = 6


def bench_of(serials):
    return {"converters": [{"serialNumber": serial, "description": "USB Serial Port",
                            "manufacturer": "FTDI", "manufacturerId": "FT", "comPort": 3 + index,
                            "chipId": 0x52000000 + index, "device": dict(STICK)}
                           for index, serial in enumerate(serials)]}


def main(devsim, usbemu, cli, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bench_path = os.path.join(work, "bench.json")
    with open(bench_path, "w", encoding="utf-8") as file:
        json.dump(bench_of(SERIALS), file)
    trace = os.path.join(work, "trace.txt")
    after = os.path.join(work, "after.json")
    simulator = Devsim(devsim, bench_path, work)
    environment = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"), HOME=work,
                       **lock_environment(work))
    station = subprocess.Popen(
        [usbemu, "--bench", bench_path, "--link-dir", simulator.links, "--images-after", after,
         "--", cli, "station", "--json", "--trace", trace],
        env=environment, stdout=subprocess.PIPE, text=True, encoding="utf-8",
        stderr=open(os.path.join(work, "station.err"), "w"))
    try:
        lines = Lines(station.stdout)
        first = converter_lines(lines.wait_for(
            "line for each converter", lambda seen: len(converter_lines(seen)) >= len(SERIALS)))
        found = {line["serialBefore"]: line["outcome"] for line in first}
        expected = {serial: "writtenAndChecked" for serial in SERIALS}
        if found != expected:
            fail(f"lines: {found}\n  expected {expected}")
        for line in first:
            if line["serialAfter"] != "QV" + line["serialBefore"][2:]:
                fail(f"a line reads back {line['serialAfter']!r}: {line}")

        # The station keeps watching the converters it wrote, still listed under their old serial
        # numbers, and takes none of them for a new one.
        mark = os.path.getsize(trace)
        for _ in range(ROUNDS_AFTER):
            wait_for_trace(trace, r"library\.GetDeviceCount.*count=3\b", mark)
            mark = os.path.getsize(trace)
        station.send_signal(signal.SIGINT)
        summary = lines.wait_for("summary after Ctrl+C",
                                 lambda seen: seen and seen[-1].get("type") == "summary")[-1]
        counts = {key: value for key, value in summary["counts"].items() if value}
        if summary["converters"] != len(SERIALS) or counts != {"writtenAndChecked": len(SERIALS)}:
            fail(f"summary {summary}")
        if len(converter_lines(lines.lines)) != len(SERIALS):
            fail(f"more lines than converters: {converter_lines(lines.lines)}")
        code = station.wait(timeout=EXIT_WAIT_S)
        if code != 0:
            fail(f"the station ended with {code}")
    finally:
        if station.poll() is None:
            station.kill()
            station.wait()
        simulator.stop()

    with open(trace, encoding="utf-8", errors="replace") as file:
        programming = [line for line in file if re.search(r"library\.ProgramEeprom", line)]
    if len(programming) != len(SERIALS):
        fail(f"{len(programming)} programming calls for {len(SERIALS)} converters")
    written = {index: strings_of(image)[2][0] for index, image in images(after).items()}
    expected_written = {index: "QV" + serial[2:] for index, serial in enumerate(SERIALS)}
    if written != expected_written:
        fail(f"serial numbers in the EEPROMs afterwards: {written}\n  expected {expected_written}")
    print("linux station serials e2e: two 16-character serial numbers in sequence and a Latin-1 "
          "one, each converter written exactly once")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
