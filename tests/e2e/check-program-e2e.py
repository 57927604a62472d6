#!/usr/bin/env python3
"""Judges one end-to-end case by its bench file's "expect" block (docs/bench.md): the dialog's
run (run-wine-program-e2e.sh) and each case of the console program (run-wine-cli-e2e.sh).

  check-program-e2e.py bench BENCH_BEFORE BENCH_AFTER TRANSCRIPT.jsonl
                       the bench file after a run and the transcript, by the block's
                       "rewritten", "opens" and "replaceBeforeClick" (the dialog's case, the
                       station's)
  check-program-e2e.py console-cases BENCH             the names of the bench's console cases
  check-program-e2e.py console-prepare BENCH CASE DIR  DIR/bench.json (the working copy) and
                       DIR/arguments.txt (one argument a line); prints "libraries" or
                       "no-libraries", the program folder the case runs from, then one line per
                       COM port that is to have no device at all
  check-program-e2e.py console BENCH CASE DIR          judges DIR/rc.txt, out.txt, err.txt,
                       bench.json, transcript.jsonl and trace.txt

Bench: every rewritten converter holds the maker's strings, the required description, "QV" as
the serial number's first two characters and the maker's configuration values; every other field
of it is as before. Every other converter is unchanged in meaning.
Transcript: each port was opened as often as given, and each time the program said goodbye with
the farewell frame as the last thing before it closed the port.
Prints one line per finding and exits 1 if there is any.
"""
import argparse
import json
import os
import sys

sys.dont_write_bytecode = True  # the checker runs from the source tree; leave no cache there
import device_kinds  # noqa: E402  (after the line above)

# FT232R factory values of the fields the stand-in DLLs leave out of "eeprom" when they hold them
# (Ft232rDefaultRecord in sim/bench/ConverterState.cpp); every field not listed here defaults to 0.
FACTORY = {
    "VendorId": 0x0403, "ProductId": 0x6001, "MaxPower": 90, "PnP": 1, "USBVersion": 0x0200,
    "SerNumEnableR": 1, "EndpointSize": 64,
    "Cbus0": 3, "Cbus1": 2, "Cbus2": 0, "Cbus3": 1, "Cbus4": 5,
}
MAKER_CONFIG = {
    "PnP": 1, "RemoteWakeup": 1,
    "InvertTXD": 0, "InvertRXD": 0, "InvertRTS": 0, "InvertCTS": 0,
    "InvertDTR": 1, "InvertDSR": 0, "InvertDCD": 0, "InvertRI": 0,
    "Cbus0": 3, "Cbus1": 4, "Cbus2": 0, "Cbus3": 1, "Cbus4": 5,
}
MAKER_STRINGS = {"manufacturer": "Quarnefeld", "manufacturerId": "QV"}
# Strings the bench file may leave out.
STRING_DEFAULTS = {"manufacturer": "FTDI", "manufacturerId": "FT"}

findings = []


def finding(text):
    findings.append(text)
    print(text)


def field(converter, name):
    return converter.get("eeprom", {}).get(name, FACTORY.get(name, 0))


def string(converter, name):
    return converter.get(name, STRING_DEFAULTS.get(name))


def with_defaults(converter):
    """The converter as the bench file means it: left-out strings filled in."""
    return {**STRING_DEFAULTS, **converter}


def check_rewritten(index, before, after, description):
    where = f"converters[{index}]"
    if string(after, "description") != description:
        finding(f"{where}.description: {string(after, 'description')!r}, expected {description!r}")
    for name, value in MAKER_STRINGS.items():
        if string(after, name) != value:
            finding(f"{where}.{name}: {string(after, name)!r}, expected {value!r}")
    old_serial, new_serial = before["serialNumber"], after.get("serialNumber", "")
    if new_serial != "QV" + old_serial[2:]:
        finding(f"{where}.serialNumber: {new_serial!r}, expected {'QV' + old_serial[2:]!r}")
    for name, value in MAKER_CONFIG.items():
        if field(after, name) != value:
            finding(f"{where}.eeprom.{name}: {field(after, name)}, expected {value}")
    names = set(before.get("eeprom", {})) | set(after.get("eeprom", {}))
    for name in sorted(names - set(MAKER_CONFIG)):
        if field(after, name) != field(before, name):
            finding(f"{where}.eeprom.{name}: {field(after, name)}, was {field(before, name)}")
    # The stand-ins keep what the converter was plugged in with, which Windows lists until it is
    # plugged in again.
    plugged_in = {"serialNumber": old_serial, "description": string(before, "description")}
    if after.get("pluggedInAs", plugged_in) != plugged_in:
        finding(f"{where}.pluggedInAs: {after['pluggedInAs']!r}, expected {plugged_in!r}")
    kept = (set(before) | set(after)) - {"description", "serialNumber", "eeprom",
                                         "pluggedInAs"} - set(MAKER_STRINGS)
    for key in sorted(kept):
        if before.get(key) != after.get(key):
            finding(f"{where}.{key}: {after.get(key)!r}, was {before.get(key)!r}")


def check_bench(before, after, rewritten):
    if {k: v for k, v in before.items() if k != "converters"} != {
            k: v for k, v in after.items() if k != "converters"}:
        finding("the bench file's keys beside 'converters' changed")
    old, new = before["converters"], after.get("converters", [])
    if len(old) != len(new):
        finding(f"{len(new)} converters in the bench file, expected {len(old)}")
        return
    for index, (converter_before, converter_after) in enumerate(zip(old, new)):
        if index in rewritten:
            check_rewritten(index, converter_before, converter_after, rewritten[index])
        elif with_defaults(converter_before) != with_defaults(converter_after):
            finding(f"converters[{index}] changed: {json.dumps(converter_after)}")


def check_transcript(lines, opens):
    """opens: {port: count}, or None when only the farewells count."""
    sessions = {}  # port -> list of sessions, each a list of rx events
    current = {}
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        event = json.loads(line)
        port, kind = event.get("port"), event.get("event")
        if kind == "open":
            if port in current:
                finding(f"COM{port}: opened again while open (line {number})")
            current[port] = []
            sessions.setdefault(port, []).append(current[port])
        elif kind == "close":
            if current.pop(port, None) is None:
                finding(f"COM{port}: closed without an open (line {number})")
        elif kind == "rx":
            if port not in current:
                finding(f"COM{port}: bytes while closed (line {number})")
            else:
                current[port].append(event)
    for port in sorted(current):
        finding(f"COM{port}: still open at the end of the transcript")
    for port in sorted(set(sessions) | set(opens or {})):
        seen = sessions.get(port, [])
        if opens is not None and len(seen) != opens.get(port, 0):
            finding(f"COM{port}: opened {len(seen)} times, expected {opens.get(port, 0)}")
        farewells = sum(1 for session in seen for rx in session if rx.get("farewell"))
        if farewells != len(seen):
            finding(f"COM{port}: {farewells} farewell frames for {len(seen)} opens")
        for number, session in enumerate(seen, 1):
            if not session or not session[-1].get("farewell"):
                finding(f"COM{port}: open {number} did not end with the farewell frame")



def by_number(block, name):
    """An object of the expect block keyed by numbers written as strings."""
    return {int(key): value for key, value in block.get(name, {}).items()}


def read_json(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def read_text(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def expect_block(bench_path):
    expect = read_json(bench_path).get("expect")
    if not isinstance(expect, dict):
        raise SystemExit(f"{bench_path}: no \"expect\" block")
    return expect


def bench_after_run(bench_before, bench_after, transcript):
    before = read_json(bench_before)
    expect = expect_block(bench_before)
    for index, serial in by_number(expect, "replaceBeforeClick").items():
        before["converters"][index]["serialNumber"] = serial
    check_bench(before, read_json(bench_after), by_number(expect, "rewritten"))
    with open(transcript, encoding="utf-8") as file:
        check_transcript(file.readlines(), by_number(expect, "opens"))
    if findings:
        return 1
    print("Bench file and transcript as expected.")
    return 0


# The console program's cases: the list "console" of the expect block, each run on a fresh
# working copy of the bench. A key whose value is "dialog" takes the dialog's expectation of the
# same key from the block ("newDescriptions" the dialog's "rewritten").
CONSOLE_KEYS = {"name", "case", "arguments", "libraries", "portsWithoutDevice", "exitCode",
                "stdoutContains", "stderrContains", "listBefore", "listAfter", "outcomes",
                "attempts", "newDescriptions", "rewritten", "opens", "traceHoldsFrames",
                "traceNamesFailedOpens"}
DIALOG_KEY = {"listBefore": "listBefore", "listAfter": "listAfter", "rewritten": "rewritten",
              "opens": "opens", "newDescriptions": "rewritten"}
# Keys about the JSON report, so only for a case run with --json.
REPORT_KEYS = {"listBefore", "listAfter", "outcomes", "attempts", "newDescriptions",
               "traceNamesFailedOpens"}


def console_cases(bench_path):
    cases = expect_block(bench_path).get("console", [])
    names = [case.get("name") for case in cases]
    for case in cases:
        where = f"{bench_path}: console case {case.get('name')!r}"
        unknown = set(case) - CONSOLE_KEYS
        if unknown or "arguments" not in case or "exitCode" not in case:
            raise SystemExit(f"{where}: unknown keys {sorted(unknown)}, or no arguments or "
                             f"exit code")
        if any(value == "dialog" and key not in DIALOG_KEY for key, value in case.items()):
            raise SystemExit(f"{where}: \"dialog\" stands only for {sorted(DIALOG_KEY)}")
        if REPORT_KEYS & set(case) and "--json" not in case["arguments"]:
            raise SystemExit(f"{where}: {sorted(REPORT_KEYS & set(case))} need --json")
    if len(set(names)) != len(names) or not all(
            isinstance(name, str) and name.replace("-", "").isalnum() for name in names):
        raise SystemExit(f"{bench_path}: console case names must be distinct words: {names}")
    return cases


def console_case(bench_path, name):
    expect = expect_block(bench_path)
    for case in console_cases(bench_path):
        if case["name"] == name:
            return {key: expect.get(DIALOG_KEY.get(key)) if value == "dialog" else value
                    for key, value in case.items()}
    raise SystemExit(f"{bench_path}: no console case {name!r}")


def console_prepare(bench_path, name, folder):
    case = console_case(bench_path, name)
    with open(os.path.join(folder, "bench.json"), "wb") as file:
        file.write(read_bytes(bench_path))
    with open(os.path.join(folder, "arguments.txt"), "w", encoding="utf-8") as file:
        file.writelines(f"{argument}\n" for argument in case["arguments"])
    print("libraries" if case.get("libraries", True) else "no-libraries")
    for port in case.get("portsWithoutDevice", []):
        print(int(port))
    return 0


def expect_equal(what, actual, expected):
    if actual != expected:
        finding(f"{what}: {json.dumps(actual, ensure_ascii=False)}, expected "
                f"{json.dumps(expected, ensure_ascii=False)}")


# The device kinds as the program defines them (app/DeviceKinds.h), by their report names.
KINDS = device_kinds.by_name()
# The simulator's words for the kinds (sim/devsim/Bench.cpp), as the report names them.
SIMULATED = {"stick": "stick", "tk": "handUnit", "handunit": "handUnit", "kpe": "configTool",
             "configtool": "configTool"}


def check_listed(report, bench):
    """Each reported converter as the bench file holds it."""
    for entry in report["converters"]:
        index = entry["index"]
        converter = bench["converters"][index]
        kind = SIMULATED.get(converter.get("device", {}).get("kind"))
        expect_equal(f"converter {index} comPort", entry["comPort"], converter.get("comPort"))
        port = converter.get("comPort")
        expect_equal(f"converter {index} port", entry["port"], None if port is None else f"COM{port}")
        expect_equal(f"converter {index} typeCode", entry["typeCode"],
                     KINDS[kind]["code"] if kind else 0)
        expect_equal(f"converter {index} deviceKind", entry["deviceKind"], kind or "none")
        expect_equal(f"converter {index} requiredDescription", entry["requiredDescription"],
                     KINDS[kind]["description"] if kind else "")
        expect_equal(f"converter {index} serialNumber", entry["serialNumber"],
                     converter["serialNumber"])
        for name in STRING_DEFAULTS:
            expect_equal(f"converter {index} {name}", entry[name], string(converter, name))


def outcome_of(entry):
    if entry["failedStep"] is None:
        return entry["outcome"]
    return f"{entry['outcome']}: {entry['failedStep']}"


def check_report(case, report, bench):
    expect_equal("formatVersion", report.get("formatVersion"), 1)
    converters = report.get("converters", [])
    if "listBefore" in case:
        expect_equal("listed columns", [c["columns"] for c in converters], case["listBefore"])
        check_listed(report, bench)
    if "listAfter" in case:
        expect_equal("columns after", [c["columnsAfter"] for c in converters], case["listAfter"])
    if "outcomes" in case:
        expect_equal("outcomes", {str(c["index"]): outcome_of(c) for c in converters},
                     case["outcomes"])
    for index, attempts in by_number(case, "attempts").items():
        entry = next((c for c in converters if c["index"] == index), None)
        if entry is None:
            finding(f"converter {index} not reported")
        else:
            check_attempts(index, entry["attempts"], attempts)
    for index, description in by_number(case, "newDescriptions").items():
        entry = next((c for c in converters if c["index"] == index), {"changes": []})
        changes = {change["field"]: change["after"] for change in entry["changes"]}
        expect_equal(f"converter {index} Description to be written", changes.get("Description"),
                     description)


# Attempt outcomes that a system error causes, and those that never carry one.
WITH_SYSTEM_ERROR = {"portNotOpened"}
WITHOUT_SYSTEM_ERROR = {"answered", "noAnswer", "answerNotUnderstood", "aborted", "excluded"}


def check_attempts(index, attempts, expected):
    """The report's attempts as "kind: outcome" in order; where a system error caused the end, a
    number other than 0 with the system's words, where none can have, neither."""
    expect_equal(f"converter {index} attempts",
                 [f"{a['kind']}: {a['outcome']}" for a in attempts], expected)
    for attempt in attempts:
        error, words = attempt["systemError"], attempt["systemErrorText"]
        if attempt["outcome"] in WITH_SYSTEM_ERROR and (
                not isinstance(error, int) or error == 0 or not words):
            finding(f"converter {index}: {attempt} without the system's error and its words")
        if attempt["outcome"] in WITHOUT_SYSTEM_ERROR and (error, words) != (None, None):
            finding(f"converter {index}: {attempt} with a system error")


def check_failed_opens(report, trace):
    """Each port whose attempts could not open it: the trace names each failed opening with the
    one system error the report gives and the system's words for it."""
    for entry in report["converters"]:
        failed = [a for a in entry["attempts"] if a["outcome"] == "portNotOpened"]
        if not failed:
            continue
        where = f"COM{entry['comPort']}"
        errors = {(a["systemError"], a["systemErrorText"]) for a in failed}
        if len(errors) != 1:
            finding(f"{where}: failed openings with different system errors: {failed}")
            continue
        error, words = next(iter(errors))
        name = '"\\\\\\\\.\\\\COM' + str(entry["comPort"]) + '"'
        opens = [line for line in trace.splitlines() if f"port.Open(name={name})" in line]
        expect_equal(f"{where}: traced openings", len(opens), len(failed))
        for line in opens:
            if not line.endswith(f" = failed: {error} ({trace_escaped(words)})"):
                finding(f"{where}: trace line does not name the failure as {error} ({words}): "
                        f"{line}")
        if opens:
            print(f"{where}, as traced: {opens[0]}")
    if not any(a["outcome"] == "portNotOpened" for c in report["converters"]
               for a in c["attempts"]):
        finding("no attempt failed to open its port")


def trace_escaped(text):
    """A text as the trace writes it: printable ASCII as it is, quote and backslash escaped,
    every other character as \\u{hhhh}."""
    out = ""
    for character in text:
        if character in '"\\':
            out += "\\" + character
        elif 0x20 <= ord(character) < 0x7F:
            out += character
        else:
            out += "\\u{%04x}" % ord(character)
    return out


def check_trace(trace, transcript):
    """Every frame the simulator received was written by a traced port.Write, every frame it
    sent was read by a traced port.Read (reads may split a frame, so the bytes are joined)."""
    written, read = [], []
    for line in trace.splitlines():
        if " | " not in line:
            continue
        call, data = line.split(" | ", 1)
        if "port.Write(" in call:
            written.append(hex_of(data))
        elif "port.Read(" in call:
            read.append(hex_of(data))
    all_written, all_read = "".join(written), "".join(read)
    frames = 0
    for line in transcript:
        if not line.strip():
            continue
        event = json.loads(line)
        data = hex_of(event.get("bytes", ""))
        if not data:
            continue
        frames += 1
        if event["event"] == "rx" and data not in all_written:
            finding(f"frame sent by the program missing from the trace: {event['bytes']}")
        if event["event"] == "tx" and data not in all_read:
            finding(f"frame received by the program missing from the trace: {event['bytes']}")
    if frames == 0:
        finding("the transcript holds no frame")


def hex_of(text):
    return text.replace(" ", "").lower()


def console(bench_path, name, folder):
    case = console_case(bench_path, name)
    bench = read_json(bench_path)
    out = read_text(os.path.join(folder, "out.txt"))
    err = read_text(os.path.join(folder, "err.txt"))
    transcript = read_text(os.path.join(folder, "transcript.jsonl")).splitlines()
    expect_equal("exit code", int(read_text(os.path.join(folder, "rc.txt"))), case["exitCode"])
    for part in case.get("stdoutContains", []):
        if part not in out:
            finding(f"standard output without {part!r}: {out[:300]!r}")
    for part in case.get("stderrContains", []):
        if part not in err:
            finding(f"standard error without {part!r}")
    report = None
    if "--json" in case["arguments"]:
        try:
            report = json.loads(out)
        except ValueError as error:
            finding(f"standard output is no JSON report ({error}): {out[:200]!r}")
        else:
            check_report(case, report, bench)
    after = os.path.join(folder, "bench.json")
    if "rewritten" in case:
        check_bench(bench, read_json(after), by_number(case, "rewritten"))
    elif read_bytes(after) != read_bytes(bench_path):
        finding("the bench file changed")
    check_transcript(transcript, by_number(case, "opens") if "opens" in case else None)
    if case.get("traceHoldsFrames"):
        check_trace(read_text(os.path.join(folder, "trace.txt")), transcript)
    if case.get("traceNamesFailedOpens") and report is not None:
        check_failed_opens(report, read_text(os.path.join(folder, "trace.txt")))
    if findings:
        print(f"console case {name} ({case.get('case', 'no words given')}): standard error was: "
              f"{err!r}")
        return 1
    print(f"console case {name}: as expected")
    return 0


def main():
    parser = argparse.ArgumentParser()
    actions = parser.add_subparsers(dest="action", required=True)
    for action, names in [("bench", ["bench_before", "bench_after", "transcript"]),
                          ("console-cases", ["bench"]),
                          ("console-prepare", ["bench", "case", "folder"]),
                          ("console", ["bench", "case", "folder"])]:
        sub = actions.add_parser(action)
        for argument in names:
            sub.add_argument(argument)
    arguments = parser.parse_args()
    if arguments.action == "bench":
        return bench_after_run(arguments.bench_before, arguments.bench_after,
                               arguments.transcript)
    if arguments.action == "console-cases":
        for case in console_cases(arguments.bench):
            print(case["name"])
        return 0
    if arguments.action == "console-prepare":
        return console_prepare(arguments.bench, arguments.case, arguments.folder)
    return console(arguments.bench, arguments.case, arguments.folder)


if __name__ == "__main__":
    sys.exit(main())
