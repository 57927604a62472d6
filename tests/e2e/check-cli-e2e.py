#!/usr/bin/env python3
"""Prepares and judges one case of the console program's Wine end-to-end run.

prepare <case> <bench> <case folder>: writes the case's working copy of the bench.
check <case> <bench> <case folder>: checks exit code, report, standard error, the bench file
afterwards, the transcript's farewells and, for the trace case, that the trace holds every frame
the simulator saw. The unopenable case gives the converter without a port one for which Wine has
no device at all: the trace and the report's attempts must name the failed opening with the
system's error. The expectations of the bench's "expect" block (lists, rewritten converters,
port openings) are the ones the dialog's end-to-end run meets on the same bench.
"""
import importlib.util
import json
import os
import sys

sys.dont_write_bytecode = True  # the checker runs from the source tree; leave no cache there
import device_kinds  # noqa: E402  (after the line above)

findings = []


def finding(text):
    findings.append(text)
    print(f"FAIL: {text}")


def load_program_checker():
    here = os.path.dirname(os.path.abspath(__file__))
    found = importlib.util.spec_from_file_location(
        "check_program_e2e", os.path.join(here, "check-program-e2e.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as file:
        return file.read()


# The converter without a port gets this one in the unopenable case; no bench links it, and the
# runner takes away any link to it.
PORT_WITHOUT_DEVICE = 240
UNOPENABLE = 4


def prepare(case, bench_path, folder):
    bench = json.loads(read(bench_path))
    if case == "fault":
        bench["converters"][2]["fail"] = ["program"]
    if case == "unopenable":
        bench["converters"][UNOPENABLE]["comPort"] = PORT_WITHOUT_DEVICE
        with open(os.path.join(folder, "port-without-device.txt"), "w", encoding="utf-8") as file:
            file.write(f"{PORT_WITHOUT_DEVICE}\n")
    if case in ("fault", "unopenable"):
        text = json.dumps(bench, indent=2, ensure_ascii=False) + "\n"
        with open(os.path.join(folder, "bench.json"), "w", encoding="utf-8") as file:
            file.write(text)
    else:
        with open(os.path.join(folder, "bench.json"), "wb") as file:
            file.write(read(bench_path, "rb"))


def expect_equal(what, actual, expected):
    if actual != expected:
        finding(f"{what}: {json.dumps(actual, ensure_ascii=False)}, expected "
                f"{json.dumps(expected, ensure_ascii=False)}")


# The device kinds as the program defines them (app/DeviceKinds.h), by their report names.
KINDS = device_kinds.by_name()
# The report's kind names of an identification's attempts, in the order they are made.
ATTEMPTS = device_kinds.attempt_order()
# The simulator's words for the kinds (sim/devsim/Bench.cpp), as the report names them.
SIMULATED = {"stick": "stick", "tk": "handUnit", "handunit": "handUnit", "kpe": "configTool",
             "configtool": "configTool"}


def kind_of(converter):
    """The report's name for the device a bench converter has behind it; None without one."""
    return SIMULATED.get(converter.get("device", {}).get("kind"))


def check_listing(report, bench):
    expect = bench["expect"]
    converters = report["converters"]
    expect_equal("listed columns", [c["columns"] for c in converters], expect["listBefore"])
    for index, (entry, converter) in enumerate(zip(converters, bench["converters"])):
        kind = kind_of(converter)
        expect_equal(f"converter {index} index", entry["index"], index)
        expect_equal(f"converter {index} comPort", entry["comPort"], converter.get("comPort"))
        expect_equal(f"converter {index} typeCode", entry["typeCode"],
                     KINDS[kind]["code"] if kind else 0)
        expect_equal(f"converter {index} deviceKind", entry["deviceKind"], kind or "none")
        expect_equal(f"converter {index} requiredDescription", entry["requiredDescription"],
                     KINDS[kind]["description"] if kind else "")
        expect_equal(f"converter {index} serialNumber", entry["serialNumber"],
                     converter["serialNumber"])
        expect_equal(f"converter {index} manufacturer", entry["manufacturer"],
                     converter.get("manufacturer", "FTDI"))
        expect_equal(f"converter {index} manufacturerId", entry["manufacturerId"],
                     converter.get("manufacturerId", "FT"))


def check(case, bench_path, folder):
    bench = json.loads(read(bench_path))
    expect = bench["expect"]
    rewritten = {int(k): v for k, v in expect["rewritten"].items()}
    rc = int(read(os.path.join(folder, "rc.txt")))
    out = read(os.path.join(folder, "out.txt"))
    err = read(os.path.join(folder, "err.txt"))
    bench_after_bytes = read(os.path.join(folder, "bench.json"), "rb")
    unchanged = bench_after_bytes == read(bench_path, "rb")
    bench_after = json.loads(bench_after_bytes.decode("utf-8"))
    program_checker = load_program_checker()
    transcript = read(os.path.join(folder, "transcript.jsonl")).splitlines()

    def report():
        try:
            return json.loads(out)
        except ValueError as error:
            finding(f"standard output is no JSON report ({error}): {out[:200]!r}")
            return {"converters": [], "messages": []}

    if case == "liste":
        expect_equal("exit code", rc, 0)
        result = report()
        expect_equal("formatVersion", result.get("formatVersion"), 1)
        check_listing(result, bench)
        check_attempts(result, bench)
        if not unchanged:
            finding("the bench file changed")
    elif case == "table":
        expect_equal("exit code", rc, 0)
        unit = "; ".join(f"{kind}: keine Antwort" for kind in ATTEMPTS[:ATTEMPTS.index(
            "handUnit")]) + "; handUnit: erkannt"
        for part in ["Zukünftige Bezeichnung", "Kein Port gefunden",
                     KINDS["handUnit"]["description"], "Erkennung:", f"Wandler 1, COM52: {unit}"]:
            if part not in out:
                finding(f"table without {part!r} (UTF-8 expected in a file): {out[:300]!r}")
    elif case == "probe":
        expect_equal("exit code", rc, 0)
        if not unchanged:
            finding("the probe changed the bench file")
        result = report()
        for entry in result["converters"]:
            index = entry["index"]
            expect_equal(f"converter {index} outcome", entry["outcome"],
                         "wouldWrite" if index in rewritten else "nothingToDo")
            if index in rewritten:
                changes = {c["field"]: c["after"] for c in entry["changes"]}
                expect_equal(f"converter {index} Description to be written",
                             changes.get("Description"), rewritten[index])
    elif case == "setzen":
        expect_equal("exit code", rc, 0)
        result = report()
        expect_equal("list after", [c["columnsAfter"] for c in result["converters"]],
                     [c for c in expect["listAfter"]])
        program_checker.check_bench(bench, bench_after, rewritten)
        program_checker.check_transcript(transcript, {int(k): v for k, v in
                                                      expect["opens"].items()})
        findings.extend(program_checker.findings)
        for entry in result["converters"]:
            index = entry["index"]
            expect_equal(f"converter {index} outcome", entry["outcome"],
                         "written" if index in rewritten else "nothingToDo")
    elif case == "serial":
        expect_equal("exit code", rc, 0)
        result = report()
        expect_equal("reported converters", [c["index"] for c in result["converters"]], [1])
        program_checker.check_bench(bench, bench_after, {1: rewritten[1]})
        findings.extend(program_checker.findings)
    elif case == "unknown-serial":
        expect_equal("exit code", rc, 2)
        if "NIRGENDS" not in err:
            finding(f"standard error does not name the unknown serial: {err!r}")
        if not unchanged:
            finding("the bench file changed")
    elif case == "usage":
        expect_equal("exit code", rc, 2)
        if "Unbekannter Befehl" not in err:
            finding(f"standard error: {err!r}")
    elif case == "fault":
        expect_equal("exit code", rc, 1)
        result = report()
        entry = result["converters"][2]
        expect_equal("converter 2 outcome", [entry["outcome"], entry["failedStep"]],
                     ["failed", "program"])
        if "FT-Fehler: Fehler bei FT_EE_Program" not in err:
            finding(f"standard error: {err!r}")
    elif case == "missing-libraries":
        expect_equal("exit code", rc, 3)
        if "FTD2XX.dll" not in err:
            finding(f"standard error does not name the library: {err!r}")
        if not unchanged:
            finding("the bench file changed")
    elif case == "trace":
        expect_equal("exit code", rc, 0)
        trace = read(os.path.join(folder, "..", "trace", "trace.txt"))
        check_trace(trace, transcript)
    elif case == "unopenable":
        expect_equal("exit code", rc, 0)
        result = report()
        trace = read(os.path.join(folder, "..", "unopenable", "trace.txt"))
        check_attempts(result, bench)
        check_unopenable(result, trace)
    else:
        finding(f"unknown case {case}")

    if findings:
        print(f"case {case}: standard error was: {err!r}")
        return 1
    print(f"case {case}: as expected")
    return 0


def check_attempts(report, bench):
    """Each converter with a simulated device: no answer to every attempt before the first of its
    own kind, which answered; a silent device none to all four."""
    for index, converter in enumerate(bench["converters"]):
        if index == UNOPENABLE or converter.get("comPort") is None:
            continue
        kind = kind_of(converter)
        count = ATTEMPTS.index(kind) + 1 if kind else len(ATTEMPTS)
        expected = [{"kind": ATTEMPTS[i], "outcome": "noAnswer", "systemError": None,
                     "systemErrorText": None} for i in range(count)]
        if kind:
            expected[-1]["outcome"] = "answered"
        expect_equal(f"converter {index} attempts", report["converters"][index]["attempts"],
                     expected)


def check_unopenable(report, trace):
    """The port without a device: every attempt could not open it, with the system's error, and
    the trace names each failed opening with the same number and the system's words for it."""
    entry = report["converters"][UNOPENABLE]
    expect_equal("unopenable comPort", entry["comPort"], PORT_WITHOUT_DEVICE)
    attempts = entry["attempts"]
    expect_equal("unopenable attempts", [(a["kind"], a["outcome"]) for a in attempts],
                 [(kind, "portNotOpened") for kind in ATTEMPTS])
    errors = {a["systemError"] for a in attempts}
    if len(errors) != 1 or not isinstance(next(iter(errors)), int) or 0 in errors:
        finding(f"unopenable attempts without one system error: {attempts}")
        return
    error = next(iter(errors))
    words = attempts[0]["systemErrorText"]
    if not words:
        finding(f"system error {error} without the system's words: {attempts}")
    name = '"\\\\\\\\.\\\\COM' + str(PORT_WITHOUT_DEVICE) + '"'
    opens = [line for line in trace.splitlines() if f"port.Open(name={name})" in line]
    expect_equal("traced openings of the port without a device", len(opens), len(ATTEMPTS))
    for line in opens:
        if not line.endswith(f" = failed: {error} ({trace_escaped(words)})"):
            finding(f"trace line does not name the failure as {error} ({words}): {line}")
    if opens:
        print(f"port without a device, as traced: {opens[0]}")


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


def hex_of(text):
    return text.replace(" ", "").lower()


def check_trace(trace, transcript):
    """Every frame the simulator received was written by a traced port.Write, every frame it
    sent was read by a traced port.Read (reads may split a frame, so the bytes are joined)."""
    written = {}
    read_bytes = {}
    for line in trace.splitlines():
        if " | " not in line:
            continue
        call, data = line.split(" | ", 1)
        if "port.Write(" in call:
            written.setdefault("all", []).append(hex_of(data))
        elif "port.Read(" in call:
            read_bytes.setdefault("all", []).append(hex_of(data))
    all_written = "".join(written.get("all", []))
    all_read = "".join(read_bytes.get("all", []))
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


def main():
    action, case, bench_path, folder = sys.argv[1:5]
    if action == "prepare":
        prepare(case, bench_path, folder)
        return 0
    return check(case, bench_path, folder)


if __name__ == "__main__":
    sys.exit(main())
