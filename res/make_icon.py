#!/usr/bin/env python3
"""Draws the program icon and writes pelvaro.ico with its six images: 48, 32 and 16 pixels in
256 colours, 48 in 24-bit colour, 32 and 16 in 32-bit colour with alpha.

The picture: a blue rounded tile with a white USB plug pointing down. Run it by hand when the
picture changes; the generated pelvaro.ico is committed so that builds need no Python.
Usage: make_icon.py [output path]
"""
import struct
import sys

BLUE = (0x1F, 0x5F, 0xAF)
DARK = (0x12, 0x3A, 0x6E)
WHITE = (0xFF, 0xFF, 0xFF)


def draw(size):
    """One picture as rows of (r, g, b, a), top row first."""
    s = size / 48.0
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = (x + 0.5) / s, (y + 0.5) / s  # position in the 48-unit design grid
            row.append(paint(cx, cy))
        pixels.append(row)
    return pixels


def inside_rounded(cx, cy, left, top, right, bottom, radius):
    if not (left <= cx < right and top <= cy < bottom):
        return False
    nx = min(max(cx, left + radius), right - radius)
    ny = min(max(cy, top + radius), bottom - radius)
    return (cx - nx) ** 2 + (cy - ny) ** 2 <= radius**2


def paint(cx, cy):
    if not inside_rounded(cx, cy, 1, 1, 47, 47, 8):
        return (0, 0, 0, 0)
    border = not inside_rounded(cx, cy, 3, 3, 45, 45, 6)
    # the plug: a body with two contact windows, a cable above it
    cable = 21 <= cx < 27 and 4 <= cy < 18
    body = 13 <= cx < 35 and 18 <= cy < 44
    window = (17 <= cx < 22 or 26 <= cx < 31) and 24 <= cy < 29
    if body and not window:
        return WHITE + (255,)
    if cable:
        return WHITE + (255,)
    return (DARK if border or window and body else BLUE) + (255,)


def and_mask(pixels):
    size = len(pixels)
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bits
    return bytes(out)


def header(size, bit_count, colours_used=0):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bit_count, 0, 0, 0, 0,
                       colours_used, 0)


def image_8bit(pixels):
    palette = []
    index = {}
    for row in pixels:
        for r, g, b, _ in row:
            if (r, g, b) not in index:
                index[(r, g, b)] = len(palette)
                palette.append((r, g, b))
    assert len(palette) <= 256
    palette += [(0, 0, 0)] * (256 - len(palette))
    size = len(pixels)
    stride = (size + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray(index[(r, g, b)] for r, g, b, _ in row)
        data += line + bytes(stride - len(line))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header(size, 8, 256) + table + bytes(data) + and_mask(pixels)


def image_24bit(pixels):
    size = len(pixels)
    stride = (size * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b, _ in row:
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    return header(size, 24) + bytes(data) + and_mask(pixels)


def image_32bit(pixels):
    data = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    return header(len(pixels), 32) + bytes(data) + and_mask(pixels)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "pelvaro.ico"
    images = [
        (48, 8, image_8bit(draw(48))),
        (32, 8, image_8bit(draw(32))),
        (16, 8, image_8bit(draw(16))),
        (48, 24, image_24bit(draw(48))),
        (32, 32, image_32bit(draw(32))),
        (16, 32, image_32bit(draw(16))),
    ]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    blobs = b""
    for size, bits, blob in images:
        colours = 0  # 0 stands for 256 and more
        entries += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(blob), offset)
        offset += len(blob)
        blobs += blob
    with open(output, "wb") as f:
        f.write(directory + entries + blobs)


if __name__ == "__main__":
    main()
