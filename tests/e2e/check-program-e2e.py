#!/usr/bin/env python3
"""What the converters and the devices saw of one program run (run-wine-program-e2e.sh).

  check-program-e2e.py BENCH_BEFORE BENCH_AFTER TRANSCRIPT.jsonl

The expectations are the "expect" block of BENCH_BEFORE:
  "rewritten": {"INDEX": "DESCRIPTION", ...}  converters the rewrite changed
  "opens": {"PORT": COUNT, ...}              how often each port was opened
  "replaceBeforeClick": {"INDEX": "SERIAL"}   converters the test put another one in place of
Bench: every rewritten converter holds the maker's strings, the required description, "QV" as
the serial number's first two characters and the maker's configuration values; every other field
of it is as before. Every other converter is unchanged in meaning.
Transcript: each port was opened as often as given, and each time the program said goodbye with
the farewell frame as the last thing before it closed the port.
Prints one line per finding and exits 1 if there is any.
"""
import argparse
import json
import sys

# FT232R factory values of the fields the stand-in DLLs leave out of "eeprom" when they hold them
# (usb/FtScalarFields.cpp); every field not listed here defaults to 0.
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
    kept = (set(before) | set(after)) - {"description", "serialNumber", "eeprom"} - set(
        MAKER_STRINGS)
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
    for port in sorted(set(sessions) | set(opens)):
        seen = sessions.get(port, [])
        if len(seen) != opens.get(port, 0):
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_before")
    parser.add_argument("bench_after")
    parser.add_argument("transcript")
    arguments = parser.parse_args()
    with open(arguments.bench_before, encoding="utf-8") as file:
        before = json.load(file)
    with open(arguments.bench_after, encoding="utf-8") as file:
        after = json.load(file)
    expect = before.get("expect")
    if not isinstance(expect, dict):
        print(f"{arguments.bench_before}: no \"expect\" block")
        return 1
    for index, serial in by_number(expect, "replaceBeforeClick").items():
        before["converters"][index]["serialNumber"] = serial
    check_bench(before, after, by_number(expect, "rewritten"))
    with open(arguments.transcript, encoding="utf-8") as file:
        check_transcript(file.readlines(), by_number(expect, "opens"))
    if findings:
        return 1
    print("Bench file and transcript as expected.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
