#!/usr/bin/env python3
"""Fixtures of the Windows end-to-end test (tests/windows/run).

  fixtures.py raw PNG OUT       writes the PNG's pixels as the test program
                                reads them: width and height (32-bit little
                                endian), then blue, green, red rows top to
                                bottom without padding
  fixtures.py rgba PNG OUT      the same with alpha: width and height, then
                                blue, green, red, alpha rows (alpha 255 for a
                                PNG without alpha)
  fixtures.py designs FOLDER    writes the small design files of the test
  fixtures.py bands OUT         three colour blocks, each a band of its own,
                                top to bottom
  fixtures.py heavy OUT COUNT   COUNT stitches sewn over and over one square
                                of 10 cm: slow to draw at any zoom
"""
import pathlib
import struct
import sys
import zlib

# The Tajima record encoder of the project's sample design.
sys.dont_write_bytecode = True  # leave no cache in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "samples"))
from make_sample import record  # noqa: E402


def png_pixels(data):
    """Width, height and RGB rows of an 8-bit RGB or RGBA PNG (no interlace)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and color in (2, 6) and interlace == 0, "unexpected PNG layout"
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            upleft = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else upleft)
                row[i] = (row[i] + predictor) & 0xFF
        rows.append(bytes(row))
        previous = row
    return width, height, channels, rows


def write_raw(png, out, alpha=False):
    width, height, channels, rows = png_pixels(pathlib.Path(png).read_bytes())
    body = bytearray(struct.pack("<II", width, height))
    for row in rows:
        for x in range(width):
            pixel = row[x * channels:x * channels + channels]
            body += bytes((pixel[2], pixel[1], pixel[0]))
            if alpha:
                body.append(pixel[3] if channels == 4 else 255)
    pathlib.Path(out).write_bytes(bytes(body))


def dst(moves):
    header = b"LA:fixture".ljust(512, b" ")
    return header + b"".join(record(dx, dy) for dx, dy in moves) + record(0, 0, 0xF3)


def walk(to_x, to_y, step=100):
    """Stitches from the origin straight to (to_x, to_y)."""
    moves, x, y = [], 0, 0
    while (x, y) != (to_x, to_y):
        dx = max(-step, min(step, to_x - x))
        dy = max(-step, min(step, to_y - y))
        moves.append((dx, dy))
        x, y = x + dx, y + dy
    return moves


def jump(to_x, to_y):
    """Jumps (no thread) by (to_x, to_y)."""
    return b"".join(record(dx, dy, 0x83) for dx, dy in walk(to_x, to_y, 120))


def write_bands(out):
    body = b""
    for band in range(3):
        if band:
            body += record(0, 0, 0xC3) + jump(-1200, 300)
        body += b"".join(record(60, 100) + record(60, -100) for _ in range(10))
    pathlib.Path(out).write_bytes(b"LA:bands".ljust(512, b" ") + body + record(0, 0, 0xF3))


def write_heavy(out, count):
    records = []
    for k in range(count):
        if k and k % 100000 == 0:
            records.append(record(0, 0, 0xC3))
        dx = 100 if (k // 10) % 2 == 0 else -100
        dy = 5 if (k // 200) % 2 == 0 else -5
        records.append(record(dx, dy))
    pathlib.Path(out).write_bytes(b"LA:heavy".ljust(512, b" ") + b"".join(records) + record(0, 0, 0xF3))


def write_designs(folder):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    # 1234 x 567 tenths of a millimetre: 4.86 x 2.23 inches.
    (folder / "size.dst").write_bytes(dst(walk(1234, 567)))
    # A Tajima file cut short inside its header: nothing to draw.
    (folder / "broken.dst").write_bytes(b"LA:broken  ")
    # Read well, but every stitch follows a jump: nothing is sewn.
    jumps = b"".join(record(40, 0, 0x83) + record(40, 0) for _ in range(10))
    (folder / "jumps.dst").write_bytes(b"LA:jumps".ljust(512, b" ") + jumps + record(0, 0, 0xF3))
    # 300 colour blocks of two stitches: more than the preview pane has
    # swatches for.
    blocks = b"".join(record(20, 0) + record(0, 20) + record(0, 0, 0xC3) for _ in range(300))
    (folder / "blocks.dst").write_bytes(b"LA:blocks".ljust(512, b" ") + blocks + record(0, 0, 0xF3))
    # A format the previewer knows but cannot show.
    (folder / "design.blk").write_bytes(bytes(range(64)))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] in ("raw", "rgba"):
        write_raw(sys.argv[2], sys.argv[3], alpha=sys.argv[1] == "rgba")
    elif len(sys.argv) == 3 and sys.argv[1] == "designs":
        write_designs(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "bands":
        write_bands(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "heavy":
        write_heavy(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)
