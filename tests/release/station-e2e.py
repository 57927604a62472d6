#!/usr/bin/env python3
"""Drives "pelvaro-cli station" under Wine as a technician would (run-release-station-e2e.sh).

  station-e2e.py CLI BENCH STATION_BENCH TRANSCRIPT JOURNAL [TIMES]
  station-e2e.py expected BENCH TRANSCRIPT STATION_BENCH OUT

BENCH holds every converter the simulator serves and, in its "expect" block, the steps: each
plugs converters in (appends them, taken from BENCH, to STATION_BENCH, the file the stand-in
libraries read) and waits for their lines; "unplugWhenAsked" pulls one out again (removes it
from the file) once the simulator saw its port opened and the step's other converters have their
lines. Then the station is stopped as by Ctrl+C (SIGINT to its Wine process, which Wine hands on
as CTRL_C_EVENT). Checked: each converter's line with its outcome, exactly one line per
converter, the summary and the exit code, and a journal entry for each converter written.
"expected" writes the bench as check-program-e2e.py is to compare the file with at the end:
the converters of BENCH but the one pulled out, in their order, and the port of the one pulled
out expected as often opened as the transcript shows (each open must still end with its
farewell). STATION_BENCH gets that same "expect" block, since the checker compares every key
beside the converters.
TIMES, when given, receives for each converter the seconds from its plugging to its line.
Prints one line per finding and exits 1 if there is any.
"""
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time

# Generous bounds: the machine may be loaded; a silent device takes four whole attempts.
LINE_WAIT_S = 120
EXIT_WAIT_S = 60

findings = []


def finding(text):
    findings.append(text)
    print(text)


def write_atomically(path, bench):
    """The stand-ins read the file at every count and open: never let them see half of it."""
    temporary = path + ".neu"
    with open(temporary, "w", encoding="utf-8") as file:
        json.dump(bench, file, ensure_ascii=False, indent=2)
    os.replace(temporary, path)


def change_bench(path, change):
    with open(path, encoding="utf-8") as file:
        bench = json.load(file)
    change(bench["converters"])
    write_atomically(path, bench)


class StationOutput:
    """The station's standard output, line by line as it comes, with the time each arrived."""

    def __init__(self, stream):
        self.lines = []  # (monotonic time, parsed object)
        self.raw = []
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for raw in stream:
            text = raw.decode("utf-8", errors="replace")
            with self.changed:
                self.raw.append(text)
                try:
                    self.lines.append((time.monotonic(), json.loads(text)))
                except ValueError:
                    pass
                self.changed.notify_all()

    def converter_lines(self, serial):
        return [(at, line) for at, line in self.lines
                if line.get("type") == "converter" and line.get("serialBefore") == serial]

    def wait_for(self, predicate, seconds):
        with self.changed:
            return self.changed.wait_for(predicate, timeout=seconds)


def port_opened(transcript, port):
    try:
        with open(transcript, encoding="utf-8") as file:
            for text in file:
                if '"event":"open"' in text and json.loads(text).get("port") == port:
                    return True
    except (OSError, ValueError):
        pass
    return False


def wine_process_of_station(cli):
    """The Unix process Wine runs this run's pelvaro-cli.exe in: by its path, which lies in the
    run's own folder, since another checkout may run its station at the same time."""
    result = subprocess.run(["pgrep", "-f", "--", re.escape(cli) + " station"],
                            capture_output=True, text=True, check=False)
    pids = [int(pid) for pid in result.stdout.split()]
    return pids[-1] if pids else None


def write_expected(bench_path, transcript, station_path, out_path):
    with open(bench_path, encoding="utf-8") as file:
        bench = json.load(file)
    expect = bench["expect"]
    with open(transcript, encoding="utf-8") as file:
        events = [json.loads(text) for text in file if text.strip()]
    for step in expect["station"]:
        pulled = step.get("unplugWhenAsked")
        if not pulled:
            continue
        converter = next(c for c in bench["converters"] if c["serialNumber"] == pulled)
        bench["converters"].remove(converter)
        port = converter["comPort"]
        expect["opens"][str(port)] = sum(
            1 for event in events if event.get("event") == "open" and event.get("port") == port)
    with open(out_path, "w", encoding="utf-8") as file:
        json.dump(bench, file, ensure_ascii=False, indent=2)
    with open(station_path, encoding="utf-8") as file:
        station = json.load(file)
    station["expect"] = expect
    write_atomically(station_path, station)
    return 0


def main():
    if sys.argv[1] == "expected":
        return write_expected(*sys.argv[2:6])
    cli, bench_path, station_path, transcript, journal = sys.argv[1:6]
    times_path = sys.argv[6] if len(sys.argv) > 6 else None
    with open(bench_path, encoding="utf-8") as file:
        bench = json.load(file)
    expect = bench["expect"]
    served = {converter["serialNumber"]: converter for converter in bench["converters"]}
    # Everything of the bench but its converters, which come as they are plugged in.
    write_atomically(station_path, bench | {"converters": []})

    with open(station_path + ".err", "wb") as errors:
        station = subprocess.Popen(["wine", cli, "station", "--json"], stdout=subprocess.PIPE,
                                   stderr=errors)
    output = StationOutput(station.stdout)
    plugged_at = {}
    try:
        for step in expect["station"]:
            for serial in step["plug"]:
                change_bench(station_path, lambda converters: converters.append(served[serial]))
                plugged_at[serial] = time.monotonic()
            pulled = step.get("unplugWhenAsked")
            if pulled:
                others = [serial for serial in step["plug"] if serial != pulled]
                port = served[pulled]["comPort"]
                deadline = time.monotonic() + LINE_WAIT_S
                while not port_opened(transcript, port) and time.monotonic() < deadline:
                    time.sleep(0.05)
                if not output.wait_for(lambda: all(output.converter_lines(s) for s in others),
                                       LINE_WAIT_S):
                    finding(f"no line for {others} before pulling {pulled} out")
                if output.converter_lines(pulled):
                    finding(f"{pulled} was done before it could be pulled out: "
                            f"{output.converter_lines(pulled)}")
                # By serial number: the stand-ins write the file back in their own form.
                change_bench(station_path, lambda converters: converters.__setitem__(
                    slice(None), [c for c in converters if c.get("serialNumber") != pulled]))
            serials = list(step["lines"])
            if not output.wait_for(lambda: all(output.converter_lines(s) for s in serials),
                                   LINE_WAIT_S):
                finding(f"no line within {LINE_WAIT_S} s for {serials}: {output.raw}")
                break
            for serial, expected in step["lines"].items():
                line = output.converter_lines(serial)[0][1]
                for key, value in expected.items():
                    if line.get(key) != value:
                        finding(f"{serial}: {key} {line.get(key)!r}, expected {value!r}: {line}")
    finally:
        pid = wine_process_of_station(cli)
        if pid is None:
            finding("the station's Wine process is not to be found")
        else:
            os.kill(pid, signal.SIGINT)
        try:
            code = station.wait(timeout=EXIT_WAIT_S)
        except subprocess.TimeoutExpired:
            station.kill()
            code = station.wait()
            finding(f"the station did not end within {EXIT_WAIT_S} s of Ctrl+C")
        output.thread.join(timeout=10)

    if code != expect["exitCode"]:
        finding(f"exit code {code}, expected {expect['exitCode']}")
    for serial in plugged_at:
        count = len(output.converter_lines(serial))
        if count != 1:
            finding(f"{serial}: {count} lines, expected exactly one")
    summaries = [line for _, line in output.lines if line.get("type") == "summary"]
    converter_count = sum(1 for _, line in output.lines if line.get("type") == "converter")
    if len(summaries) != 1 or output.lines[-1][1].get("type") != "summary":
        finding(f"the output does not end with one summary: {output.raw[-3:]}")
    elif summaries[0]["converters"] != converter_count or summaries[0]["exitCode"] != code:
        finding(f"the summary does not match the lines: {summaries[0]}")

    with open(journal, encoding="utf-8") as file:
        entries = [json.loads(text) for text in file if text.strip()]
    for _, line in output.lines:
        if line.get("outcome") != "writtenAndChecked":
            continue
        entry = [e for e in entries if e.get("type") == "entry" and e.get("id") == line["journalEntry"]]
        outcome = [e for e in entries
                   if e.get("type") == "outcome" and e.get("entry") == line["journalEntry"]]
        if not entry or not outcome or outcome[0].get("outcome") != "checked":
            finding(f"{line['serialBefore']}: no checked journal entry {line['journalEntry']!r}")
        elif entry[0].get("program") != "pelvaro-cli.exe":
            finding(f"{line['serialBefore']}: the entry names {entry[0].get('program')!r}")

    if times_path:
        times = {serial: round(output.converter_lines(serial)[0][0] - at, 3)
                 for serial, at in plugged_at.items() if output.converter_lines(serial)}
        with open(times_path, "w", encoding="utf-8") as file:
            json.dump(times, file, indent=2)
    if findings:
        return 1
    print(f"Station: {converter_count} converters, each with its line and outcome; exit code {code}.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
