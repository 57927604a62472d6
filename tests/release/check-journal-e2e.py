#!/usr/bin/env python3
"""Judges the journal end-to-end run: the journal's entries against the bench file before the
run, the converters after the restores against the bench before, and the console reports.

  check-journal-e2e.py entries <bench before> <bench after> <journal.jsonl> <protokoll.json>
  check-journal-e2e.py rewritten <bench before> <bench after>   (prints the new serial numbers)
  check-journal-e2e.py restored <bench before> <bench now>
  check-journal-e2e.py unfinished <protokoll.json> <serial before>
  check-journal-e2e.py csv <protokoll.csv> <protokoll.json>
  check-journal-e2e.py config-tool <bench>   (prints a configuration tool's serial number, port)
  check-journal-e2e.py opened-only <transcript.jsonl> <port> <setzen report> <bench before>
                       <bench now>
"""
import csv
import io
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


# The fields "protokoll --json" shows of a record: the strings and the FT232R's own fields.
FT232R_FIELDS = ["VendorId", "ProductId", "MaxPower", "PnP", "SelfPowered", "RemoteWakeup",
                 "UseExtOsc", "HighDriveIOs", "EndpointSize", "PullDownEnableR", "SerNumEnableR",
                 "InvertTXD", "InvertRXD", "InvertRTS", "InvertCTS", "InvertDTR", "InvertDSR",
                 "InvertDCD", "InvertRI", "Cbus0", "Cbus1", "Cbus2", "Cbus3", "Cbus4", "RIsD2XX"]


def shown_view(converter):
    """A bench converter as "protokoll --json" shows a record: strings as text, FT232R fields."""
    shown = {name: converter.get(key, default) if default is not None else converter[key]
             for name, (key, default) in STRINGS.items()}
    fields = dict(FACTORY)
    fields.update(converter.get("eeprom", {}))
    shown.update({name: fields.get(name, 0) for name in FT232R_FIELDS})
    return shown


def entries(before_path, after_path, journal_path, protokoll_path):
    """The journal file's lines are of the current format; the records the program reads back
    from them ("protokoll --json") are the bench's converters before and after, chip ID too."""
    before = load(before_path)["converters"]
    after = load(after_path)["converters"]
    lines = [json.loads(line) for line in open(journal_path, encoding="utf-8") if line.strip()]
    shown = {entry["id"]: entry for entry in load(protokoll_path)["entries"]}
    rewrites = [line for line in lines if line["type"] == "entry"]
    changed = [i for i, (old, new) in enumerate(zip(before, after)) if old != new]
    failures = []
    if [entry["converterIndex"] for entry in rewrites] != changed:
        failures.append(f"entries for converters {[e['converterIndex'] for e in rewrites]}, "
                        f"rewritten were {changed}")
    for line in lines:
        if line["format"] != 4:
            failures.append(f"line of format {line['format']}: {line}")
    for entry in rewrites:
        index = entry["converterIndex"]
        if entry["action"] != "rewrite" or entry["program"] != "pelvaro.exe":
            failures.append(f"entry {entry['id']}: action or program wrong")
        record = shown.get(entry["id"])
        if record is None:
            failures.append(f"entry {entry['id']} is not shown by protokoll")
            continue
        com = before[index].get("comPort")
        port = None if com is None else f"COM{com}"
        if entry.get("port") != port or record["port"] != port or record["comPort"] != com:
            failures.append(f"converter {index}: port {entry.get('port')} in the journal, "
                            f"{record['port']} ({record['comPort']}) shown, bench COM{com}")
        chip = before[index].get("chipId")
        expected_chip = None if chip is None else f"0x{chip:08x}"
        if record["chipId"] != expected_chip:
            failures.append(f"converter {index}: chip ID {record['chipId']}, bench {expected_chip}")
        if record["read"] != shown_view(before[index]):
            failures.append(f"converter {index}: read {record['read']}, bench before "
                            f"{shown_view(before[index])}")
        if record["write"] != shown_view(after[index]):
            failures.append(f"converter {index}: written {record['write']}, bench after "
                            f"{shown_view(after[index])}")
        if record["outcome"] != "checked" or record["readBack"] != record["write"]:
            failures.append(f"converter {index}: outcome {record['outcome']}, read back "
                            f"{record['readBack']}")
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


def config_tool(bench_path):
    for converter in load(bench_path)["converters"]:
        if (converter.get("device") or {}).get("kind") == "kpe":
            print(converter["serialNumber"], converter["comPort"])
            return []
    return ["the bench has no configuration tool"]


def opened_only(transcript_path, port, report_path, before_path, now_path):
    """setzen --serial of the converter on `port`: only that port opened, only it written."""
    failures = []
    with open(transcript_path, encoding="utf-8") as file:
        events = [json.loads(line) for line in file if line.strip()]
    opened = sorted({event["port"] for event in events if event.get("event") == "open"})
    if opened != [int(port)]:
        failures.append(f"ports opened: {opened}, expected only {port}")
    converters = load(report_path)["converters"]
    if len(converters) != 1 or converters[0]["comPort"] != int(port) or \
            converters[0]["outcome"] != "written" or not converters[0]["identifiedAfter"]:
        failures.append(f"the report is not of one converter written and identified on {port}: "
                        f"{json.dumps(converters)}")
    for index, (old, new) in enumerate(zip(load(before_path)["converters"],
                                           load(now_path)["converters"])):
        if old.get("comPort") != int(port) and converter_view(old) != converter_view(new):
            failures.append(f"converter {index} was not selected but changed")
    return failures


def unfinished(report_path, serial):
    report = load(report_path)
    matching = [e for e in report["entries"] if e["serialBefore"] == serial]
    if len(matching) != 1:
        return [f"{len(matching)} entries for {serial} in {report}"]
    if not matching[0]["unfinished"] or matching[0]["outcome"] is not None:
        return [f"entry not shown as unfinished: {matching[0]}"]
    return []


OUTCOME_WORDS = {"checked": "gepr\u00fcft", "readBackFailed": "Zur\u00fccklesen fehlgeschlagen",
                 "programFailed": "Programmieren fehlgeschlagen", None: "unvollendet"}
RECORD_PREFIXES = (("gelesen", "read"), ("geschrieben", "write"),
                   ("zur\u00fcckgelesen", "readBack"))


def expected_cells(entry):
    """Every cell of an entry's CSV row as the JSON report gives the same entry."""
    outcome = entry["outcome"]
    result = ("abweichend: " + ", ".join(entry["differingFields"])
              if outcome == "readBackDiffers" else OUTCOME_WORDS[outcome])
    cells = {"Eintrag": entry["id"], "Zeit (UTC)": entry["time"], "Programm": entry["program"],
             "Version": entry["version"],
             "Aktion": "Umschreiben" if entry["action"] == "rewrite" else "Zur\u00fcckschreiben",
             "Stellt wieder her": entry["restores"] or "",
             "Wandler-Index": str(entry["converterIndex"]), "Port": entry["port"] or "",
             "Chip-ID": entry["chipId"] or "", "Ergebnis": result,
             "Abweichende Felder": ", ".join(entry["differingFields"])}
    for prefix, key in RECORD_PREFIXES:
        for name, value in (entry[key] or {}).items():
            cells[f"{prefix} {name}"] = str(value)
    return cells


def csv_export(csv_path, report_path):
    """The CSV read as a spreadsheet reads it: a row per entry of the JSON report, in its order,
    every cell of the three records and of the entry the same."""
    with open(csv_path, "rb") as file:
        raw = file.read()
    failures = []
    if not raw.startswith(b"\xef\xbb\xbf"):
        failures.append("no UTF-8 byte order mark")
    text = raw.decode("utf-8-sig")
    if text.replace("\r\n", "").count("\n") != 0 or not text.endswith("\r\n"):
        failures.append("a row does not end in CRLF")
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=";"))
    entries_ = load(report_path)["entries"]
    if not rows or len(rows) - 1 != len(entries_):
        return failures + [f"{len(rows) - 1} rows for {len(entries_)} entries"]
    header = rows[0]
    for prefix, _ in RECORD_PREFIXES:
        if f"{prefix} SerialNumber" not in header or f"{prefix} Cbus4" not in header:
            failures.append(f"no columns of the record {prefix!r}: {header}")
    for number, (row, entry) in enumerate(zip(rows[1:], entries_), start=1):
        if len(row) != len(header):
            failures.append(f"row {number}: {len(row)} cells for {len(header)} columns")
            continue
        cells = dict(zip(header, row))
        for column, value in expected_cells(entry).items():
            if cells.get(column) != value:
                failures.append(f"row {number}, {column!r}: {cells.get(column)!r}, not {value!r}")
        if entry["readBack"] is None:
            filled = [c for c in header if c.startswith("zur\u00fcckgelesen ") and cells[c]]
            if filled:
                failures.append(f"row {number}: read-back cells without a read-back: {filled}")
    return failures


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    failures = {"entries": entries, "rewritten": rewritten, "restored": restored,
                "unfinished": unfinished, "csv": csv_export, "config-tool": config_tool,
                "opened-only": opened_only}[command](*arguments)
    for failure in failures:
        print(f"journal e2e ({command}): {failure}", file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
