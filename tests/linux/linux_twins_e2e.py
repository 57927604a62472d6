#!/usr/bin/env python3
"""The Linux pelvaro-cli on twin converters whose chip ID tells them not apart, on emulated FT232R
converters (pelvaro-usbemu): tests/e2e/twins-bench.json without its chip IDs, so both chips carry
blank factory words and libftdi reads the same chip ID from both.

`setzen` gives both the same serial number (the maker's form replaces the first two characters)
and journals the chip ID as unusable; `wiederherstellen --serial <that number>` refuses, writes
nothing and names both entries; `wiederherstellen --eintrag` of each entry puts back that
converter's image before, byte for byte, and leaves the other alone.

Usage: linux_twins_e2e.py DEVSIM USBEMU PELVARO_CLI TWINS_BENCH WORK
"""
import json
import os
import shutil
import sys

from linux_e2e_support import (CHECKSUM, Devsim, checksum_of, fail, run_emulated, strings_of,
                               word)

# What libftdi reads from blank factory words, as "protokoll --json" shows a chip ID.
BLANK_CHIP_ID = "0x5a0f082e"


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def serial_of(image):
    return strings_of(image)[2][0]


def message_texts(report):
    texts = [message["text"] for message in report["messages"]]
    for converter in report["converters"]:
        texts += [message["text"] for message in converter["messages"]]
    return "\n".join(texts)


def main(devsim, usbemu, cli, bench_path, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bench = load(bench_path)
    twin = bench["expect"]["twinSerial"]
    serials = [converter["serialNumber"] for converter in bench["converters"]]
    if len(serials) != 2 or any("QV" + serial[2:] != twin for serial in serials):
        fail(f"{bench_path}: expected two converters that the maker's form makes {twin}")
    for converter in bench["converters"]:
        converter.pop("chipId", None)
    bench_copy = os.path.join(work, "bench.json")
    with open(bench_copy, "w", encoding="utf-8") as file:
        json.dump(bench, file)
    o = lambda name: os.path.join(work, name)  # noqa: E731

    simulator = Devsim(devsim, bench_copy, work)
    try:
        run = lambda name, commands, images_in=None, expect_exit=0: run_emulated(  # noqa: E731
            usbemu, bench_copy, simulator.links, work, name, commands, images_in=images_in,
            expect_exit=expect_exit)

        # Both twins into the maker's form, with one and the same record.
        before, rewritten, rewritten_path = run(
            "setzen", f'"{cli}" setzen --json >"{o("setzen.json")}" || exit 10; '
                      f'"{cli}" protokoll --json >"{o("protokoll-setzen.json")}" || exit 11')
        for index in (0, 1):
            if serial_of(before[index]) != serials[index]:
                fail(f"converter {index} did not start as {serials[index]}")
            image = rewritten[index]
            if serial_of(image) != twin or checksum_of(image) != word(image, CHECKSUM):
                fail(f"converter {index} after setzen holds {serial_of(image)!r}, not {twin}")
        if rewritten[0] != rewritten[1]:
            fail("after setzen the twins' images differ: nothing would make them twins")
        journal = load(o("protokoll-setzen.json"))
        entries = {entry["converterIndex"]: entry for entry in journal["entries"]}
        if len(journal["entries"]) != 2 or sorted(entries) != [0, 1]:
            fail(f"the journal after setzen: {journal['entries']}")
        for index, entry in entries.items():
            if (entry["action"], entry["serialBefore"], entry["serialAfter"], entry["outcome"]) != \
                    ("rewrite", serials[index], twin, "checked"):
                fail(f"converter {index}'s entry: {entry}")
            if entry["chipId"] != BLANK_CHIP_ID:
                fail(f"converter {index}'s entry has chip ID {entry['chipId']}, expected the "
                     f"value of blank factory words, {BLANK_CHIP_ID}")
        ids = [entries[0]["id"], entries[1]["id"]]
        with open(os.path.join(journal["folder"], "pelvaro-protokoll.jsonl"),
                  encoding="utf-8") as file:
            lines = [json.loads(line) for line in file if line.strip()]
        marks = {line["id"]: line.get("chipIdUsable", True) for line in lines
                 if line["type"] == "entry"}
        if marks != {ids[0]: False, ids[1]: False}:
            fail(f"the journal's entries do not mark the blank chip ID unusable: {marks}")

        # By serial number alone either twin could be meant: nothing is written.
        held, after_refusal, _ = run(
            "refused", f'"{cli}" wiederherstellen --serial {twin} --json >"{o("refused.json")}"; '
                       f'code=$?; "{cli}" protokoll --json >"{o("protokoll-refused.json")}" || '
                       f"exit 11; exit $code", images_in=rewritten_path, expect_exit=1)
        if held != rewritten or after_refusal != rewritten:
            fail("the refused restore changed a converter's EEPROM")
        report = load(o("refused.json"))
        # Each twin shows the serial number: the first is refused, the other not reached.
        outcomes = [(c["outcome"], c["failedStep"]) for c in report["converters"]]
        if report["exitCode"] != 1 or outcomes != [("failed", "ambiguous"), ("notReached", None)]:
            fail(f"the refused restore reported exit code {report['exitCode']}, {outcomes}")
        texts = message_texts(report)
        for entry_id in ids:
            if entry_id not in texts:
                fail(f"the refusal does not name entry {entry_id}:\n{texts}")
        if load(o("protokoll-refused.json"))["entries"] != journal["entries"]:
            fail("the refused restore added to the journal")

        # Each entry named: that converter alone goes back.
        now, path = rewritten, rewritten_path
        for index, entry_id in enumerate(ids):
            start, now, path = run(
                f"eintrag-{index}",
                f'"{cli}" wiederherstellen --serial {twin} --eintrag {entry_id} --json '
                f'>"{o(f"eintrag-{index}.json")}" || exit 20; '
                f'"{cli}" protokoll --json >"{o(f"protokoll-eintrag-{index}.json")}" || exit 21',
                images_in=path)
            written = [c["index"] for c in load(o(f"eintrag-{index}.json"))["converters"]
                       if c["outcome"] == "written"]
            if written != [index]:
                fail(f"--eintrag {entry_id} reported converters {written} written")
            for other in (0, 1):
                expected = before[other] if other <= index else rewritten[other]
                if now[other] != expected:
                    fail(f"after --eintrag {entry_id} converter {other} is not "
                         f"{'its image before setzen' if other <= index else 'as setzen left it'}"
                         f", byte for byte (it holds {serial_of(now[other])!r})")
            restores = [e for e in load(o(f"protokoll-eintrag-{index}.json"))["entries"]
                        if e["action"] == "restore"]
            if len(restores) != index + 1 or (restores[-1]["restores"],
                                              restores[-1]["converterIndex"],
                                              restores[-1]["outcome"]) != (entry_id, index,
                                                                           "checked"):
                fail(f"the journal's restores after --eintrag {entry_id}: {restores}")
    finally:
        simulator.stop()
    print(f"linux twins e2e: {serials[0]} and {serials[1]} both made {twin} with the blank chip "
          f"ID; the restore by serial number refused naming both entries, each --eintrag put "
          f"back its own converter byte for byte")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
