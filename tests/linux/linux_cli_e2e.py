#!/usr/bin/env python3
"""The Linux pelvaro-cli end to end: the real program, libftdi1 and libusb against FT232R
converters emulated below them (pelvaro-usbemu on umockdev), the devices behind their terminals
played by the device simulator.

On a bench file: `liste --json` lists what the Windows program lists on it (ports as
/dev/ttyUSBn); `setzen` leaves each converter that needs it in the maker's form, its EEPROM
changed only in the named fields, the strings and the checksum (checked here byte for byte against
the image before, with this checker's own reading of the chip's layout), every other converter
untouched, and `liste` lists them as the Windows program does after the rewrite; then
`wiederherstellen` for each rewritten converter brings every EEPROM back to its image before,
byte for byte.

Usage: linux_cli_e2e.py DEVSIM USBEMU PELVARO_CLI BENCH WORK
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import device_kinds  # noqa: E402

MAKER = "Quarnefeld"
# The bench's device kinds and the program's.
KIND_NAMES = {"stick": "stick", "tk": "handUnit", "handunit": "handUnit", "kpe": "configTool",
              "configtool": "configTool"}
CHECKSUM = 126


def fail(message):
    raise SystemExit(f"linux e2e: {message}")


# --- the chip's layout, read here on its own --------------------------------------------------

def word(image, offset):
    return image[offset] | (image[offset + 1] << 8)


def checksum_of(image):
    value = 0xAAAA
    for offset in range(0, CHECKSUM, 2):
        value ^= word(image, offset)
        value = ((value << 1) | (value >> 15)) & 0xFFFF
    return value


def strings_of(image):
    """Manufacturer, description and serial number, each with its bytes' extent."""
    found = []
    for pointer in (0x0E, 0x10, 0x12):
        offset, size = image[pointer] & 0x7F, image[pointer + 1]
        if size == 0:
            found.append(("", range(0)))
            continue
        if offset + size > CHECKSUM or image[offset] != size or image[offset + 1] != 3:
            fail(f"string descriptor at {offset:#x} ({size} bytes) is damaged")
        text = "".join(chr(word(image, at)) for at in range(offset + 2, offset + size, 2))
        found.append((text, range(offset, offset + size)))
    return found


# Bytes of named fields and the bits of them that are named.
NAMED_BITS = {0x00: 0x0E, 0x01: 0xFF, 0x02: 0xFF, 0x03: 0xFF, 0x04: 0xFF, 0x05: 0xFF, 0x08: 0x60,
              0x09: 0xFF, 0x0A: 0x0C, 0x0B: 0xFF, 0x0E: 0xFF, 0x0F: 0xFF, 0x10: 0xFF, 0x11: 0xFF,
              0x12: 0xFF, 0x13: 0xFF, 0x14: 0xFF, 0x15: 0xFF, 0x16: 0x0F, CHECKSUM: 0xFF,
              CHECKSUM + 1: 0xFF}


def changed_outside_named(before, after):
    may = dict(NAMED_BITS)
    for image in (before, after):
        for _, extent in strings_of(image):
            for offset in extent:
                may[offset] = 0xFF
    return [offset for offset in range(len(before))
            if (before[offset] ^ after[offset]) & ~may.get(offset, 0)]


def images(path):
    with open(path, encoding="utf-8") as file:
        data = json.load(file)
    return {entry["index"]: bytes.fromhex(entry["eeprom"]) for entry in data["converters"]}


# --- expectations from the bench ----------------------------------------------------------------

def expected_rows(bench):
    """Each converter's list row as the Windows program shows it before and after "QV setzen",
    its port as the Linux program names it."""
    kinds = device_kinds.by_name()
    before, after = [], []
    for index, converter in enumerate(bench["converters"]):
        port = converter.get("comPort")
        device = converter.get("device") or {}
        kind = kinds.get(KIND_NAMES.get(str(device.get("kind", "")).lower(), ""))
        if port is None:
            port_text = "Kein Port gefunden"
        else:
            port_text = f"{index} Port: /dev/ttyUSB{port}"
        code = str(kind["code"]) if kind else "0"
        required = kind["description"] if kind else ""
        description, serial = converter["description"], converter["serialNumber"]
        before.append([port_text, code, description, required, serial])
        if kind and description != required:
            after.append([port_text, code, required, required, "QV" + serial[2:]])
        else:
            after.append([port_text, code, description, required, serial])
    return before, after


def rows_of(report_path):
    with open(report_path, encoding="utf-8") as file:
        report = json.load(file)
    return [converter["columns"] for converter in report["converters"]], report


# --- running -------------------------------------------------------------------------------------

class Devsim:
    def __init__(self, devsim, bench, work):
        self.ready = os.path.join(work, "devsim-ready")
        self.links = os.path.join(work, "links")
        self.process = subprocess.Popen(
            [devsim, "--bench", bench, "--link-dir", self.links, "--ready-file", self.ready],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "devsim.err"), "w"))
        deadline = time.monotonic() + 60
        while not os.path.exists(self.ready):
            if self.process.poll() is not None:
                fail(f"the device simulator ended with {self.process.returncode}")
            if time.monotonic() > deadline:
                fail("the device simulator did not get ready within 60 s")
            time.sleep(0.05)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)


def run_emulated(usbemu, bench, links, work, name, commands, images_in=None):
    """Runs the shell commands against the emulated converters; returns the images before and
    after."""
    before = os.path.join(work, f"{name}-before.json")
    after = os.path.join(work, f"{name}-after.json")
    arguments = [usbemu, "--bench", bench, "--link-dir", links, "--images-before", before,
                 "--images-after", after]
    if images_in:
        arguments += ["--images-in", images_in]
    arguments += ["--", "/bin/sh", "-c", commands]
    environment = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"),
                       XDG_RUNTIME_DIR=work, HOME=work)
    result = subprocess.run(arguments, env=environment, timeout=600,
                            stdout=open(os.path.join(work, f"{name}.out"), "w"),
                            stderr=open(os.path.join(work, f"{name}.err"), "w"))
    if result.returncode != 0:
        with open(os.path.join(work, f"{name}.err"), encoding="utf-8") as file:
            fail(f"{name}: ended with {result.returncode}:\n{file.read()}")
    return images(before), images(after), after


def main(devsim, usbemu, cli, bench_path, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(bench_path, encoding="utf-8") as file:
        bench = json.load(file)
    # Every real FT232R has a chip ID of its own; a bench that gives none gets one per converter.
    for index, converter in enumerate(bench["converters"]):
        converter.setdefault("chipId", 0x51000000 + index)
    working_bench = os.path.join(work, "bench.json")
    with open(working_bench, "w", encoding="utf-8") as file:
        json.dump(bench, file)
    rows_before, rows_after = expected_rows(bench)

    simulator = Devsim(devsim, working_bench, work)
    try:
        o = lambda name: os.path.join(work, name)  # noqa: E731
        commands = (f'"{cli}" liste --json >"{o("liste.json")}" || exit 10; '
                    f'"{cli}" setzen --json >"{o("setzen.json")}" || exit 11; '
                    f'"{cli}" liste --json >"{o("liste-after.json")}" || exit 12')
        read, written, written_path = run_emulated(usbemu, working_bench, simulator.links, work,
                                                   "setzen", commands)

        rows, _ = rows_of(o("liste.json"))
        if rows != rows_before:
            fail(f"liste before: {rows}\n  expected {rows_before}")
        rows, _ = rows_of(o("liste-after.json"))
        if rows != rows_after:
            fail(f"liste after setzen: {rows}\n  expected {rows_after}")

        rewritten = []
        for index, converter in enumerate(bench["converters"]):
            old, new = read[index], written[index]
            if checksum_of(new) != word(new, CHECKSUM):
                fail(f"converter {index}: checksum after setzen is wrong")
            outside = changed_outside_named(old, new)
            if outside:
                fail(f"converter {index}: bytes changed outside the named fields: "
                     + ", ".join(f"{offset:#04x}" for offset in outside))
            expected = rows_after[index]
            if expected == rows_before[index]:
                if old != new:
                    fail(f"converter {index} needed no write but its EEPROM changed")
                continue
            (manufacturer, _), (description, _), (serial, _) = strings_of(new)
            if (manufacturer, description, serial) != (MAKER, expected[2], expected[4]):
                fail(f"converter {index} holds {manufacturer!r}, {description!r}, {serial!r}")
            rewritten.append(serial)
        if not rewritten:
            fail("the bench has no converter that setzen rewrites")

        restores = "; ".join(
            f'"{cli}" wiederherstellen --serial {serial} --json >"{o("restore-" + serial + ".json")}"'
            f" || exit 20" for serial in rewritten)
        _, restored, _ = run_emulated(usbemu, working_bench, simulator.links, work, "restore",
                                      restores, images_in=written_path)
        for index in read:
            if restored[index] != read[index]:
                fail(f"converter {index}: after wiederherstellen its EEPROM is not the image "
                     f"before, byte for byte")
    finally:
        simulator.stop()
    print(f"linux e2e on {os.path.basename(bench_path)}: {len(bench['converters'])} converters "
          f"listed, {len(rewritten)} rewritten with only their named bytes changed and restored "
          f"byte for byte")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
