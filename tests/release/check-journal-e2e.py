#!/usr/bin/env python3
"""Judges the journal end-to-end run: the journal's entries against the bench file before the
run, the converters after the restores against the bench before, and the console reports.

  check-journal-e2e.py entries <bench before> <bench after> <journal.jsonl> <case bench>
  check-journal-e2e.py rewritten <bench before> <bench after>   (prints the new serial numbers)
  check-journal-e2e.py restored <bench before> <bench now>
  check-journal-e2e.py unfinished <protokoll.json> <serial before>
"""
import json
import sys

# The FT232R factory values the stand-ins give a field the bench file leaves out.
FACTORY = {"VendorId": 0x0403, "ProductId": 0x6001, "MaxPower": 90, "PnP": 1,
           "USBVersion": 0x0200, "SerNumEnableR": 1, "EndpointSize": 64,
           "Cbus0": 3, "Cbus1": 2, "Cbus2": 0, "Cbus3": 1, "Cbus4": 5}
STRINGS = {"Manufacturer": ("manufacturer", "FTDI"), "ManufacturerId": ("manufacturerId", "FT"),
           "Description": ("description", None), "SerialNumber": ("serialNumber", None)}


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def latin1_hex(text):
    return text.encode("latin-1").hex()


def converter_view(converter):
    """A bench converter as EEPROM strings (hex) and every field the file sets or defaults."""
    strings = {name: latin1_hex(converter.get(key, default) if default is not None else converter[key])
               for name, (key, default) in STRINGS.items()}
    fields = dict(FACTORY)
    fields.update(converter.get("eeprom", {}))
    # A field the file leaves out holds its factory value (0 unless FACTORY says otherwise); the
    # stand-ins write a changed field out even when it is back at that value.
    return strings, {name: value for name, value in fields.items() if value != 0}


def entries(before_path, after_path, journal_path):
    before = load(before_path)["converters"]
    after = load(after_path)["converters"]
    lines = [json.loads(line) for line in open(journal_path, encoding="utf-8") if line.strip()]
    outcomes = {line["entry"]: line for line in lines if line["type"] == "outcome"}
    rewrites = [line for line in lines if line["type"] == "entry"]
    changed = [i for i, (old, new) in enumerate(zip(before, after)) if old != new]
    failures = []
    if [entry["converterIndex"] for entry in rewrites] != changed:
        failures.append(f"entries for converters {[e['converterIndex'] for e in rewrites]}, "
                        f"rewritten were {changed}")
    for entry in rewrites:
        index = entry["converterIndex"]
        if entry["format"] != 1 or entry["action"] != "rewrite" or entry["program"] != "pelvaro.exe":
            failures.append(f"entry {entry['id']}: format, action or program wrong")
        strings, fields = converter_view(before[index])
        if entry["read"]["strings"] != strings:
            failures.append(f"converter {index}: strings as read {entry['read']['strings']}, "
                            f"bench before {strings}")
        for name, value in entry["read"]["fields"].items():
            if fields.get(name, 0) != value:
                failures.append(f"converter {index}: {name} read as {value}, bench before "
                                f"{fields.get(name, 0)}")
        written_strings, written_fields = converter_view(after[index])
        if entry["write"]["strings"] != written_strings:
            failures.append(f"converter {index}: strings written {entry['write']['strings']}, "
                            f"bench after {written_strings}")
        outcome = outcomes.get(entry["id"])
        if outcome is None or outcome["outcome"] != "checked":
            failures.append(f"converter {index}: outcome {outcome}")
    return failures


def rewritten(before_path, after_path):
    before = load(before_path)["converters"]
    after = load(after_path)["converters"]
    for old, new in zip(before, after):
        if old != new:
            print(new["serialNumber"])
    return []


def restored(before_path, now_path):
    failures = []
    for index, (old, new) in enumerate(zip(load(before_path)["converters"],
                                           load(now_path)["converters"])):
        if converter_view(old) != converter_view(new):
            failures.append(f"converter {index}: {json.dumps(new)} is not as before: "
                            f"{json.dumps(old)}")
    return failures


def unfinished(report_path, serial):
    report = load(report_path)
    matching = [e for e in report["entries"] if e["serialBefore"] == serial]
    if len(matching) != 1:
        return [f"{len(matching)} entries for {serial} in {report}"]
    if not matching[0]["unfinished"] or matching[0]["outcome"] is not None:
        return [f"entry not shown as unfinished: {matching[0]}"]
    return []


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    failures = {"entries": entries, "rewritten": rewritten, "restored": restored,
                "unfinished": unfinished}[command](*arguments)
    for failure in failures:
        print(f"journal e2e ({command}): {failure}", file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
