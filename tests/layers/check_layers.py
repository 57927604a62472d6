#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer above its own.

The folders are the layers: the two programs, the wiring that assembles them, what every
front-end shares (the device list's words), the workflows,
then the journal, the central database, the serial link and the converter library, and under them
the small helpers.
A folder may include from its own layer (sideways) and from any layer below.
"""
import os
import re
import sys

LAYERS = [
    ("programs", ["dialog", "cli"]),
    ("wiring", ["wiring"]),
    ("front-ends' shared words", ["frontend"]),
    ("workflows", ["app", "station"]),
    ("services", ["journal", "central", "link", "usb"]),
    ("helpers", ["trace", "posix", "win", "res"]),
]
RANK = {folder: len(LAYERS) - i for i, (_, folders) in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def sources(root, folder):
    for directory, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".rc")):
                yield os.path.join(directory, name)


def main(root):
    owners = {}
    for folder in RANK:
        for path in sources(root, folder):
            if path.endswith(".h"):
                owners.setdefault(os.path.basename(path), set()).add(folder)
    upward = []
    for folder, rank in RANK.items():
        for path in sources(root, folder):
            with open(path, encoding="utf-8") as source:
                for header in INCLUDE.findall(source.read()):
                    for owner in owners.get(os.path.basename(header), ()):
                        if RANK[owner] > rank:
                            upward.append(f"{os.path.relpath(path, root)} includes {owner}/{header}")
    for line in upward:
        print(line)
    print(f"{len(upward)} include(s) from a layer above")
    return 1 if upward else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.getcwd()))
