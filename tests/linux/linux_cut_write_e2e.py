#!/usr/bin/env python3
"""The Linux pelvaro-cli after an EEPROM write cut in the middle, on emulated FT232R converters
(pelvaro-usbemu): tests/linux/cut-write-bench.json, each converter with a chip ID of its own and
its write cut after the number of words its "cut" says (--write-fails-after), before, inside and
behind the strings.

`setzen` fails each converter at its programming call (journaled programFailed) and leaves its
EEPROM half-written: the words before the cut new, the rest as before, the checksum wrong. In a
second run from those images, `liste` still lists each converter (its read failed) and standard
error says that its contents are damaged; `wiederherstellen --serial <serial before>` puts back
each converter's image before, byte for byte, journaled as a restore of the cut entry.

Usage: linux_cut_write_e2e.py DEVSIM USBEMU PELVARO_CLI CUT_BENCH WORK
"""
import json
import os
import shutil
import sys

from linux_e2e_support import CHECKSUM, Devsim, checksum_of, fail, run_emulated, word


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def string_area(image):
    """Where the strings' descriptors lie by the image's own pointers: (first byte, end)."""
    extents = [(image[pointer] & 0x7F, (image[pointer] & 0x7F) + image[pointer + 1])
               for pointer in (0x0E, 0x10, 0x12) if image[pointer + 1]]
    return min(start for start, _ in extents), max(end for _, end in extents)


def check_cut(index, cut, before, image):
    """The image holds the words before the cut as written, the rest as before, the checksum
    wrong, and the cut lies where the bench says."""
    words, where = cut["afterWords"], cut["where"]
    end = 2 * words
    if image[end:] != before[end:]:
        fail(f"converter {index}: bytes behind the cut after {words} words changed")
    if image[:end] == before[:end]:
        fail(f"converter {index}: nothing changed before the cut after {words} words")
    if checksum_of(image) == word(image, CHECKSUM):
        fail(f"converter {index}: the checksum holds after a cut after {words} words")
    # The strings' pointers are written with the first words; before them, the old ones count.
    first, last = string_area(image if end > 0x13 else before)
    found = ("beforeStrings" if end <= first else "inStrings" if end < last
             else "afterStrings")
    if found != where:
        fail(f"converter {index}: a cut after {words} words (byte {end:#04x}) is {found}, "
             f"not {where} (strings at {first:#04x} to {last:#04x})")


def main(devsim, usbemu, cli, bench_path, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bench = load(bench_path)
    converters = bench["converters"]
    bench_path = shutil.copy(bench_path, os.path.join(work, "bench.json"))
    cuts = []
    for index, converter in enumerate(converters):
        cuts += ["--write-fails-after", f"{index}:{converter['cut']['afterWords']}"]
    o = lambda name: os.path.join(work, name)  # noqa: E731

    simulator = Devsim(devsim, bench_path, work)
    try:
        before, cut_images, cut_path = run_emulated(
            usbemu, bench_path, simulator.links, work, "setzen",
            f'"{cli}" setzen --json >"{o("setzen.json")}"; code=$?; '
            f'"{cli}" protokoll --json >"{o("protokoll-setzen.json")}" || exit 11; exit $code',
            expect_exit=1, runner_options=cuts)
        report = load(o("setzen.json"))
        for converter in report["converters"]:
            index = converter["index"]
            if (converter["outcome"], converter["failedStep"], converter["writeOutcome"]) != \
                    ("failed", "program", "programFailed"):
                fail(f"converter {index} after its cut write: {converter['outcome']}, "
                     f"{converter['failedStep']}, {converter['writeOutcome']}")
        if [c["index"] for c in report["converters"]] != list(range(len(converters))):
            fail(f"setzen reported converters {[c['index'] for c in report['converters']]}")
        cut_entries = {}
        for entry in load(o("protokoll-setzen.json"))["entries"]:
            index = entry["converterIndex"]
            if (entry["action"], entry["outcome"], entry["chipId"], entry["serialBefore"]) != \
                    ("rewrite", "programFailed", f"{converters[index]['chipId']:#010x}",
                     converters[index]["serialNumber"]) or index in cut_entries:
                fail(f"the journal after the cut writes: {entry}")
            cut_entries[index] = entry["id"]
        if sorted(cut_entries) != list(range(len(converters))):
            fail(f"the journal holds cut writes of converters {sorted(cut_entries)}")
        for index, converter in enumerate(converters):
            check_cut(index, converter["cut"], before[index], cut_images[index])

        # Without the cuts, from the half-written images: listed, and put back by the old
        # serial number.
        restores = "; ".join(
            f'"{cli}" wiederherstellen --serial {converter["serialNumber"]} --json '
            f'>"{o(f"restore-{index}.json")}" || exit {20 + index}'
            for index, converter in enumerate(converters))
        held, restored, _ = run_emulated(
            usbemu, bench_path, simulator.links, work, "restore",
            f'"{cli}" liste --json >"{o("liste.json")}" 2>"{o("liste.err")}"; '
            f'echo $? >"{o("liste.rc")}"; {restores}; '
            f'"{cli}" protokoll --json >"{o("protokoll-restore.json")}" || exit 11',
            images_in=cut_path)
        if held != cut_images:
            fail("the second run did not start from the half-written images")
        listed = {c["index"]: c for c in load(o("liste.json"))["converters"]}
        if sorted(listed) != list(range(len(converters))):
            fail(f"liste listed converters {sorted(listed)}")
        for index, converter in listed.items():
            if (converter["outcome"], converter["failedStep"]) != ("failed", "read"):
                fail(f"liste: converter {index} {converter['outcome']}, {converter['failedStep']}")
            if "chipId" in converter and converter["chipId"] not in (
                    converters[index]["chipId"], f"{converters[index]['chipId']:#010x}"):
                fail(f"liste: converter {index} with chip ID {converter['chipId']}")
        with open(o("liste.err"), encoding="utf-8") as file:
            errors = file.read()
        if errors.count("besch\u00e4digt") < len(converters):
            fail(f"liste's standard error does not say of each converter that its contents are "
                 f"damaged:\n{errors}")
        with open(o("liste.rc"), encoding="utf-8") as file:
            if file.read().strip() != "1":
                fail("liste of converters it cannot read did not end with exit code 1")

        for index in range(len(converters)):
            report = load(o(f"restore-{index}.json"))
            outcomes = [(c["index"], c["outcome"]) for c in report["converters"]]
            if report["exitCode"] != 0 or outcomes != [(index, "written")]:
                fail(f"wiederherstellen of converter {index}: {report['exitCode']}, {outcomes}")
            if restored[index] != before[index]:
                fail(f"converter {index} (cut after {converters[index]['cut']['afterWords']} "
                     f"words) is not its image before setzen, byte for byte")
        restore_entries = [e for e in load(o("protokoll-restore.json"))["entries"]
                           if e["action"] == "restore"]
        found = sorted((e["restores"], e["converterIndex"], e["outcome"]) for e in restore_entries)
        expected = sorted((cut_entries[index], index, "checked") for index in cut_entries)
        if found != expected:
            fail(f"the journal's restores {found}\n  expected {expected}")
    finally:
        simulator.stop()
    print("linux cut-write e2e: writes cut after "
          + ", ".join(str(c["cut"]["afterWords"]) for c in converters)
          + " words left damaged images, listed as such, each restored byte for byte by its old "
            "serial number and journaled")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
