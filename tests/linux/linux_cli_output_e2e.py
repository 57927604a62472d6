#!/usr/bin/env python3
"""The Linux pelvaro-cli's output when a converter's description holds control characters, on an
emulated FT232R (pelvaro-usbemu): ESC ] 0 ; ... BEL (which retitles a terminal), ESC [ 2 J (which
clears it) and the byte 0x9B (C1's CSI, U+009B as Latin-1). `liste`, `setzen` and `protokoll`, as
tables and as JSON, print no control byte but the line break, on standard output or standard
error; the tables show the escapes, the JSON reports the exact text.

Usage: linux_cli_output_e2e.py DEVSIM USBEMU PELVARO_CLI WORK
"""
import json
import os
import shutil
import sys

from linux_e2e_support import Devsim, fail, run_emulated, working_bench

STEERING = "\x1b]0;pwned\x07\x1b[2J\x9b1mUART"
SHOWN = "\\x1b]0;pwned\\x07\\x1b[2J\\x9b1mUART"
BENCH = {"converters": [{"serialNumber": "FT4X7Q2A", "description": STEERING,
                         "manufacturer": "FTDI", "manufacturerId": "FT", "comPort": 3,
                         "device": {"kind": "stick", "mode": 2}}]}


def control_bytes(data):
    """Offsets of the bytes a terminal takes for a control: C0 but LF, DEL, C1 in UTF-8."""
    found = []
    for at, byte in enumerate(data):
        c1 = byte == 0xC2 and at + 1 < len(data) and 0x80 <= data[at + 1] <= 0x9F
        if (byte < 0x20 and byte != 0x0A) or byte == 0x7F or c1:
            found.append(at)
    return found


def main(devsim, usbemu, cli, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    source = os.path.join(work, "steering.json")
    with open(source, "w", encoding="utf-8") as file:
        json.dump(BENCH, file)
    _, bench_copy = working_bench(source, work)

    o = lambda name: os.path.join(work, name)  # noqa: E731
    runs = [("liste", "liste.txt"), ("liste --json", "liste.json"), ("setzen", "setzen.txt"),
            ("protokoll", "protokoll.txt"), ("protokoll --json", "protokoll.json")]
    commands = "; ".join(
        f'"{cli}" {arguments} >"{o(output)}" 2>"{o(output + ".err")}" || exit {10 + number}'
        for number, (arguments, output) in enumerate(runs))
    simulator = Devsim(devsim, bench_copy, work)
    try:
        run_emulated(usbemu, bench_copy, simulator.links, work, "output", commands)
    finally:
        simulator.stop()

    printed = {}
    for _, output in runs:
        for name in (output, output + ".err"):
            with open(o(name), "rb") as file:
                printed[name] = file.read()
            found = control_bytes(printed[name])
            if found:
                fail(f"{name}: control bytes at {found}:\n{printed[name]!r}")
    for name, shown in (("liste.txt", SHOWN), ("setzen.txt", SHOWN + " -> Norvalt USB-Stick")):
        if shown.encode("utf-8") not in printed[name]:
            fail(f"{name} does not show {shown!r}:\n{printed[name].decode('utf-8')}")
    listed = json.loads(printed["liste.json"])["converters"][0]["description"]
    journaled = json.loads(printed["protokoll.json"])["entries"][-1]["descriptionBefore"]
    for name, text in (("liste --json", listed), ("protokoll --json", journaled)):
        if text != STEERING:
            fail(f"{name} gives the description as {text!r}, not {STEERING!r}")
    print("linux output e2e: a description with ESC, BEL and 0x9B listed, rewritten and "
          "journaled; no control byte printed, the JSON reports' text exact")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
