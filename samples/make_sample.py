#!/usr/bin/env python3
"""Writes samples/flower.dst: the project's own sample design, a flower of
three thread colours, in the three-byte balanced-ternary record format."""
import math
import pathlib


def ternary(v):
    digits = []
    for _ in range(5):
        r = v % 3
        d = -1 if r == 2 else r
        digits.append(d)
        v = (v - d) // 3
    return digits


def record(dx, dy, command=0x03):
    x, y = ternary(dx), ternary(dy)
    b = [0, 0, command]

    def put(i, digit, plus, minus):
        if digit > 0:
            b[i] |= 1 << plus
        if digit < 0:
            b[i] |= 1 << minus

    put(0, x[0], 0, 1); put(1, x[1], 0, 1); put(0, x[2], 2, 3); put(1, x[3], 2, 3); put(2, x[4], 2, 3)
    put(0, y[0], 7, 6); put(1, y[1], 7, 6); put(0, y[2], 5, 4); put(1, y[3], 5, 4); put(2, y[4], 5, 4)
    return bytes(b)


def moves_along(points, command=0x03):
    out = bytearray()
    px, py = points[0]
    for x, y in points[1:]:
        dx, dy = round(x) - px, round(y) - py
        while dx or dy:  # keep every record within +-121
            sx = max(-121, min(121, dx))
            sy = max(-121, min(121, dy))
            out += record(sx, sy, command)
            dx -= sx; dy -= sy
        px, py = round(x), round(y)
    return out, (px, py)


def main():
    body = bytearray()
    pos = (0, 0)
    blocks = []
    # Petals: six loops around the centre, satin-like zigzag.
    petals = []
    for k in range(6):
        a = k * math.pi / 3
        pts = []
        for i in range(0, 61):
            t = i / 60 * 2 * math.pi
            r = 180 * (0.5 - 0.5 * math.cos(t))
            w = 55 * math.sin(t / 2)
            side = 1 if i % 2 else -1
            lx = r
            ly = w * side * 0.8
            pts.append((lx * math.cos(a) - ly * math.sin(a), lx * math.sin(a) + ly * math.cos(a)))
        petals += pts
    blocks.append(petals)
    # Centre: a filled disc.
    centre = []
    for i in range(0, 90):
        t = i * 0.7
        r = 45 * ((i % 2) * 0.9 + 0.1)
        centre.append((r * math.cos(t), r * math.sin(t)))
    blocks.append(centre)
    # Stem and leaves below.
    stem = [(0, -200 - 3 * i) for i in range(0, 60)]
    stem = [(6 * (i % 2), -180 - 4 * i) for i in range(0, 70)]
    leaf = [(6 + 90 * math.sin(i / 40 * math.pi) * (1 if i % 2 else 0.3), -300 - 2 * i) for i in range(41)]
    blocks.append(stem + leaf)

    for n, pts in enumerate(blocks):
        if n:
            body += record(0, 0, 0xC3)  # colour change
        jump, pos = moves_along([pos, pts[0]], 0x83)
        body += jump
        stitches, pos = moves_along([pos] + pts[1:])
        body += stitches
    body += record(0, 0, 0xF3)

    header = bytearray(b" " * 512)
    label = b"LA:FLOWER          \r"
    header[: len(label)] = label
    header[len(label)] = 0x1A
    out = pathlib.Path(__file__).with_name("flower.dst")
    out.write_bytes(bytes(header) + bytes(body))


if __name__ == "__main__":
    main()
