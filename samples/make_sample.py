#!/usr/bin/env python3
"""Writes the project's own sample designs:

- flower.dst: a flower of three thread colours, in the three-byte
  balanced-ternary record format;
- heart.exp with heart.txt: a heart in two colours, as two-byte moves, its
  thread colours in the text colour file beside it;
- star.jef: a star in three colours, two-byte moves after a header that
  names its threads by palette code.
"""
import math
import pathlib
import struct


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


def pairs_along(points, jump_code, limit=120):
    """Two-byte moves (dx, dy; Y up) through the points, each within +-limit;
    the first point is reached by a jump (0x80 jump_code before each piece)."""
    out = bytearray()
    px, py = 0, 0
    for n, (x, y) in enumerate(points):
        dx, dy = round(x) - px, round(y) - py
        while dx or dy:
            sx = max(-limit, min(limit, dx))
            sy = max(-limit, min(limit, dy))
            if n == 0:
                out += bytes([0x80, jump_code])
            out += struct.pack("<bb", sx, sy)
            dx -= sx; dy -= sy
        px, py = round(x), round(y)
    return out, (px, py)


def satin(outline, width):
    """Zigzag across a closed outline: alternately inside and outside it."""
    pts = []
    for i, (x, y) in enumerate(outline):
        nx, ny = outline[(i + 1) % len(outline)]
        tx, ty = nx - x, ny - y
        length = math.hypot(tx, ty) or 1
        ox, oy = -ty / length * width / 2, tx / length * width / 2
        side = 1 if i % 2 else -1
        pts.append((x + side * ox, y + side * oy))
    return pts


def heart_points(scale, steps):
    pts = []
    for i in range(steps):
        t = i / steps * 2 * math.pi
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((x * scale, y * scale))
    return pts


def star_points(outer, inner, steps_per_edge):
    corners = []
    for k in range(10):
        a = math.pi / 2 + k * math.pi / 5
        r = outer if k % 2 == 0 else inner
        corners.append((r * math.cos(a), r * math.sin(a)))
    pts = []
    for k in range(10):
        (x0, y0), (x1, y1) = corners[k], corners[(k + 1) % 10]
        for i in range(steps_per_edge):
            f = i / steps_per_edge
            pts.append((x0 + (x1 - x0) * f, y0 + (y1 - y0) * f))
    return pts


def disc(radius, turns, steps):
    return [(radius * (i / steps) * math.cos(i / steps * turns * 2 * math.pi),
             radius * (i / steps) * math.sin(i / steps * turns * 2 * math.pi)) for i in range(steps + 1)]


def write_pairs(blocks, color_change, jump, end):
    """Blocks of absolute points as two-byte moves, a colour change between
    blocks, a jump to each block's first point. `color_change` is the escape
    and what follows it."""
    body = bytearray()
    pos = (0, 0)
    for n, pts in enumerate(blocks):
        if n:
            body += color_change
        shifted = [(x - pos[0], y - pos[1]) for x, y in pts]
        moves, last = pairs_along(shifted, jump)
        body += moves
        pos = (pos[0] + last[0], pos[1] + last[1])
    return body + end


def heart():
    here = pathlib.Path(__file__).parent
    outline = heart_points(25, 640)
    inner = heart_points(14, 420)
    blocks = [satin(outline + outline[:1], 45), satin(inner + inner[:1], 30) + disc(60, 6, 180)]
    # Escape 01 gives the next move the colour change, so a still move of its
    # own carries it (a jump after it would make it a change to needle 1);
    # escape 02: jump. The file is nothing but moves.
    change = bytes([0x80, 0x01, 0, 0])
    (here / "heart.exp").write_bytes(bytes(write_pairs(blocks, change, 0x02, b"")))
    (here / "heart.txt").write_bytes(b"Needle 1,Rose,205,38,84\r\nNeedle 2,Blush,250,160,180\r\n")


def star():
    here = pathlib.Path(__file__).parent
    outer = star_points(420, 170, 40)
    middle = star_points(280, 115, 28)
    blocks = [satin(outer + outer[:1], 50), satin(middle + middle[:1], 40), disc(90, 9, 260)]
    body = write_pairs(blocks, bytes([0x80, 0x01]), 0x02, bytes([0x80, 0x10]))
    codes = [37, 10, 60]  # palette codes: gold, red, blue
    offset = 116 + 8 * len(codes)
    header = bytearray(offset)
    header[0:4] = struct.pack("<i", offset)
    header[24:28] = struct.pack("<i", len(codes))
    for i, code in enumerate(codes):
        header[116 + 4 * i:120 + 4 * i] = struct.pack("<i", code)
    (here / "star.jef").write_bytes(bytes(header) + bytes(body))


if __name__ == "__main__":
    main()
    heart()
    star()
