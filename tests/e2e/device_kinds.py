"""The device kinds as the program defines them, read from their one table in app/DeviceKinds.h.

Parsed from the header rather than written out here again or generated at build time: the
checkers run from the source tree in both builds and on any machine with Python, and a row the
parser cannot read stops the check instead of being passed over. The header says the row form.
"""
import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app",
                      "DeviceKinds.h")
BEGIN = "inline constexpr DeviceKind kDeviceKinds[] = {"
# {code, "reportName", &kNameHandshake, attempts, "required description"}, // comment
ROW = re.compile(r'^\s*\{(\d+),\s*"([A-Za-z]+)",\s*&k([A-Za-z]+)Handshake,\s*(\d+),\s*'
                 r'"([ -!#-\[\]-~]*)"\},\s*(//.*)?$')


def load(header=HEADER):
    """The rows in the table's order: dicts with code, name, handshake, attempts, description."""
    with open(header, encoding="utf-8") as file:
        lines = file.read().splitlines()
    try:
        start = lines.index(BEGIN)
    except ValueError:
        raise SystemExit(f"{header}: no line {BEGIN!r}")
    kinds = []
    for number, line in enumerate(lines[start + 1:], start + 2):
        text = line.strip()
        if text == "};":
            break
        if not text or text.startswith("//"):
            continue
        match = ROW.match(line)
        if not match:
            raise SystemExit(f"{header}:{number}: not a row of the device kinds: {line!r}")
        code, name, handshake, attempts, description, _ = match.groups()
        kinds.append({"code": int(code), "name": name, "handshake": handshake,
                      "attempts": int(attempts), "description": description})
    else:
        raise SystemExit(f"{header}: the device kinds' table does not end")
    if not kinds:
        raise SystemExit(f"{header}: the device kinds' table has no row")
    return kinds


def by_name(kinds=None):
    return {kind["name"]: kind for kind in (kinds or load())}


def attempt_order(kinds=None):
    """The report's kind names of an identification's attempts, in the order they are made."""
    return [kind["name"] for kind in (kinds or load()) for _ in range(kind["attempts"])]


def self_test():
    """The table reads, and a row out of form stops the reading instead of being passed over."""
    import tempfile

    kinds = load()
    names = [kind["name"] for kind in kinds]
    assert kinds and len(set(names)) == len(names), f"rows: {kinds}"
    assert all(kind["code"] != 0 and kind["attempts"] >= 1 for kind in kinds), f"rows: {kinds}"
    with open(HEADER, encoding="utf-8") as file:
        text = file.read()
    row = next(line for line in text.splitlines() if ROW.match(line))
    for broken in [row.replace("{", "{ ", 1), row.replace('"},', '" },'),
                   row.replace("&k", "k", 1)]:
        with tempfile.NamedTemporaryFile("w", suffix=".h", encoding="utf-8") as copy:
            copy.write(text.replace(row, broken))
            copy.flush()
            try:
                load(copy.name)
            except SystemExit:
                continue
            raise AssertionError(f"a row out of form was read: {broken!r}")
    print(f"device kinds: {', '.join(names)}; attempts: {', '.join(attempt_order(kinds))}")


if __name__ == "__main__":
    self_test()
