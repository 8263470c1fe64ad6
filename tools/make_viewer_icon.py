#!/usr/bin/env python3
"""Draws fenwix-viewer's application icon, an embroidery hoop with a row of
zigzag stitches across it, from one description of its shapes:

  fenwix-viewer.svg      the scalable icon
  fenwix-viewer-48.png   and -256.png, the same shapes rasterised here
                         (4 x 4 samples a pixel), so that no SVG renderer is
                         needed to build them

Usage: make_viewer_icon.py OUTPUT_FOLDER
"""
import math
import pathlib
import struct
import sys
import zlib

SIDE = 256  # the SVG's own units
# (centre x, centre y, radius, ring width, colour)
RINGS = [
    (128, 128, 108, 20, (170, 120, 70)),   # the outer hoop, wood
    (128, 128, 92, 8, (215, 175, 120)),    # the inner hoop, lighter
]
# Zigzag stitches: points joined in order, thread width, colour.
ZIGZAG = [(60 + 17 * i, 108 if i % 2 == 0 else 148) for i in range(9)]
THREAD = (12, (200, 30, 70))
CROSS = [((84, 176), (112, 200)), ((112, 176), (84, 200)), ((144, 176), (172, 200)), ((172, 176), (144, 200))]
CROSS_THREAD = (8, (30, 110, 190))


def svg():
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIDE}" height="{SIDE}" viewBox="0 0 {SIDE} {SIDE}">']
    for x, y, r, w, c in RINGS:
        parts.append(f'<circle cx="{x}" cy="{y}" r="{r}" fill="none" stroke="#{bytes(c).hex()}" stroke-width="{w}"/>')
    points = " ".join(f"{x},{y}" for x, y in ZIGZAG)
    parts.append(f'<polyline points="{points}" fill="none" stroke="#{bytes(THREAD[1]).hex()}" '
                 f'stroke-width="{THREAD[0]}" stroke-linecap="round" stroke-linejoin="round"/>')
    for (x0, y0), (x1, y1) in CROSS:
        parts.append(f'<line x1="{x0}" y1="{y0}" x2="{x1}" y2="{y1}" stroke="#{bytes(CROSS_THREAD[1]).hex()}" '
                     f'stroke-width="{CROSS_THREAD[0]}" stroke-linecap="round"/>')
    parts.append("</svg>\n")
    return "\n".join(parts)


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def colour_at(x, y):
    """The colour of the topmost shape at (x, y) in SVG units, or None."""
    colour = None
    for cx, cy, r, w, c in RINGS:
        if abs(math.hypot(x - cx, y - cy) - r) <= w / 2:
            colour = c
    for a, b in zip(ZIGZAG, ZIGZAG[1:]):
        if segment_distance(x, y, a, b) <= THREAD[0] / 2:
            colour = THREAD[1]
    for a, b in CROSS:
        if segment_distance(x, y, a, b) <= CROSS_THREAD[0] / 2:
            colour = CROSS_THREAD[1]
    return colour


def png(size):
    samples = 4
    rows = bytearray()
    for py in range(size):
        rows.append(0)
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) * SIDE / size, (py + (sy + 0.5) / samples) * SIDE / size)
                    if c is not None:
                        covered += 1
                        total = [t + v for t, v in zip(total, c)]
            alpha = round(255 * covered / samples ** 2)
            rgb = [round(t / covered) for t in total] if covered else [0, 0, 0]
            rows += bytes(rgb + [alpha])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "fenwix-viewer.svg").write_text(svg())
    for size in (48, 256):
        (out / f"fenwix-viewer-{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
