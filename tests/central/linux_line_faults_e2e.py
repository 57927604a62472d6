#!/usr/bin/env python3
"""The Linux pelvaro-cli's forwarding against faults of the line's database, on a PostgreSQL of
this test's own that it kills and starts again (never the shared fixture's server):

- no tables yet ("zentrale einrichten" never run), and tables of a later program: refused with
  their German words, nothing sent, the local journal unchanged and still listed whole;
- the server down when forwarding starts: "zentrale status" and "zentrale senden" say how many
  lines wait, and they all go once it is back;
- the server killed (SIGKILL of the postmaster and every backend) while a batch is half stored:
  the batch is held at a known point by a row of its key that another session inserted and has
  not committed, and the server is killed once the forwarding waits on it. Once the server is
  back, the next "zentrale senden" stores every entry and outcome exactly once.

Usage: linux_line_faults_e2e.py PELVARO_CLI LINE_JOURNAL TEST_POSTGRES_SH WORK
"""
import json
import os
import shutil
import subprocess
import sys
import time
import uuid

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "linux"))
sys.path.insert(0, here)
from linux_e2e_support import fail, lock_environment  # noqa: E402
from linux_line_cli_e2e import connection, query, read_env, write_settings  # noqa: E402

ENTRIES = 1000  # 2000 lines: four batches of 500
KILLED_ENTRIES = 1500  # 3000 lines: six batches
HELD_ENTRY = 400  # in the second batch (entries 250 to 499)
EVENT_BOUND = 60  # seconds an awaited event may take at most


class Station:
    """One station's journal, settings and state folder, and pelvaro-cli run for it."""

    def __init__(self, cli, work, name, pg):
        self.cli, self.work, self.name = cli, work, name
        self.settings = os.path.join(work, f"etc-{name}")
        self.state = os.path.join(work, f"state-{name}")
        self.folder = os.path.join(self.state, "pelvaro")
        self.journal = os.path.join(self.folder, "pelvaro-protokoll.jsonl")
        os.makedirs(self.folder)
        write_settings(self.settings, [f"zentrale = {connection(pg)}",
                                       f"station = Linie Fehler / Platz {name}"])
        # The journal's id made now, so the test knows it before the first forwarding.
        self.journal_id = uuid.uuid4().hex
        with open(os.path.join(self.folder, "protokoll-id"), "w", encoding="utf-8") as file:
            file.write(self.journal_id + "\n")

    def environment(self):
        # psqlODBC keeps what it allocated in SQLExecute for a statement the server refused (no
        # tables yet), a leak of the driver's that is not ours to fix; leaks of our own count.
        suppressions = os.path.join(self.work, "lsan-psqlodbc.supp")
        with open(suppressions, "w", encoding="utf-8") as file:
            file.write("leak:psqlodbcw.so\n")
        lsan = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS", ""),
                                      f"suppressions={suppressions}"]))
        return dict(os.environ, PELVARO_SETTINGS_DIR=self.settings, LSAN_OPTIONS=lsan,
                    PELVARO_USER_SETTINGS_DIR=os.path.join(self.work, "user"),
                    XDG_STATE_HOME=self.state, HOME=self.work, **lock_environment(self.work))

    def start(self, name, *arguments):
        out = open(os.path.join(self.work, f"{self.name}-{name}.out"), "w", encoding="utf-8")
        err = open(os.path.join(self.work, f"{self.name}-{name}.err"), "w", encoding="utf-8")
        return subprocess.Popen([self.cli, *arguments], env=self.environment(), stdout=out,
                                stderr=err, text=True), out, err

    def finish(self, started, name, expect_exit):
        process, out, err = started
        try:
            code = process.wait(timeout=EVENT_BOUND)
        except subprocess.TimeoutExpired:
            process.kill()
            fail(f"{self.name} {name}: still running after {EVENT_BOUND} s")
        out.close()
        err.close()
        with open(out.name, encoding="utf-8") as file:
            stdout = file.read()
        with open(err.name, encoding="utf-8") as file:
            stderr = file.read()
        if code != expect_exit:
            fail(f"{self.name} {name}: ended with {code}, not {expect_exit}:\n{stdout}{stderr}")
        return stdout, stderr

    def run(self, name, *arguments, expect_exit=0):
        return self.finish(self.start(name, *arguments), name, expect_exit)

    def journal_bytes(self):
        with open(self.journal, "rb") as file:
            return file.read()


def keys(pg, table, journal_id):
    rows = query(pg, f"SELECT entry_id FROM {table} WHERE journal_id = '{journal_id}'")
    return sorted(row for row in rows.split("\n") if row)


def expect_in(text, words, what):
    if words not in text:
        fail(f"{what}: {words!r} not in {text!r}")


def wait_for(what, check):
    deadline = time.monotonic() + EVENT_BOUND
    while not check():
        if time.monotonic() > deadline:
            fail(f"waited {EVENT_BOUND} s for {what}")
        time.sleep(0.02)


def all_stored_once(pg, station, entries, prefix):
    expected = sorted(f"{prefix}-{i}" for i in range(entries))
    for table in ("pelvaro_entry", "pelvaro_outcome"):
        stored = keys(pg, table, station.journal_id)
        if stored != expected:
            missing = sorted(set(expected) - set(stored))[:5]
            fail(f"{table} holds {len(stored)} of station {station.name}'s {entries} lines, "
                 f"not each once (missing e.g. {missing})")


def refused_and_kept(station, expect_words, journal_before, lines):
    """A refusal by the line's tables: its words, nothing sent, the local journal whole."""
    out, err = station.run("senden-refused", "zentrale", "senden", expect_exit=7)
    expect_in(err, expect_words, "zentrale senden refused")
    expect_in(out, f"0 Zeilen an die Linie gesendet, {lines} warten.", "zentrale senden refused")
    status = json.loads(station.run("status-refused", "zentrale", "status", "--json",
                                    expect_exit=7)[0])
    if status["waiting"] != lines or expect_words not in (status["lastError"] or ""):
        fail(f"zentrale status when refused: {status}")
    if station.journal_bytes() != journal_before:
        fail("the local journal changed while the line refused its lines")
    local = json.loads(station.run("protokoll-local", "protokoll", "--json")[0])
    if len(local["entries"]) != lines // 2:
        fail(f"protokoll lists {len(local['entries'])} entries, not {lines // 2}")


def schema_faults(pg, station, lines):
    journal_before = station.journal_bytes()
    # No "zentrale einrichten" yet.
    refused_and_kept(station, "noch keine Tabellen von Pelvaro", journal_before, lines)
    expect_in(station.run("status-no-tables", "zentrale", "status", expect_exit=7)[0],
              "Tabellen:       keine", "zentrale status without tables")
    station.run("einrichten", "zentrale", "einrichten")
    # Tables a later program made.
    known = json.loads(station.run("status-known", "zentrale", "status", "--json",
                                   expect_exit=8)[0])["schemaVersionKnown"]
    query(pg, f"INSERT INTO pelvaro_schema_version (version) VALUES ({known + 1})")
    newer = f"neuer als dieses Programm (Version {known})"
    refused_and_kept(station, newer, journal_before, lines)
    expect_in(station.run("einrichten-newer", "zentrale", "einrichten", expect_exit=7)[1], newer,
              "zentrale einrichten on a later program's tables")
    if query(pg, "SELECT count(*) FROM pelvaro_entry") != "0":
        fail("lines went into a later program's tables")
    query(pg, f"DELETE FROM pelvaro_schema_version WHERE version = {known + 1}")


def server_down_at_start(pg, server, station, script, lines):
    subprocess.run(["bash", script, "kill", server], check=True, timeout=EVENT_BOUND)
    out, _ = station.run("status-down", "zentrale", "status", expect_exit=6)
    expect_in(out, "Verbindung:     nicht erreichbar", "zentrale status, server down")
    expect_in(out, f"Wartende Zeilen: {lines}", "zentrale status, server down")
    out, err = station.run("senden-down", "zentrale", "senden", expect_exit=6)
    expect_in(out, f"0 Zeilen an die Linie gesendet, {lines} warten.", "senden, server down")
    expect_in(err, "nicht erreichbar", "senden, server down")
    subprocess.run(["bash", script, "restart", server], check=True, timeout=EVENT_BOUND)
    out, _ = station.run("senden-back", "zentrale", "senden")
    expect_in(out, f"{lines} Zeilen an die Linie gesendet, 0 warten.", "senden, server back")
    all_stored_once(pg, station, ENTRIES, "down")
    status = json.loads(station.run("status-back", "zentrale", "status", "--json")[0])
    if (status["connected"], status["waiting"]) != (True, 0):
        fail(f"zentrale status once everything went: {status}")


def psql_session(pg):
    environment = dict(os.environ, PGPASSFILE=pg["passfile"], PGSSLROOTCERT=pg["ca"],
                       PGSSLMODE="verify-full")
    return subprocess.Popen(
        ["psql", "-X", "-q", "-h", pg["host"], "-p", pg["port"], "-U", pg["user"], "-d",
         pg["database"]], env=environment, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, text=True)


def killed_in_a_batch(pg, server, station, script):
    lines = 2 * KILLED_ENTRIES
    held = f"killed-{HELD_ENTRY}"
    # Another session's row of a key the second batch holds, not committed: the forwarding's
    # insert waits on it with the first half of the batch's entries stored, uncommitted.
    holder = psql_session(pg)
    holder.stdin.write(
        "BEGIN;\nINSERT INTO pelvaro_entry (journal_id, entry_id, entry_time, chip_id_usable,"
        f" line) VALUES ('{station.journal_id}', '{held}', now(), 1, 'held');\n")
    holder.stdin.flush()
    wait_for("the holding row", lambda: query(
        pg, "SELECT count(*) FROM pg_stat_activity WHERE state = 'idle in transaction'"
            " AND query LIKE 'INSERT INTO pelvaro_entry%'") == "1")
    sending = station.start("senden-killed", "zentrale", "senden")
    wait_for("the forwarding to wait on the held key", lambda: query(
        pg, "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
            " AND datname = current_database()") == "1")
    committed = query(pg, "SELECT count(*) FROM pelvaro_entry"
                          f" WHERE journal_id = '{station.journal_id}'")
    if committed != "250":
        fail(f"the first batch's 250 entries were not all committed before the kill: {committed}")
    subprocess.run(["bash", script, "kill", server], check=True, timeout=EVENT_BOUND)
    out, _ = station.finish(sending, "senden-killed", 6)
    expect_in(out, f"500 Zeilen an die Linie gesendet, {lines - 500} warten.",
              "senden, server killed in the second batch")
    holder.stdin.close()
    holder.wait(timeout=EVENT_BOUND)
    subprocess.run(["bash", script, "restart", server], check=True, timeout=EVENT_BOUND)
    expect_in(station.run("status-after-kill", "zentrale", "status", expect_exit=8)[0],
              f"Wartende Zeilen: {lines - 500}", "zentrale status after the kill")
    out, _ = station.run("senden-after-kill", "zentrale", "senden")
    expect_in(out, f"{lines - 500} Zeilen an die Linie gesendet, 0 warten.",
              "senden once the server is back")
    all_stored_once(pg, station, KILLED_ENTRIES, "killed")
    if query(pg, f"SELECT line FROM pelvaro_entry WHERE entry_id = '{held}'") == "held":
        fail("the other session's uncommitted row outlived the kill")


def main(cli, line_journal, script, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    server = os.path.join(work, "postgres")
    subprocess.run(["bash", script, "start", server], check=True, timeout=120)
    try:
        pg = read_env(os.path.join(server, "env"))
        os.environ["ODBCSYSINI"] = os.path.join(server, "odbc")
        station = Station(cli, work, "A", pg)
        subprocess.run([line_journal, station.journal, "down", "0x5A000000", str(ENTRIES)],
                       check=True)
        schema_faults(pg, station, 2 * ENTRIES)
        server_down_at_start(pg, server, station, script, 2 * ENTRIES)
        killed = Station(cli, work, "B", pg)
        subprocess.run([line_journal, killed.journal, "killed", "0x5B000000",
                        str(KILLED_ENTRIES)], check=True)
        killed_in_a_batch(pg, server, killed, script)
    finally:
        subprocess.run(["bash", script, "stop", server], timeout=120)
    print("linux line faults e2e: passed")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        fail(__doc__)
    main(*sys.argv[1:])
