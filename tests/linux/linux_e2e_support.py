"""What the Linux end-to-end checks share: the chip's layout read on its own (never the program's
code), expectations from a bench file, the device simulator, and runs under pelvaro-usbemu."""
import json
import os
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
        self.transcript = os.path.join(work, "transcript.jsonl")
        self.process = subprocess.Popen(
            [devsim, "--bench", bench, "--link-dir", self.links, "--ready-file", self.ready,
             "--json-transcript", self.transcript],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "devsim.err"), "w"))
        deadline = time.monotonic() + 60
        while not os.path.exists(self.ready):
            if self.process.poll() is not None:
                fail(f"the device simulator ended with {self.process.returncode}")
            if time.monotonic() > deadline:
                fail("the device simulator did not get ready within 60 s")
            time.sleep(0.05)

    def events(self):
        """The transcript's events so far; a line still being written is left for later."""
        if not os.path.exists(self.transcript):
            return []
        with open(self.transcript, encoding="utf-8") as file:
            lines = file.read().split("\n")
        return [json.loads(line) for line in lines[:-1] if line.strip()]

    def settled_events(self):
        """The events once every port the program opened is seen closed (the simulator sees a
        close a moment after it was made), within a generous bound."""
        deadline = time.monotonic() + 30
        while True:
            events = self.events()
            opens = sum(1 for event in events if event.get("event") == "open")
            closes = sum(1 for event in events if event.get("event") == "close")
            if opens == closes:
                return events
            if time.monotonic() > deadline:
                fail(f"the simulator saw {opens} opens but {closes} closes within 30 s")
            time.sleep(0.05)

    def ports_opened(self, since):
        """The ports the program opened after the first `since` settled events."""
        return sorted({event["port"] for event in self.settled_events()[since:]
                       if event.get("event") == "open"})

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)


def lock_environment(work):
    """A lock file of the run's own in WORK: the machine's would make the runs beside it wait."""
    return {"PELVARO_LOCK_FILE": os.path.join(work, "pelvaro.lock")}


def run_emulated(usbemu, bench, links, work, name, commands, images_in=None, expect_exit=0,
                 runner_options=()):
    """Runs the shell commands against the emulated converters; returns the images before and
    after and the path of the images after. `runner_options`: more of pelvaro-usbemu's options
    (--write-fails-after)."""
    before = os.path.join(work, f"{name}-before.json")
    after = os.path.join(work, f"{name}-after.json")
    arguments = [usbemu, "--bench", bench, "--link-dir", links, "--images-before", before,
                 "--images-after", after]
    if images_in:
        arguments += ["--images-in", images_in]
    arguments += list(runner_options)
    arguments += ["--", "/bin/sh", "-c", commands]
    environment = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"), HOME=work,
                       **lock_environment(work))
    result = subprocess.run(arguments, env=environment, timeout=600,
                            stdout=open(os.path.join(work, f"{name}.out"), "w"),
                            stderr=open(os.path.join(work, f"{name}.err"), "w"))
    if result.returncode != expect_exit:
        with open(os.path.join(work, f"{name}.err"), encoding="utf-8") as file:
            fail(f"{name}: ended with {result.returncode}:\n{file.read()}")
    return images(before), images(after), after



def working_bench(bench_path, work):
    """A copy of the bench in WORK where every converter has a chip ID of its own, as every real
    FT232R has; returns the bench and the copy's path."""
    with open(bench_path, encoding="utf-8") as file:
        bench = json.load(file)
    for index, converter in enumerate(bench["converters"]):
        converter.setdefault("chipId", 0x51000000 + index)
    path = os.path.join(work, "bench.json")
    with open(path, "w", encoding="utf-8") as file:
        json.dump(bench, file)
    return bench, path


def write_images(path, images_by_index):
    with open(path, "w", encoding="utf-8") as file:
        json.dump({"converters": [{"index": index, "eeprom": image.hex()}
                                  for index, image in sorted(images_by_index.items())]}, file)
