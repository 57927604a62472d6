#!/usr/bin/env python3
"""Checks the Debian package as scripts/release.sh leaves it in dist/: its control fields and
dependencies, its files with their owners, modes and times, the checksums, the stripped program
without build paths, the udev rule, the manual pages, and that lintian reports no error.
Usage: check-deb-package.py <deb> <version> [<source tree>]. Ends with 77 (skipped) when there is
no package, or when it was built from another commit than the source tree's HEAD (its times are
its commit's): the test command makes it with `scripts/release.sh --deb-only` after the other
native tests and then runs this test again."""
import gzip
import hashlib
import io
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile

SKIPPED = 77
PROGRAM = "usr/bin/pelvaro-cli"
RULE = "usr/lib/udev/rules.d/70-pelvaro-ft232r.rules"
GERMAN_PAGE = "usr/share/man/de/man1/pelvaro-cli.1.gz"
ENGLISH_PAGE = "usr/share/man/man1/pelvaro-cli.1.gz"
DOC = "usr/share/doc/pelvaro-cli/"
FILES = {
    PROGRAM: 0o755,
    RULE: 0o644,
    GERMAN_PAGE: 0o644,
    ENGLISH_PAGE: 0o644,
    DOC + "copyright": 0o644,
    DOC + "changelog.gz": 0o644,
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def ar_members(data):
    """The members of an ar archive (a .deb's outer layer), in order, as (name, bytes, mtime)."""
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    members, at = [], 8
    while at < len(data):
        header = data[at:at + 60]
        name = header[:16].decode().strip().rstrip("/")
        mtime, size = int(header[16:28]), int(header[48:58])
        members.append((name, data[at + 60:at + 60 + size], mtime))
        at += 60 + size + (size & 1)
    return members


def main():
    deb, version = pathlib.Path(sys.argv[1]), sys.argv[2]
    if not deb.is_file():
        print(f"no package {deb}: make it with scripts/release.sh --deb-only")
        return SKIPPED

    members = ar_members(deb.read_bytes())
    if len(sys.argv) > 3:
        head = subprocess.run(["git", "-C", sys.argv[3], "log", "-1", "--format=%ct", "HEAD"],
                              capture_output=True, text=True)
        if head.returncode == 0 and members and int(head.stdout) != members[0][2]:
            print(f"{deb} was built from another commit than HEAD: run scripts/release.sh --deb-only")
            return SKIPPED
    check([m[0] for m in members] == ["debian-binary", "control.tar.xz", "data.tar.xz"],
          f"members {[m[0] for m in members]}")
    stamps = {m[2] for m in members}
    check(len(stamps) == 1, f"the members' times differ: {stamps}")
    parts = {name: content for name, content, _ in members}
    check(parts.get("debian-binary") == b"2.0\n", "debian-binary is not 2.0")

    control_tar = tarfile.open(fileobj=io.BytesIO(parts["control.tar.xz"]), mode="r:xz")
    data_tar = tarfile.open(fileobj=io.BytesIO(parts["data.tar.xz"]), mode="r:xz")
    entries = data_tar.getmembers() + control_tar.getmembers()
    for entry in entries:
        check(entry.uid == 0 and entry.gid == 0 and entry.uname == "root" and entry.gname == "root",
              f"{entry.name} is not owned by root:root")
        check(entry.mtime in stamps, f"{entry.name} has another time than the package")
    names = [entry.name for entry in data_tar.getmembers()]
    check(names == sorted(names, key=lambda n: n.encode()) or names == sorted(names),
          "the data entries are not in a fixed order")

    files = {entry.name.removeprefix("./"): entry for entry in data_tar.getmembers() if entry.isfile()}
    check(set(files) == set(FILES), f"files {sorted(files)}, expected {sorted(FILES)}")
    for name, mode in FILES.items():
        if name in files:
            check(files[name].mode == mode, f"{name} has mode {oct(files[name].mode)}")
    for entry in data_tar.getmembers():
        if entry.isdir():
            check(entry.mode == 0o755, f"folder {entry.name} has mode {oct(entry.mode)}")
    content = {name: data_tar.extractfile(entry).read() for name, entry in files.items()}

    control_text = control_tar.extractfile("./control").read().decode()
    fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", control_text, re.MULTILINE))
    check(fields.get("Package") == "pelvaro-cli", f"Package {fields.get('Package')}")
    check(fields.get("Version") == version, f"Version {fields.get('Version')}, expected {version}")
    check(fields.get("Architecture") == "amd64", f"Architecture {fields.get('Architecture')}")
    for field in ("Maintainer", "Section", "Priority", "Description", "Installed-Size"):
        check(fields.get(field), f"no {field}")
    depends = [d.strip().split()[0] for d in fields.get("Depends", "").split(",") if d.strip()]
    for library in ("libftdi1-2", "libusb-1.0-0", "libc6"):
        check(library in depends, f"Depends does not name {library}: {fields.get('Depends')}")

    sums = control_tar.extractfile("./md5sums").read().decode().splitlines()
    listed = dict(reversed(line.split(None, 1)) for line in sums)
    check(set(listed) == set(files), f"md5sums lists {sorted(listed)}")
    for name, digest in listed.items():
        if name in content:
            check(hashlib.md5(content[name]).hexdigest() == digest, f"md5sum of {name} differs")

    program = content.get(PROGRAM, b"")
    check(program.startswith(b"\x7fELF\x02"), "the program is no 64-bit ELF image")
    check(b".symtab" not in program and b".debug_" not in program, "the program is not stripped")
    check(re.search(rb"/tmp/tmp\.|/build-linux/|/work/", program) is None,
          "a build path reached the program")

    rule = content.get(RULE, b"").decode()
    for needle in ('SUBSYSTEM=="usb"', 'ATTRS{idVendor}=="0403"', 'ATTRS{idProduct}=="6001"',
                   'GROUP="plugdev"', 'TAG+="uaccess"'):
        check(needle in rule, f"the udev rule lacks {needle}")

    for page, words in ((GERMAN_PAGE, ("RÜCKGABEWERT", "plugdev", "dialout")),
                        (ENGLISH_PAGE, ("EXIT STATUS", "plugdev", "dialout"))):
        if page not in content:
            continue
        header = content[page][:10]
        check(header[4:8] == b"\0\0\0\0", f"{page} holds a time in its gzip header")
        text = gzip.decompress(content[page]).decode()
        check("@VERSION@" not in text and "@DATE@" not in text, f"{page} has a placeholder left")
        check(f'"Pelvaro {version}"' in text, f"{page} does not name version {version}")
        for word in words + ("liste", "setzen", "wiederherstellen", "protokoll", "station",
                             r"\-\-wait", r"\-\-probe", r"\-\-json", r"\-\-trace",
                             "XDG_STATE_HOME", "/run/lock/pelvaro.lock", "PELVARO_LOCK_FILE",
                             "udev"):
            check(word in text, f"{page} does not mention {word}")
        for code in "012345":
            check(f".B {code}\n" in text, f"{page} does not explain exit code {code}")

    if shutil.which("lintian") is None:
        failures.append("lintian is missing: scripts/release.sh --deb-only installs it")
    else:
        lint = subprocess.run(["lintian", "--tag-display-limit", "0", str(deb)],
                              capture_output=True, text=True)
        errors = [line for line in lint.stdout.splitlines() if line.startswith("E: ")]
        check(not errors, "lintian reports errors:\n" + "\n".join(errors))
        if lint.stdout.strip():
            print(lint.stdout.strip())

    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print(f"{deb.name}: {len(files)} files, Depends: {fields.get('Depends')}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
