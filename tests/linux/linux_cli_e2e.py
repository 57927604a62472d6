#!/usr/bin/env python3
"""The Linux pelvaro-cli end to end: the real program, libftdi1 and libusb against FT232R
converters emulated below them (pelvaro-usbemu on umockdev), the devices behind their terminals
played by the device simulator.

On a bench file: `liste --json` lists what the Windows program lists on it (ports as
/dev/ttyUSBn); `setzen` leaves each converter that needs it in the maker's form, its EEPROM
changed only in the named fields, the strings and the checksum (checked here byte for byte against
the image before, with this checker's own reading of the chip's layout), every other converter
untouched, and its closing scan lists them as the Windows program does after the rewrite; then
`wiederherstellen` for each rewritten converter brings every EEPROM back to its image before,
byte for byte, opening no serial port; and `setzen --serial` of one converter opens only that
converter's port and writes it as `setzen` did.

Usage: linux_cli_e2e.py DEVSIM USBEMU PELVARO_CLI BENCH WORK
"""
import os
import shutil
import sys

from linux_e2e_support import (CHECKSUM, MAKER, Devsim, changed_outside_named, checksum_of,
                               expected_rows, fail, rows_of, run_emulated, strings_of, word,
                               working_bench)


def main(devsim, usbemu, cli, bench_path, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bench, bench_copy = working_bench(bench_path, work)
    rows_before, rows_after = expected_rows(bench)

    simulator = Devsim(devsim, bench_copy, work)
    try:
        o = lambda name: os.path.join(work, name)  # noqa: E731
        # The rows after the rewrite are those of setzen's own closing scan.
        commands = (f'"{cli}" liste --json >"{o("liste.json")}" || exit 10; '
                    f'"{cli}" setzen --json >"{o("setzen.json")}" || exit 11')
        read, written, written_path = run_emulated(usbemu, bench_copy, simulator.links, work,
                                                   "setzen", commands)

        rows, _ = rows_of(o("liste.json"))
        if rows != rows_before:
            fail(f"liste before: {rows}\n  expected {rows_before}")
        _, report = rows_of(o("setzen.json"))
        rows = [converter["columnsAfter"] for converter in report["converters"]]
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

        # An undo asks no device: not one port is opened while the converters are put back.
        seen = len(simulator.settled_events())
        restores = "; ".join(
            f'"{cli}" wiederherstellen --serial {serial} --json >"{o("restore-" + serial + ".json")}"'
            f" || exit 20" for serial in rewritten)
        _, restored, _ = run_emulated(usbemu, bench_copy, simulator.links, work, "restore",
                                      restores, images_in=written_path)
        for index in read:
            if restored[index] != read[index]:
                fail(f"converter {index}: after wiederherstellen its EEPROM is not the image "
                     f"before, byte for byte")
        opened = simulator.ports_opened(seen)
        if opened:
            fail(f"wiederherstellen opened the ports {opened}")

        # setzen --serial of one converter asks only its device, before the write and after.
        chosen = next(index for index, converter in enumerate(bench["converters"])
                      if rows_after[index] != rows_before[index])
        serial, port = (bench["converters"][chosen]["serialNumber"],
                        bench["converters"][chosen]["comPort"])
        seen = len(simulator.settled_events())
        command = (f'"{cli}" setzen --serial {serial} --json >"{o("setzen-one.json")}" '
                   f"|| exit 30")
        _, one, _ = run_emulated(usbemu, bench_copy, simulator.links, work, "setzen-one",
                                 command, images_in=os.path.join(work, "restore-after.json"))
        opened = simulator.ports_opened(seen)
        if opened != [port]:
            fail(f"setzen --serial {serial} opened the ports {opened}, expected only {port}")
        _, report = rows_of(o("setzen-one.json"))
        rows = [converter["columnsAfter"] for converter in report["converters"]]
        if rows != [rows_after[chosen]]:
            fail(f"setzen --serial {serial}: {rows}\n  expected {[rows_after[chosen]]}")
        for index in read:
            expected = written[index] if index == chosen else read[index]
            if one[index] != expected:
                fail(f"converter {index}: after setzen --serial {serial} its EEPROM is not "
                     f"{'the maker' + chr(39) + 's form' if index == chosen else 'untouched'}")
    finally:
        simulator.stop()
    print(f"linux e2e on {os.path.basename(bench_path)}: {len(bench['converters'])} converters "
          f"listed, {len(rewritten)} rewritten with only their named bytes changed and restored "
          f"byte for byte")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
