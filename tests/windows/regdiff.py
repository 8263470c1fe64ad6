#!/usr/bin/env python3
"""Compares two registry exports of `wine regedit /E` key for key and value
for value, and says what differs.

Usage: regdiff.py BEFORE.reg AFTER.reg [--skip REGEX]...
Prints one line per key added, removed or changed (with the values that
differ) and exits 1 when anything differs outside the skipped keys. A key is
skipped when a --skip pattern matches its full name from the start (case
insensitive, as registry names are).
"""
import argparse
import re
import sys


def read_export(path):
    """Returns {key name (lower case): (key name, {value name: data})}."""
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8")
    keys = {}
    values = None
    pending = ""
    for line in text.splitlines():
        # Long values continue on the next line after a trailing backslash.
        if pending:
            line = pending + line.strip()
            pending = ""
        if line.endswith("\\") and not line.startswith("["):
            pending = line[:-1]
            continue
        if line.startswith("[") and line.endswith("]"):
            name = line[1:-1]
            values = {}
            keys[name.lower()] = (name, values)
        elif values is not None and "=" in line:
            # '@' or a quoted name; quotes inside names are escaped.
            match = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if match:
                values[match.group(1).lower()] = match.group(2)
    return keys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--skip", action="append", default=[])
    args = parser.parse_args()
    skips = [re.compile(pattern, re.IGNORECASE) for pattern in args.skip]
    before = read_export(args.before)
    after = read_export(args.after)
    skipped = lambda key: any(pattern.match(key) for pattern in skips)

    differences = 0
    for key in sorted(before.keys() | after.keys()):
        name = (after.get(key) or before.get(key))[0]
        if skipped(name):
            continue
        if key not in after:
            print(f"removed key [{name}]")
        elif key not in before:
            print(f"added key [{name}]")
        else:
            old, new = before[key][1], after[key][1]
            changed = [v for v in sorted(old.keys() | new.keys()) if old.get(v) != new.get(v)]
            if not changed:
                continue
            for value in changed:
                print(f"changed [{name}] {value}: {old.get(value, '(none)')} -> {new.get(value, '(none)')}")
        differences += 1
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
