#!/usr/bin/env python3
"""The comparison for the corpus benchmark: a small Python reader that only
reads each design file named on the command line (its bytes, then one pass
over them as three-byte stitch records) and draws nothing. Prints the number
of files and records read."""
import sys

RECORD = 3


def main(paths):
    records = 0
    checksum = 0
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        for offset in range(0, len(data) - RECORD + 1, RECORD):
            checksum ^= data[offset]
            records += 1
    print(f"{len(paths)} files, {records} records ({checksum})")


if __name__ == "__main__":
    main(sys.argv[1:])
