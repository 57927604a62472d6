#!/usr/bin/env python3
"""Checks the files of an unpacked or installed release folder as Windows will see them: each
program's image (architecture, no build time, system imports only, manifest, German version
information) and LIESMICH.txt (UTF-8 with byte order mark, CRLF). Usage: check-release-files.py <version>
<folder>"""
import pathlib
import sys
import xml.etree.ElementTree as ElementTree

import pefile

# DLLs every Windows has; a MinGW runtime or a vendor library imported at load time would make
# the program fail to start on a bench PC.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "advapi32.dll", "shell32.dll",
    "ole32.dll", "oleaut32.dll", "msvcrt.dll", "ucrtbase.dll", "ntdll.dll", "version.dll",
    "comdlg32.dll", "shlwapi.dll", "psapi.dll", "ws2_32.dll", "bcrypt.dll", "userenv.dll",
    # The ODBC driver manager and DPAPI of the line's database, in System32 since Windows 2000.
    "odbc32.dll", "crypt32.dll",
}
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
}
RT_MANIFEST = 24
GERMAN_UNICODE = "040704b0"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def local(tag):
    return tag.rsplit("}", 1)[-1]


def manifest_of(image):
    if not hasattr(image, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            if name.id != 1:
                continue
            language = name.directory.entries[0]
            return image.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
    return None


def check_manifest(program, data):
    check(data is not None, f"{program}: no application manifest (RT_MANIFEST 1)")
    if data is None:
        return
    root = ElementTree.fromstring(data)
    elements = list(root.iter())
    controls = [e for e in elements if local(e.tag) == "assemblyIdentity"
                and e.get("name") == "Microsoft.Windows.Common-Controls"]
    check(any(e.get("version", "").startswith("6.") for e in controls),
          f"{program}: manifest asks for no common controls version 6")
    levels = [e.get("level") for e in elements if local(e.tag) == "requestedExecutionLevel"]
    check(levels == ["asInvoker"], f"{program}: execution level {levels}, not asInvoker")
    aware = [(e.text or "").strip() for e in elements if local(e.tag) == "dpiAware"]
    awareness = [(e.text or "").strip() for e in elements if local(e.tag) == "dpiAwareness"]
    check(aware == ["true/pm"], f"{program}: dpiAware {aware}, not true/pm")
    check(len(awareness) == 1 and awareness[0].split(",")[0].strip() == "PerMonitorV2",
          f"{program}: dpiAwareness {awareness}, not PerMonitorV2 first")
    systems = {e.get("Id", "").lower() for e in elements if local(e.tag) == "supportedOS"}
    check(systems == SUPPORTED_OS, f"{program}: supportedOS {sorted(systems)}")


def check_version(program, image, version):
    image.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = getattr(image, "VS_FIXEDFILEINFO", None)
    check(bool(fixed), f"{program}: no version information")
    if not fixed:
        return
    numbers = [int(part) for part in version.split(".")] + [0] * 4
    expected_ms = (numbers[0] << 16) | numbers[1]
    expected_ls = (numbers[2] << 16) | numbers[3]
    check(fixed[0].FileVersionMS == expected_ms and fixed[0].FileVersionLS == expected_ls,
          f"{program}: file version does not say {version}")
    tables = {}
    translations = []
    for info in image.FileInfo[0] if image.FileInfo else []:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode().lower()] = {
                    k.decode(): v.decode() for k, v in table.entries.items()}
        if info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.extend(var.entry.values())
    strings = tables.get(GERMAN_UNICODE, {})
    check(bool(strings), f"{program}: no German (1031) string table, only {list(tables)}")
    check(strings.get("ProductName") == "Pelvaro", f"{program}: ProductName {strings.get('ProductName')}")
    check(strings.get("CompanyName") == "Quarnefeld", f"{program}: CompanyName {strings.get('CompanyName')}")
    check(strings.get("FileVersion") == version, f"{program}: FileVersion {strings.get('FileVersion')}")
    check(strings.get("ProductVersion") == version, f"{program}: ProductVersion")
    check(bool(strings.get("FileDescription")), f"{program}: no FileDescription")
    check(strings.get("OriginalFilename") == program, f"{program}: OriginalFilename")
    check(any("0x0407" in str(t) for t in translations), f"{program}: translation {translations}")


def check_program(path, version):
    program = path.name
    image = pefile.PE(str(path))
    check(image.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
          f"{program}: not an x64 image")
    check(image.FILE_HEADER.TimeDateStamp == 0, f"{program}: build time in the PE header")
    imports = {entry.dll.decode().lower() for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])}
    check(bool(imports) and imports <= SYSTEM_DLLS,
          f"{program}: imports other than system DLLs: {sorted(imports - SYSTEM_DLLS)}")
    check_manifest(program, manifest_of(image))
    check_version(program, image, version)


def check_readme(path, version):
    data = path.read_bytes()
    check(data.startswith(b"\xef\xbb\xbf"), "LIESMICH.txt: no UTF-8 byte order mark")
    check(b"\n" in data and data.count(b"\n") == data.count(b"\r\n"),
          "LIESMICH.txt: not every line ends in CRLF")
    try:
        text = data[3:].decode("utf-8")
    except UnicodeDecodeError:
        failures.append("LIESMICH.txt: not UTF-8")
        return
    for expected in (f"Pelvaro {version}", "Bedienung", "FTD2XX.dll", "FTChipID.dll",
                     "Fehler bei FT_EE_Read", "für 32 Bit (x86)", "System32",
                     "pelvaro-cli station", f"msiexec /i pelvaro-{version}-x64.msi /qn"):
        check(expected in text, f"LIESMICH.txt: says nothing of {expected!r}")
    check("@" not in text, "LIESMICH.txt: a placeholder is left")


def main():
    version, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    programs = sorted(folder.glob("*.exe"))
    check("pelvaro.exe" in [p.name for p in programs], "no pelvaro.exe")
    for program in programs:
        check_program(program, version)
    check_readme(folder / "LIESMICH.txt", version)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
