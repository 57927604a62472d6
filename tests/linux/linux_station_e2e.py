#!/usr/bin/env python3
"""The Linux station end to end: `pelvaro-cli station --json` on the emulated converters of
bench/demo.json (pelvaro-usbemu), the devices behind their terminals played by the device
simulator. Each converter present at the start gets its line as on Windows; a converter pulled
out is no longer listed (seen in the station's trace), and plugged in again it is taken anew with
what its EEPROM holds now (already in its device's form). Ctrl+C ends the station with its tally
and exit code 0.

Usage: linux_station_e2e.py DEVSIM USBEMU PELVARO_CLI BENCH WORK
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

from linux_e2e_support import Devsim, fail, lock_environment, working_bench

# Generous bounds: the machine may be loaded; a silent device takes four whole attempts.
LINE_WAIT_S = 240
EXIT_WAIT_S = 120

EXPECTED_FIRST = {"FT4X7Q2A": "writtenAndChecked", "A9K2L7PX": "writtenAndChecked",
                  "FTB3M9QZ": "writtenAndChecked", "QV7R2K5D": "alreadyRequired",
                  "AL05JX3C": "noDeviceKnown", "FTH8N4WE": "noDeviceKnown"}


class Lines:
    """The station's JSON lines as they come."""

    def __init__(self, stream):
        self.lines = []
        self.condition = threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            try:
                line = json.loads(raw)
            except json.JSONDecodeError:
                line = {"type": "unreadable", "text": raw}
            with self.condition:
                self.lines.append(line)
                self.condition.notify_all()

    def wait_for(self, what, predicate):
        with self.condition:
            if not self.condition.wait_for(lambda: predicate(self.lines), timeout=LINE_WAIT_S):
                fail(f"no {what} within {LINE_WAIT_S} s; lines so far: {self.lines}")
            return list(self.lines)


def converter_lines(lines):
    return [line for line in lines if line.get("type") == "converter"]


def wait_for_trace(path, pattern, after):
    """Waits until the trace holds a line matching `pattern` past byte `after`."""
    deadline = time.monotonic() + LINE_WAIT_S
    expression = re.compile(pattern)
    while time.monotonic() < deadline:
        with open(path, encoding="utf-8", errors="replace") as file:
            file.seek(after)
            if any(expression.search(line) for line in file):
                return
        time.sleep(0.05)
    fail(f"the trace shows no {pattern!r} within {LINE_WAIT_S} s")


def main(devsim, usbemu, cli, bench_path, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    _, bench_copy = working_bench(bench_path, work)
    control = os.path.join(work, "control")
    os.mkfifo(control)
    trace = os.path.join(work, "trace.txt")
    simulator = Devsim(devsim, bench_copy, work)
    environment = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"), HOME=work,
                       **lock_environment(work))
    station = subprocess.Popen(
        [usbemu, "--bench", bench_copy, "--link-dir", simulator.links, "--control", control,
         "--", cli, "station", "--json", "--trace", trace],
        env=environment, stdout=subprocess.PIPE, text=True,
        stderr=open(os.path.join(work, "station.err"), "w"))
    try:
        lines = Lines(station.stdout)
        first = converter_lines(lines.wait_for(
            "line for each converter present at the start",
            lambda seen: len(converter_lines(seen)) >= len(EXPECTED_FIRST)))
        found = {line["serialBefore"]: line["outcome"] for line in first}
        if found != EXPECTED_FIRST:
            fail(f"first lines: {found}\n  expected {EXPECTED_FIRST}")
        for line in first:
            if line["serialBefore"] != "AL05JX3C" and not line["port"].startswith("/dev/ttyUSB"):
                fail(f"a line names its port {line['port']!r}")

        with open(control, "w") as fifo:
            mark = os.path.getsize(trace)
            fifo.write("unplug 0\n")
            fifo.flush()
            wait_for_trace(trace, r"library\.GetDeviceCount.*count=5\b", mark)
            fifo.write("plug 0\n")
            fifo.flush()
        again = converter_lines(lines.wait_for(
            "line for the converter plugged in again",
            lambda seen: len(converter_lines(seen)) > len(EXPECTED_FIRST)))[-1]
        if (again["serialBefore"], again["outcome"]) != ("QV4X7Q2A", "alreadyRequired"):
            fail(f"the converter plugged in again got {again}")

        station.send_signal(signal.SIGINT)
        summary = lines.wait_for("summary after Ctrl+C",
                                 lambda seen: seen and seen[-1].get("type") == "summary")[-1]
        expected_counts = {"writtenAndChecked": 3, "alreadyRequired": 2, "noDeviceKnown": 2}
        counts = {key: value for key, value in summary["counts"].items() if value}
        if summary["converters"] != 7 or counts != expected_counts:
            fail(f"summary {summary}")
        code = station.wait(timeout=EXIT_WAIT_S)
        if code != 0:
            fail(f"the station ended with {code}")
    finally:
        if station.poll() is None:
            station.kill()
            station.wait()
        simulator.stop()
    print("linux station e2e: six converters at the start, one pulled out and plugged in again, "
          "lines and tally as on Windows")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
