#!/usr/bin/env python3
"""The Linux station with the line's database, the tests' own PostgreSQL: while the station
runs, the lines of the converters it wrote reach the line under its station's name, and Ctrl+C's
tally says all were sent. A station whose line is not reached writes its converters all the
same; its tally says how many lines wait and why, and "zentrale senden" sends them once the line
is back, each stored once. Where the settings require the line and it is down, the station
does not start.

Usage: linux_line_station_e2e.py DEVSIM USBEMU PELVARO_CLI BENCH WORK POSTGRES_ENV ODBCSYSINI
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from linux_e2e_support import Devsim, fail, lock_environment, working_bench  # noqa: E402
from linux_line_cli_e2e import connection, query, read_env, write_settings  # noqa: E402
from linux_station_e2e import EXIT_WAIT_S, LINE_WAIT_S, Lines, converter_lines  # noqa: E402

# bench/demo.json: three converters the station writes, three it leaves as they are.
CONVERTERS = 6
WRITTEN = 3


def run_station(usbemu, cli, bench_copy, links, work, name, pg, station_name, on_lines):
    """Runs `pelvaro-cli station --json` until its converters have their lines and `on_lines`
    has returned, then ends it with Ctrl+C; returns its lines and summary."""
    state = os.path.join(work, "state")
    environment = dict(os.environ, XDG_STATE_HOME=state, HOME=work, **lock_environment(work))
    station = subprocess.Popen(
        [usbemu, "--bench", bench_copy, "--link-dir", links, "--", cli, "station", "--json"],
        env=environment, stdout=subprocess.PIPE, text=True, start_new_session=True,
        stderr=open(os.path.join(work, f"{name}.err"), "w"))
    try:
        lines = Lines(station.stdout)
        seen = converter_lines(lines.wait_for(
            "line for each converter", lambda got: len(converter_lines(got)) >= CONVERTERS))
        written = [line for line in seen if line["outcome"] == "writtenAndChecked"]
        if len(written) != WRITTEN:
            fail(f"{name}: written {written}")
        on_lines(written)
        station.send_signal(signal.SIGINT)
        summary = lines.wait_for("summary after Ctrl+C",
                                 lambda got: got and got[-1].get("type") == "summary")[-1]
        code = station.wait(timeout=EXIT_WAIT_S)
        if code != 0:
            fail(f"{name}: the station ended with {code}")
        for line in seen:
            if "lineWaiting" in line and not isinstance(line["lineWaiting"], int):
                fail(f"{name}: a line's lineWaiting {line['lineWaiting']!r}")
        return seen, summary
    finally:
        # The station too, not only the emulator it runs under: a station left running would go
        # on forwarding this test's journal.
        try:
            os.killpg(station.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        station.wait()


def stored(pg, station_name):
    """The station's entries and their outcomes on the line (an outcome is keyed by its
    entry)."""
    return (query(pg, f"SELECT count(*) FROM pelvaro_entry WHERE station = '{station_name}'") +
            "/" + query(pg, "SELECT count(*) FROM pelvaro_outcome o JOIN pelvaro_entry e USING "
                        f"(journal_id, entry_id) WHERE e.station = '{station_name}'"))


def wait_until_stored(pg, station_name, expected):
    deadline = time.monotonic() + LINE_WAIT_S
    while time.monotonic() < deadline:
        if stored(pg, station_name) == expected:
            return
        time.sleep(0.1)
    fail(f"the line holds {stored(pg, station_name)} of {station_name}'s lines, not {expected}")


def main(devsim, usbemu, cli, bench_path, work, pg_env, odbc_ini):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    pg = read_env(pg_env)
    o = lambda name: os.path.join(work, name)  # noqa: E731
    os.environ.update(PELVARO_SETTINGS_DIR=o("etc"), PELVARO_USER_SETTINGS_DIR=o("user"),
                      ODBCSYSINI=odbc_ini)
    run_id = uuid.uuid4().hex[:8]
    expected = f"{WRITTEN}/{WRITTEN}"

    def cli_run(name, *arguments, expect_exit=0):
        environment = dict(os.environ, XDG_STATE_HOME=o("state"), HOME=work,
                           **lock_environment(work))
        result = subprocess.run([cli, *arguments], env=environment, capture_output=True,
                                text=True, timeout=120)
        if result.returncode != expect_exit:
            fail(f"{name}: ended with {result.returncode}, not {expect_exit}:\n{result.stderr}")
        return result

    # The line reached: sent while the station runs, before Ctrl+C.
    station_a = f"Station A {run_id}"
    write_settings(o("etc"), [f"zentrale = {connection(pg)}", f"station = {station_a}"])
    cli_run("einrichten", "zentrale", "einrichten")
    _, bench_copy = working_bench(bench_path, work)
    simulator = Devsim(devsim, bench_copy, work)
    try:
        _, summary = run_station(usbemu, cli, bench_copy, simulator.links, work, "reached", pg,
                                 station_a,
                                 lambda written: wait_until_stored(pg, station_a, expected))
    finally:
        simulator.stop()
    if summary.get("line") != {"sent": 2 * WRITTEN, "waiting": 0, "problem": None}:
        fail(f"the tally with the line reached: {summary}")

    # The line not reached: written all the same, the lines wait and say why.
    shutil.rmtree(o("state"))
    station_b = f"Station B {run_id}"
    write_settings(o("etc"), [f"zentrale = {connection(pg, pg['closedPort'])}",
                              f"station = {station_b}"])
    _, bench_copy = working_bench(bench_path, work)
    simulator = Devsim(devsim, bench_copy, work)
    try:
        _, summary = run_station(usbemu, cli, bench_copy, simulator.links, work, "closed", pg,
                                 station_b, lambda written: None)
    finally:
        simulator.stop()
    line = summary.get("line") or {}
    if line.get("sent") != 0 or line.get("waiting") != 2 * WRITTEN or \
            "nicht erreichbar" not in (line.get("problem") or ""):
        fail(f"the tally with the line not reached: {summary}")
    if stored(pg, station_b) != "0/0":
        fail("lines of a station whose line was not reached are on the line")

    # Back: "zentrale senden" sends what waits, even while the PC backs off; each line once.
    write_settings(o("etc"), [f"zentrale = {connection(pg)}", f"station = {station_b}"])
    status = json.loads(cli_run("status-waiting", "zentrale", "status", "--json",
                                expect_exit=8).stdout)
    if status["waiting"] != 2 * WRITTEN or status["failedAttempts"] < 1:
        fail(f"zentrale status after the station: {status}")
    sent = cli_run("senden", "zentrale", "senden").stdout
    if f"{2 * WRITTEN} Zeilen an die Linie gesendet, 0 warten." not in sent:
        fail(f"zentrale senden said {sent!r}")
    if stored(pg, station_b) != expected:
        fail(f"after zentrale senden the line holds {stored(pg, station_b)}")
    status = json.loads(cli_run("status-sent", "zentrale", "status", "--json").stdout)
    if status["waiting"] != 0 or status["failedAttempts"] != 0:
        fail(f"zentrale status once sent: {status}")
    # Required and not reached: the station does not start.
    write_settings(o("etc"), [f"zentrale = {connection(pg, pg['closedPort'])}",
                              f"station = {station_b}", "pflicht = ja"])
    refused = cli_run("station-required", "station", "--json", expect_exit=6)
    if "es wurde nichts geschrieben" not in refused.stderr or refused.stdout:
        fail(f"the station with the line required and down: {refused.stdout!r} "
             f"{refused.stderr!r}")
    print("linux line station e2e: sent while the station runs; with the line down written all "
          "the same, the lines waiting and sent once it is back, each once")


if __name__ == "__main__":
    if len(sys.argv) != 8:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
