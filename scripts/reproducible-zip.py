#!/usr/bin/env python3
"""Zips one folder so that the same files always give the same bytes: entries in sorted order,
every time stamp the given one (seconds since 1970, UTC), fixed permissions, one compression
level. Usage: reproducible-zip.py <epoch> <parent folder> <folder name> <zip>"""
import os
import sys
import time
import zipfile


def main() -> None:
    epoch, parent, folder, target = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    # Zip times have two-second steps and start in 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    paths = []
    for directory, subfolders, files in os.walk(os.path.join(parent, folder)):
        subfolders.sort()
        for name in files:
            paths.append(os.path.relpath(os.path.join(directory, name), parent))
    with zipfile.ZipFile(target, "w") as archive:
        for relative in sorted(paths):
            entry = zipfile.ZipInfo(relative.replace(os.sep, "/"), date_time=stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0  # as written on Windows
            entry.external_attr = 0x20  # archive bit only
            with open(os.path.join(parent, relative), "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)


if __name__ == "__main__":
    main()
