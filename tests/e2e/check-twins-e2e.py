#!/usr/bin/env python3
"""Judges the steps of the twins' run under Wine (run-wine-twins-e2e.sh) on
tests/e2e/twins-bench.json: two converters that the maker's form gives one serial number and
whose chip ID is the same.

  check-twins-e2e.py setzen BENCH BENCH_NOW SETZEN.json PROTOKOLL.json
        both converters rewritten as "QV setzen" does, each journaled; prints the two entries'
        ids, converter 0's first
  check-twins-e2e.py refused BENCH_BEFORE_STEP BENCH_NOW REPORT.json PROTOKOLL_BEFORE
        PROTOKOLL_NOW ID...
        exit code 1, failed step "ambiguous", each ID named; the bench file unchanged byte for
        byte and nothing journaled
  check-twins-e2e.py restored BENCH BENCH_REWRITTEN BENCH_NOW REPORT.json PROTOKOLL.json INDEX
        ID...
        converters 0 to INDEX as before "setzen", field by field, the others as "setzen" left
        them; the journal's restores undo the IDs of converters 0 to INDEX, in order
  check-twins-e2e.py farewells TRANSCRIPT
        every port the program opened was closed after the farewell frame
Prints one line per finding and exits 1 if there is any.
"""
import importlib
import os
import sys

sys.dont_write_bytecode = True  # the checker runs from the source tree; leave no cache there
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
program_check = importlib.import_module("check-program-e2e")  # noqa: E402
import device_kinds  # noqa: E402

finding = program_check.finding
field = program_check.field
read_json = program_check.read_json


def differences(before, now):
    """Where a bench converter differs from another in meaning: its strings (left-out ones
    filled in) and every EEPROM field (left-out ones at their factory value); what it was
    plugged in with, which a restore takes away again, aside."""
    found = []
    old, new = program_check.with_defaults(before), program_check.with_defaults(now)
    for key in sorted((set(old) | set(new)) - {"eeprom", "pluggedInAs"}):
        if old.get(key) != new.get(key):
            found.append(f"{key}: {new.get(key)!r}, expected {old.get(key)!r}")
    for name in sorted(set(before.get("eeprom", {})) | set(now.get("eeprom", {}))):
        if field(before, name) != field(now, name):
            found.append(f"eeprom.{name}: {field(now, name)}, expected {field(before, name)}")
    return found


def setzen(bench_path, now_path, report_path, journal_path):
    bench, now = read_json(bench_path), read_json(now_path)
    twin = bench["expect"]["twinSerial"]
    # The twins' kind is named in the bench as the program's table names it ("stick").
    rewritten = {index: device_kinds.by_name()[converter["device"]["kind"]]["description"]
                 for index, converter in enumerate(bench["converters"])}
    program_check.check_bench(bench, now, rewritten)
    report = read_json(report_path)
    outcomes = [(c["index"], c["outcome"]) for c in report["converters"]]
    if report["exitCode"] != 0 or outcomes != [(0, "written"), (1, "written")]:
        finding(f"setzen: exit code {report['exitCode']}, outcomes {outcomes}")
    entries = read_json(journal_path)["entries"]
    ids = []
    for index, converter in enumerate(bench["converters"]):
        mine = [e for e in entries if e["converterIndex"] == index]
        if len(mine) != 1:
            finding(f"converter {index}: {len(mine)} journal entries, expected 1: {entries}")
            continue
        entry = mine[0]
        if (entry["action"], entry["serialBefore"], entry["serialAfter"], entry["outcome"],
                entry["chipId"]) != ("rewrite", converter["serialNumber"], twin, "checked",
                                     f"{converter['chipId']:#010x}"):
            finding(f"converter {index}'s entry: {entry}")
        ids.append(entry["id"])
    if len(entries) != len(bench["converters"]):
        finding(f"{len(entries)} journal entries, expected {len(bench['converters'])}")
    if not program_check.findings:
        print(" ".join(ids))


def message_texts(report):
    texts = [message["text"] for message in report["messages"]]
    for converter in report["converters"]:
        texts += [message["text"] for message in converter["messages"]]
    return "\n".join(texts)


def refused(before_path, now_path, report_path, journal_before, journal_now, *ids):
    if program_check.read_bytes(before_path) != program_check.read_bytes(now_path):
        finding("the refused restore changed the bench file")
    report = read_json(report_path)
    # Each twin shows the serial number: the first is refused, the other not reached.
    outcomes = [(c["outcome"], c["failedStep"]) for c in report["converters"]]
    if report["exitCode"] != 1 or outcomes != [("failed", "ambiguous"), ("notReached", None)]:
        finding(f"the refused restore: exit code {report['exitCode']}, {outcomes}")
    texts = message_texts(report)
    for entry_id in ids:
        if entry_id not in texts:
            finding(f"the refusal does not name entry {entry_id}: {texts!r}")
    if read_json(journal_before)["entries"] != read_json(journal_now)["entries"]:
        finding("the refused restore added to the journal")


def restored(bench_path, rewritten_path, now_path, report_path, journal_path, last, *ids):
    last = int(last)
    before, rewritten = read_json(bench_path), read_json(rewritten_path)
    now = read_json(now_path)
    for index, converter in enumerate(now["converters"]):
        expected = (before if index <= last else rewritten)["converters"][index]
        for difference in differences(expected, converter):
            finding(f"after --eintrag {ids[last]}: converters[{index}].{difference}")
    if "pluggedInAs" in now["converters"][last]:
        finding(f"converters[{last}] written back to what it was plugged in with still has "
                f"pluggedInAs: {now['converters'][last]['pluggedInAs']}")
    report = read_json(report_path)
    written = [c["index"] for c in report["converters"] if c["outcome"] == "written"]
    if report["exitCode"] != 0 or written != [last]:
        finding(f"--eintrag {ids[last]}: exit code {report['exitCode']}, written {written}")
    restores = [(e["restores"], e["converterIndex"], e["outcome"])
                for e in read_json(journal_path)["entries"] if e["action"] == "restore"]
    expected_restores = [(ids[index], index, "checked") for index in range(last + 1)]
    if restores != expected_restores:
        finding(f"the journal's restores {restores}, expected {expected_restores}")


def farewells(transcript_path):
    program_check.check_transcript(program_check.read_text(transcript_path).splitlines(), None)


def main():
    steps = {"setzen": (setzen, 4), "refused": (refused, None), "restored": (restored, None),
             "farewells": (farewells, 1)}
    if len(sys.argv) < 2 or sys.argv[1] not in steps:
        raise SystemExit(__doc__)
    step, count = steps[sys.argv[1]]
    arguments = sys.argv[2:]
    if count is not None and len(arguments) != count:
        raise SystemExit(__doc__)
    step(*arguments)
    return 1 if program_check.findings else 0


if __name__ == "__main__":
    sys.exit(main())
