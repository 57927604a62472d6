#!/usr/bin/env python3
"""The checks of run-release-msi-e2e.sh, one per command:
  tables <msi> <version> [<earlier msi>]    the package's properties, conditions and codes; with
                                            an earlier version's package, that both are one
                                            product line with their own product codes
  installed <folder> <expected folder> [<name>...]
                                            the folder holds the expected files byte for byte
                                            and, beside them, only the named ones
  settings <exported .reg> [<Name>=<text>...]
                                            HKLM\\Software\\Pelvaro holds exactly these REG_SZ
  registered <exported .reg> <version> <folder>...
                                            one "Pelvaro" of this version among the installed
                                            programs, and its Start-menu entry in a folder
  unregistered <exported .reg> <folder>...  neither of them any more
  journal-folder <protokoll.json>           prints the journal's folder
  listed <liste.json> <bench.json>          the report lists the bench's converters
  a-device <bench.json>                     prints a converter's serial number whose device
                                            answers
  status <status.json> <exit code> <station>
                                            the line named but not reached, the station's name
                                            from the settings
  same-entries <protokoll.json> <protokoll.json>
                                            both list the same journal entries, at least one"""
import json
import pathlib
import subprocess
import sys

UPGRADE_CODE = "{D3F67325-69FC-49AF-A727-0B0FA1923DB5}"
UNINSTALL = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
SETTINGS_KEY = "HKEY_LOCAL_MACHINE\\Software\\Pelvaro"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def table(msi, name):
    text = subprocess.run(["msiinfo", "export", msi, name], check=True, capture_output=True,
                          text=True).stdout
    rows = [line.split("\t") for line in text.splitlines()[3:]]
    return rows


def package_code(msi):
    text = subprocess.run(["msiinfo", "suminfo", msi], check=True, capture_output=True,
                          text=True).stdout
    return next(line.split(":", 1)[1].strip() for line in text.splitlines()
                if line.startswith("Revision number"))


def tables(msi, version, earlier=None):
    properties = dict(row[:2] for row in table(msi, "Property"))
    check(properties.get("ProductVersion") == version,
          f"ProductVersion {properties.get('ProductVersion')}, not {version}")
    check(properties.get("UpgradeCode") == UPGRADE_CODE, f"UpgradeCode {properties.get('UpgradeCode')}")
    check(properties.get("ALLUSERS") == "1", "not installed per machine (ALLUSERS)")
    secure = properties.get("SecureCustomProperties", "").split(";")
    check({"ZENTRALE", "STATION", "PFLICHT"} <= set(secure), f"SecureCustomProperties {secure}")
    # Each setting is written only where its property is given, and never taken away.
    components = {row[0]: row for row in table(msi, "Component")}
    for component, prop in (("SettingZentrale", "ZENTRALE"), ("SettingStation", "STATION"),
                            ("SettingPflicht", "PFLICHT")):
        row = components.get(component)
        check(row is not None and row[1] == "" and row[4] == prop,
              f"component {component}: {row}, not kept and written only with {prop}")
    registry = {row[3]: row for row in table(msi, "Registry")}
    for name, prop in (("Zentrale", "ZENTRALE"), ("Station", "STATION"), ("Pflicht", "PFLICHT")):
        row = registry.get(name)
        check(row is not None and row[1:3] == ["2", "Software\\Pelvaro"] and row[4] == f"[{prop}]",
              f"registry value {name}: {row}")
    check(package_code(msi) != "{00000000-0000-0000-0000-000000000000}", "a null package code")
    if earlier:
        before = dict(row[:2] for row in table(earlier, "Property"))
        check(before.get("UpgradeCode") == properties.get("UpgradeCode"),
              "the two versions have different UpgradeCodes")
        check(before.get("ProductCode") != properties.get("ProductCode"),
              "the two versions share their ProductCode")
        check(package_code(earlier) != package_code(msi), "the two packages share a package code")


def installed(folder, expected, *others):
    folder, expected = pathlib.Path(folder), pathlib.Path(expected)
    check(folder.is_dir(), f"{folder} is not there")
    if not folder.is_dir():
        return
    present = sorted(p.name for p in folder.iterdir())
    wanted = sorted([p.name for p in expected.iterdir()] + list(others))
    check(present == wanted, f"{folder} holds {present}, expected {wanted}")
    for source in expected.iterdir():
        target = folder / source.name
        check(target.is_file() and target.read_bytes() == source.read_bytes(),
              f"{target} is not the package's {source.name}")


def exported(path):
    """The keys of a .reg file that reg export wrote (UTF-16), with their lines."""
    data = pathlib.Path(path).read_bytes()
    if not data:
        return {}
    text = data.decode("utf-16")
    keys, key = {}, None
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1]
            keys[key] = []
        elif key is not None and line:
            keys[key].append(line)
    return keys


def string_values(lines):
    values = {}
    for line in lines:
        if line.startswith('"') and '"="' in line and line.endswith('"'):
            name, value = line[1:-1].split('"="', 1)
            values[name] = value.replace('\\"', '"').replace("\\\\", "\\")
        elif line.startswith('"'):
            values[line[1:line.index('"', 1)]] = None  # not REG_SZ
    return values


def settings(path, *pairs):
    keys = exported(path)
    wanted = dict(pair.split("=", 1) for pair in pairs)
    values = string_values(keys.get(SETTINGS_KEY, []))
    check(values == wanted, f"{SETTINGS_KEY} holds {values}, expected {wanted}")


def entries_named_pelvaro(path):
    found = []
    for key, lines in exported(path).items():
        if key.startswith(UNINSTALL):
            values = string_values(lines)
            if values.get("DisplayName") == "Pelvaro":
                found.append(values)
    return found


def shortcuts(folders):
    return [p for folder in folders for p in pathlib.Path(folder).glob(
        "**/Start Menu/Programs/Pelvaro.lnk")]


def registered(path, version, *folders):
    found = entries_named_pelvaro(path)
    check([entry.get("DisplayVersion") for entry in found] == [version],
          f"installed programs named Pelvaro: {found}, expected one of version {version}")
    check(all(entry.get("Publisher") == "Quarnefeld" for entry in found), "publisher not Quarnefeld")
    check(len(shortcuts(folders)) == 1, f"Start-menu entries: {shortcuts(folders)}")


def unregistered(path, *folders):
    check(entries_named_pelvaro(path) == [], "Pelvaro is still among the installed programs")
    check(shortcuts(folders) == [], f"Start-menu entries left: {shortcuts(folders)}")


def journal_folder(path):
    print(json.load(open(path, encoding="utf-8"))["folder"])


def listed(report_path, bench_path):
    report = json.load(open(report_path, encoding="utf-8"))
    bench = json.load(open(bench_path, encoding="utf-8"))
    got = sorted(c["serialNumber"] for c in report["converters"])
    wanted = sorted(c["serialNumber"] for c in bench["converters"])
    check(got == wanted, f"listed {got}, the bench holds {wanted}")


def a_device(bench_path):
    bench = json.load(open(bench_path, encoding="utf-8"))
    for converter in bench["converters"]:
        if converter.get("comPort") and converter.get("device", {}).get("kind") in ("stick", "tk", "kpe"):
            print(converter["serialNumber"])
            return
    failures.append("no converter with an answering device on the bench")


def status(path, exit_code, station):
    report = json.load(open(path, encoding="utf-8"))
    check(exit_code == "6", f"zentrale status ended with {exit_code}, not 6 (line not reached)")
    check(report.get("station") == station, f"station {report.get('station')!r}, not {station!r}")
    check(report.get("connected") is False, f"connected: {report.get('connected')}")


def same_entries(before_path, after_path):
    before = json.load(open(before_path, encoding="utf-8"))["entries"]
    after = json.load(open(after_path, encoding="utf-8"))["entries"]
    check(len(before) >= 1, "the journal holds no entry")
    check(before == after, f"{len(before)} entries before, {len(after)} after, or not the same")


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    {"tables": tables, "installed": installed, "settings": settings, "registered": registered,
     "unregistered": unregistered, "journal-folder": journal_folder, "listed": listed,
     "a-device": a_device, "status": status, "same-entries": same_entries}[command](*arguments)
    for failure in failures:
        print(f"msi e2e ({command}): {failure}", file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
