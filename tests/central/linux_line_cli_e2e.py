#!/usr/bin/env python3
"""The Linux pelvaro-cli and the line's database, the tests' own PostgreSQL: "zentrale
einrichten" makes the tables; a "setzen" on emulated converters journals each write and, once
every converter is closed, sends the journal's lines with the station's name; a lost mark sends
them again and nothing is stored twice; "zentrale status" says how it stands. A closed port
leaves the lines waiting, a password in the clear is refused without being printed, and where
the settings require the line and it is not reached, "setzen" writes nothing.

Usage: linux_line_cli_e2e.py DEVSIM USBEMU PELVARO_CLI BENCH WORK POSTGRES_ENV ODBCSYSINI
"""
import json
import os
import shutil
import subprocess
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux"))
from linux_e2e_support import Devsim, fail, lock_environment, run_emulated, working_bench  # noqa

SECRET = "geheim-im-Klartext-123"


def read_env(path):
    facts = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            key, _, value = line.strip().partition("=")
            facts[key] = value
    return facts


def connection(pg, port=None):
    return (f"Driver={{PostgreSQL Unicode}};Server={pg['host']};Port={port or pg['port']};"
            f"Database={pg['database']};Uid={pg['user']};"
            f"pqopt={{sslrootcert={pg['ca']} passfile={pg['passfile']}}}")


def write_settings(folder, lines):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "pelvaro.conf"), "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


def query(pg, sql):
    environment = dict(os.environ, PGPASSFILE=pg["passfile"], PGSSLROOTCERT=pg["ca"],
                       PGSSLMODE="verify-full")
    result = subprocess.run(
        ["psql", "-X", "-A", "-t", "-h", pg["host"], "-p", pg["port"], "-U", pg["user"],
         "-d", pg["database"], "-c", sql], env=environment, capture_output=True, text=True,
        timeout=60)
    if result.returncode != 0:
        fail(f"psql {sql!r}: {result.stderr}")
    return result.stdout.strip()


def main(devsim, usbemu, cli, bench_path, work, pg_env, odbc_ini):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    pg = read_env(pg_env)
    o = lambda name: os.path.join(work, name)  # noqa: E731
    os.environ.update(PELVARO_SETTINGS_DIR=o("etc"), PELVARO_USER_SETTINGS_DIR=o("user"),
                      ODBCSYSINI=odbc_ini)
    # Names of this run's own: the database outlives a repeated run of the test.
    run_id = uuid.uuid4().hex[:8]
    station = f"Linie E2E / Platz A {run_id}"
    bench_b = f"Werkbank B {run_id}"
    write_settings(o("etc"), [f"zentrale = {connection(pg)}", f"station = {station}"])
    state = o("state")

    def cli_run(name, *arguments, expect_exit=0, given=""):
        environment = dict(os.environ, XDG_STATE_HOME=state, HOME=work, **lock_environment(work))
        result = subprocess.run([cli, *arguments], env=environment, capture_output=True,
                                text=True, timeout=120, input=given)
        for stream, text in (("out", result.stdout), ("err", result.stderr)):
            with open(o(f"{name}.{stream}"), "w", encoding="utf-8") as file:
                file.write(text)
        if result.returncode != expect_exit:
            fail(f"{name}: ended with {result.returncode}, not {expect_exit}:\n{result.stderr}")
        return result

    cli_run("einrichten", "zentrale", "einrichten")
    cli_run("einrichten-again", "zentrale", "einrichten")

    bench, bench_copy = working_bench(bench_path, work)
    # Twins whose serial numbers differ only where the maker's form writes, each with a chip ID
    # of its own: after setzen both show one serial number, and only the chip tells them apart.
    for index, converter in enumerate(bench["converters"]):
        converter["chipId"] = 0x5E000001 + index
    with open(bench_copy, "w", encoding="utf-8") as file:
        json.dump(bench, file)
    simulator = Devsim(devsim, bench_copy, work)
    try:
        before, rewritten, rewritten_path = run_emulated(
            usbemu, bench_copy, simulator.links, work, "setzen",
            f'"{cli}" setzen --json >"{o("setzen.json")}"')
        with open(o("setzen.json"), encoding="utf-8") as file:
            report = json.load(file)
        written = [c for c in report["converters"] if c["outcome"] == "written"]
        if not written:
            fail("setzen wrote no converter: nothing to send")
        # Other tests share the database: only this journal's rows count.
        with open(os.path.join(state, "pelvaro", "protokoll-id"), encoding="utf-8") as file:
            journal = file.read().strip()
        mine = f"journal_id = '{journal}'"
        entries = query(pg, f"SELECT count(*) FROM pelvaro_entry WHERE {mine} "
                            f"AND station = '{station}'")
        outcomes = query(pg, f"SELECT count(*) FROM pelvaro_outcome WHERE {mine} "
                             "AND outcome = 'checked'")
        if entries != str(len(written)) or outcomes != str(len(written)):
            fail(f"after setzen the line holds {entries} entries and {outcomes} outcomes, "
                 f"not {len(written)} of each")
        serials = query(pg, "SELECT string_agg(serial_after, ',' ORDER BY serial_after) "
                            f"FROM pelvaro_entry WHERE {mine}")
        if any(not serial.startswith("QV") for serial in serials.split(",")):
            fail(f"the line's serial numbers after the write: {serials}")

        # The line's journal as the local one, with the station's name.
        line = json.loads(cli_run("protokoll-zentral", "protokoll", "--zentral", "--station",
                                  station, "--json").stdout)
        if len(line["entries"]) != len(written) or \
                any(entry["station"] != station or entry["outcome"] != "checked"
                    for entry in line["entries"]):
            fail(f"protokoll --zentral after setzen: {line['entries']}")
        chip = line["entries"][0]["chipId"]
        with_chip = [entry["id"] for entry in line["entries"] if entry["chipId"] == chip]
        one = json.loads(cli_run("protokoll-chip", "protokoll", "--zentral", "--station", station,
                                 "--chip", chip, "--json").stdout)
        if [entry["id"] for entry in one["entries"]] != with_chip:
            fail(f"protokoll --zentral --chip {chip}: {one['entries']}")
        other = json.loads(cli_run("protokoll-other-chip", "protokoll", "--zentral", "--chip",
                                   "0x00000001", "--json").stdout)
        if other["entries"]:
            fail(f"protokoll --zentral --chip 0x00000001 shows {other['entries']}")
        later = json.loads(cli_run("protokoll-seit", "protokoll", "--zentral", "--station",
                                   station, "--seit", "2999-01-01", "--json").stdout)
        if later["entries"]:
            fail(f"protokoll --zentral --seit 2999-01-01 shows {later['entries']}")
        csv_text = cli_run("protokoll-csv", "protokoll", "--zentral", "--station", station,
                           "--csv").stdout.lstrip("\ufeff")
        header, *rows = [row for row in csv_text.split("\n") if row.strip()]
        if not header.startswith('"Station";') or len(rows) != len(written) or \
                any(not row.startswith(f'"{station}";') for row in rows):
            fail(f"protokoll --zentral --csv: {csv_text[:400]!r}")

        # Bench B, another PC's journal (empty), restores by serial number from A's entries: the
        # first twin showing the number, by its chip, byte for byte; the other stays as it is.
        twin = line["entries"][0]["serialAfter"]
        write_settings(o("etc-b"), [f"zentrale = {connection(pg)}", f"station = {bench_b}"])
        state_b = o("state-b")
        _, restored, _ = run_emulated(
            usbemu, bench_copy, simulator.links, work, "wiederherstellen-b",
            f'PELVARO_SETTINGS_DIR="{o("etc-b")}" XDG_STATE_HOME="{state_b}" '
            f'"{cli}" wiederherstellen --serial {twin} --json >"{o("restore-b.json")}"',
            images_in=rewritten_path)
        if restored[0] != before[0] or restored[1] != rewritten[1]:
            fail("bench B did not put back the first twin alone, byte for byte, from the line")
        environment_b = dict(os.environ, PELVARO_SETTINGS_DIR=o("etc-b"), XDG_STATE_HOME=state_b,
                             HOME=work, **lock_environment(work))
        local_b = json.loads(subprocess.run([cli, "protokoll", "--json"], env=environment_b,
                                            capture_output=True, text=True, timeout=60).stdout)
        a_entry = next(entry for entry in line["entries"] if entry["converterIndex"] == 0)
        if [(entry["action"], entry["restores"], entry["outcome"]) for entry in
                local_b["entries"]] != [("restore", a_entry["id"], "checked")]:
            fail(f"bench B's journal after the restore: {local_b['entries']}")
        with open(os.path.join(state_b, "pelvaro", "protokoll-id"), encoding="utf-8") as file:
            journal_b = file.read().strip()
        stations = query(pg, "SELECT string_agg(station || ':' || action, ',' ORDER BY entry_time)"
                             f" FROM pelvaro_entry WHERE journal_id IN ('{journal}', "
                             f"'{journal_b}')")
        if stations != f"{station}:rewrite,{station}:rewrite,{bench_b}:restore":
            fail(f"the line after bench B's restore: {stations}")

        status = json.loads(cli_run("status", "zentrale", "status", "--json").stdout)
        if (status["connected"], status["waiting"], status["schemaVersion"]) != (True, 0, 1):
            fail(f"zentrale status after setzen: {status}")

        # The mark lost after the database's commit: everything is sent again, stored once.
        os.remove(os.path.join(state, "pelvaro", "zentrale-gesendet.json"))
        sent = cli_run("senden", "zentrale", "senden").stdout
        if f"{2 * len(written)} Zeilen an die Linie gesendet, 0 warten." not in sent:
            fail(f"zentrale senden after the mark was lost said: {sent!r}")
        again = query(pg, f"SELECT count(*) FROM pelvaro_entry WHERE {mine}") + "/" + \
            query(pg, f"SELECT count(*) FROM pelvaro_outcome WHERE {mine}")
        if again != f"{len(written)}/{len(written)}":
            fail(f"lines sent twice were stored twice: {again}")

        # The server not reached: the lines wait, the cause is the driver's.
        os.remove(os.path.join(state, "pelvaro", "zentrale-gesendet.json"))
        write_settings(o("etc"), [f"zentrale = {connection(pg, pg['closedPort'])}"])
        refused = cli_run("senden-closed", "zentrale", "senden", expect_exit=6)
        if "nicht erreichbar" not in refused.stderr or \
                f"0 Zeilen an die Linie gesendet, {2 * len(written)} warten." not in refused.stdout:
            fail(f"zentrale senden to a closed port: {refused.stdout!r} {refused.stderr!r}")
        cli_run("status-closed", "zentrale", "status", expect_exit=6)

        # Required and not reached: nothing is written.
        write_settings(o("etc"), [f"zentrale = {connection(pg, pg['closedPort'])}",
                                  "pflicht = ja"])
        before, after, _ = run_emulated(
            usbemu, bench_copy, simulator.links, work, "setzen-required",
            f'"{cli}" setzen >"{o("setzen-required.out")}" 2>"{o("setzen-required.err")}"; '
            f'test $? -eq 6')
        if before != after:
            fail("setzen wrote although the line it requires was not reached")
        with open(o("setzen-required.err"), encoding="utf-8") as file:
            if "es wurde nichts geschrieben" not in file.read():
                fail("setzen refused without saying that nothing was written")
    finally:
        simulator.stop()

    # The password from a file only its owner reads, or refused when others may read it; Linux
    # keeps no protected password of its own.
    with open(pg["passfile"], encoding="utf-8") as file:
        password = file.readline().strip().split(":")[4]
    own = o("zentrale.passwort")
    with open(own, "w", encoding="utf-8") as file:
        file.write(password + "\n")
    without_passfile = connection(pg).replace(f" passfile={pg['passfile']}",
                                              f" passfile={o('none')}")
    write_settings(o("etc"), [f"zentrale = {without_passfile}", f"passwortdatei = {own}"])
    os.chmod(own, 0o640)
    shared = cli_run("status-shared-password", "zentrale", "status", expect_exit=6)
    if "nur ihr Besitzer" not in shared.stderr:
        fail(f"a password file others may read: {shared.stderr!r}")
    os.chmod(own, 0o600)
    # Reached with the owner's password file; the lines the closed port left still wait.
    reached = json.loads(cli_run("status-own-password", "zentrale", "status", "--json",
                                 expect_exit=8).stdout)
    if not reached["connected"]:
        fail(f"zentrale status with the owner's password file: {reached}")
    kept = cli_run("passwort-linux", "zentrale", "passwort", expect_exit=1, given="x\n")
    if "passwortdatei" not in kept.stderr:
        fail(f"zentrale passwort on Linux: {kept.stderr!r}")
    for name in os.listdir(work):
        if name.endswith((".out", ".err")):
            with open(o(name), encoding="utf-8") as file:
                if password in file.read():
                    fail(f"the password was printed in {name}")

    # A password in the clear is refused, named by file and line, and never printed.
    write_settings(o("etc"), [f"zentrale = {connection(pg)};PWD={SECRET}"])
    clear = cli_run("status-clear", "zentrale", "status", expect_exit=6)
    if "Zeile 1" not in clear.stderr or "Klartext" not in clear.stderr or \
            SECRET in clear.stdout + clear.stderr:
        fail(f"a password in the clear: {clear.stderr!r}")

    # Without settings for the line: nothing of it is done.
    shutil.rmtree(o("etc"))
    cli_run("status-none", "zentrale", "status", expect_exit=9)
    print("linux line cli e2e: passed")


if __name__ == "__main__":
    if len(sys.argv) != 8:
        fail(__doc__)
    main(*sys.argv[1:])
