#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets from valid frames of the three devices.

The files are committed; run this again only after changing an input format (FuzzInput.h and
the comments at the top of each target) or to add seeds:
    python3 tests/fuzz/make_corpus.py
"""
import pathlib

FAIL, EMPTY, END_SEGMENT, END_SCRIPT = 0xFF, 0xFE, 0xFD, 0xFC
MAX_CHUNK = 0xFC  # control bytes 0x00..0xFB carry 1..252 bytes


def stick(code, parameter):
    frame = bytearray(22)
    frame[0], frame[1] = code, parameter
    return bytes(frame)


def crc16_arc(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def hand_unit(frame_type, payload):
    wire = bytes([frame_type, len(payload)]) + bytes(payload)
    crc = crc16_arc(wire)
    return wire + bytes([crc & 0xFF, crc >> 8])


def config_tool(address, data, checksum=None):
    if checksum is None:
        checksum = (address + sum(data)) & 0xFF
    return bytes([0x02, len(data) + 1, address]) + bytes(data) + bytes([checksum, 0x03])


def chunk(data):
    """Read steps that deliver data, split into chunks the script can carry."""
    out = bytearray()
    for at in range(0, len(data), MAX_CHUNK):
        part = data[at:at + MAX_CHUNK]
        out += bytes([len(part) - 1]) + part
    return bytes(out)


def operation(op, options=0, key=0, length=0, segments=()):
    """One exchanges operation; segment 0 is on the line first, segment n comes with write n."""
    body = bytes([END_SEGMENT]).join(segments) if segments else b""
    return bytes([op, options, key, length]) + body + bytes([END_SCRIPT])


def mode(stick_mode):
    return stick_mode << 6


TRANSACT_STICK, TRANSACT_HAND_UNIT, TRANSACT_CONFIG_TOOL = 0, 1, 2
CONNECT_STICK, CONNECT_HAND_UNIT, CONNECT_CONFIG_TOOL = 3, 4, 5
DISCONNECT, OPEN_DIRECTLY = 6, 7
COM2 = 3 * 8  # added to a connect operation: search COM2, where nothing is

STICK, HAND_UNIT, CONFIG_TOOL = 0, 1, 2
LEFTOVERS = 3  # added to the receiver byte: the record starts full of leftovers

kpe_answer = config_tool(0x81, [])
kpe_probe = config_tool(0x01, [])

corpus = {
    "fuzz_kpe_decode": {
        "probe": kpe_probe,
        "answer": kpe_answer,
        "answer_with_data": config_tool(0x81, [0x7F, 0x01]),
        "wrong_checksum": config_tool(0x81, [], checksum=0x00),
        "largest": config_tool(0x81, [0x01] * 250),
        "count_zero": bytes([0x02, 0x00, 0x81, 0x03]),
    },
    "fuzz_receivers": {
        "stick_answer": bytes([STICK]) + chunk(stick(0x81, 2)),
        "stick_answer_split": bytes([STICK]) + chunk(stick(0x81, 2)[:10]) + bytes([EMPTY])
        + chunk(stick(0x81, 2)[10:]),
        "stick_read_fails": bytes([STICK]) + chunk(stick(0x81, 2)[:5]) + bytes([FAIL]),
        "hand_unit_answer": bytes([HAND_UNIT]) + chunk(hand_unit(0x02, [0x10, 0x20, 0x30])),
        "hand_unit_longest": bytes([HAND_UNIT + LEFTOVERS])
        + chunk(hand_unit(0x02, [0x55] * 255)),
        "hand_unit_two_frames": bytes([HAND_UNIT]) + chunk(hand_unit(0x01, [0x09])
                                                           + hand_unit(0x02, [])),
        "config_tool_answer": bytes([CONFIG_TOOL]) + chunk(kpe_answer),
        "config_tool_bad_sum_then_answer": bytes([CONFIG_TOOL + LEFTOVERS])
        + chunk(config_tool(0x81, [], checksum=0)) + bytes([EMPTY]) + chunk(kpe_answer),
        "config_tool_largest": bytes([CONFIG_TOOL]) + chunk(config_tool(0x81, [0x01] * 250)),
    },
    "fuzz_exchanges": {
        "stick_mode2_then_farewell":
            operation(CONNECT_STICK, mode(2), segments=[b"", chunk(stick(0x81, 2))])
            + operation(DISCONNECT),
        "stick_mode0_follow_up":
            operation(CONNECT_STICK, mode(0),
                      segments=[b"", chunk(stick(0x81, 0)), chunk(stick(0x81, 0))])
            + operation(TRANSACT_STICK, mode(0), 0x05, 0x00, [b"", chunk(stick(0x81, 7))]),
        "stick_wrong_mode":
            operation(CONNECT_STICK, mode(1), segments=[b"", chunk(stick(0x81, 2))]),
        "stick_abort_mid_answer":
            operation(CONNECT_STICK, mode(2) | (2 << 2),
                      segments=[b"", chunk(stick(0x81, 2)[:8]) + bytes([EMPTY])
                                + chunk(stick(0x81, 2)[8:])]),
        "hand_unit_then_exchange":
            operation(CONNECT_HAND_UNIT, segments=[b"", chunk(hand_unit(0x02, [0x01, 0x02]))])
            + operation(TRANSACT_HAND_UNIT, 0, 0x01, 0x00,
                        [b"", chunk(hand_unit(0x01, [0x09]) + hand_unit(0x02, []))])
            + operation(DISCONNECT),
        "hand_unit_writes_fail":
            operation(CONNECT_HAND_UNIT, 0x03, segments=[b"", chunk(hand_unit(0x02, []))]),
        "config_tool_then_exchange":
            operation(CONNECT_CONFIG_TOOL, segments=[b"", chunk(kpe_answer)])
            + operation(TRANSACT_CONFIG_TOOL, 0, 0x01, 0x00,
                        [b"", chunk(kpe_probe) + bytes([EMPTY])
                         + chunk(config_tool(0x81, [0x05]))])
            + operation(TRANSACT_CONFIG_TOOL, 0, 0xD1, 0x00),
        "opened_directly_stick_exchange":
            operation(OPEN_DIRECTLY)
            + operation(TRANSACT_STICK, mode(2), 0x01, 0x02,
                        [chunk(stick(0x55, 0)), chunk(stick(0x81, 2))]),
        "search_absent_port_after_open":
            operation(CONNECT_CONFIG_TOOL, segments=[b"", chunk(kpe_answer)])
            + operation(CONNECT_STICK + COM2, mode(2)),
    },
}


def main():
    root = pathlib.Path(__file__).resolve().parent / "corpus"
    for target, seeds in corpus.items():
        folder = root / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
