#!/usr/bin/env python3
"""Draws the 31 format icons ICO_001..ICO_031, each at 16 x 16 and 32 x 32 in
16 colours, and writes them three ways:

  ICO_nnn.ico        the Windows icon files that the DLL's resources embed
  icons.rc           the resource lines naming them
  formaticonart.h    the same pictures as C++ data, for the engine's drawing

Usage: make_icons.py OUTPUT_FOLDER

ICO_001 is a generic document, ICO_002 thread spools, ICO_003..ICO_031 a page
with a sewing-machine symbol and a label carrying the format's extension, in a
label colour of its own per format. The pictures are plain data, so a rebuild
gives the same bytes.
"""
import colorsys
import pathlib
import struct
import sys

# Icon number -> extension on its label, as the preview extension table uses them.
LABELS = {
    3: "PEC", 4: "PES", 5: "DAT", 6: "EXY", 7: "FXY", 8: "UXY", 9: "BRO", 10: "PHC",
    11: "XXX", 12: "STX", 13: "TAP", 14: "JEF", 15: "SEW", 16: "EXP", 17: "KSM",
    18: "PCS", 19: "PCM", 20: "DSB", 21: "DST", 22: "DSZ", 23: "10O", 24: "HUS",
    25: "T03", 26: "T01", 27: "T04", 28: "T05", 29: "SHV", 30: "VIP", 31: "EMD",
}

# Palette indices shared by every icon; 14 and 15 are the label's own.
BLACK, WHITE, SILVER, GREY, NAVY, BLUE, RED, GREEN, YELLOW, PURPLE, ORANGE, CYAN, BROWN, PALE, LABEL, LABEL_TEXT = range(16)
BASE_PALETTE = [
    (0, 0, 0), (255, 255, 255), (192, 192, 192), (128, 128, 128),
    (0, 0, 128), (64, 96, 200), (200, 0, 0), (0, 150, 0),
    (240, 200, 0), (128, 0, 160), (240, 120, 0), (0, 160, 200),
    (140, 80, 30), (224, 224, 224),
]
TRANSPARENT = None

# A 3 x 5 font for the labels: rows top to bottom, "#" set.
FONT = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "3": ["###", "..#", ".##", "..#", "###"], "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "###", "..#", "###"], "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "B": ["##.", "#.#", "##.", "#.#", "##."], "C": [".##", "#..", "#..", "#..", ".##"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."], "E": ["###", "#..", "##.", "#..", "###"],
    "F": ["###", "#..", "##.", "#..", "#.."], "H": ["#.#", "#.#", "###", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"], "J": ["..#", "..#", "..#", "#.#", ".#."],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"], "M": ["#.#", "###", "###", "#.#", "#.#"],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."], "P": ["##.", "#.#", "##.", "#..", "#.."],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"], "S": [".##", "#..", ".#.", "..#", "##."],
    "T": ["###", ".#.", ".#.", ".#.", ".#."], "U": ["#.#", "#.#", "#.#", "#.#", "###"],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."], "W": ["#.#", "#.#", "###", "###", "#.#"],
    "X": ["#.#", "#.#", ".#.", "#.#", "#.#"], "Y": ["#.#", "#.#", ".#.", ".#.", ".#."],
    "Z": ["###", "..#", ".#.", "#..", "###"],
}


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[TRANSPARENT] * size for _ in range(size)]

    def set(self, x, y, color):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = color

    def fill(self, left, top, right, bottom, color):
        """Inclusive rectangle."""
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.set(x, y, color)

    def box(self, left, top, right, bottom, fill, edge=BLACK):
        self.fill(left, top, right, bottom, edge)
        self.fill(left + 1, top + 1, right - 1, bottom - 1, fill)

    def text(self, x, y, word, color, scale=1):
        for glyph in word:
            for row, bits in enumerate(FONT[glyph]):
                for col, bit in enumerate(bits):
                    if bit == "#":
                        self.fill(x + col * scale, y + row * scale,
                                  x + col * scale + scale - 1, y + row * scale + scale - 1, color)
            x += 4 * scale


def page(c, left, top, right, bottom, fold):
    """A white sheet with a folded top-right corner."""
    c.box(left, top, right, bottom, WHITE)
    for i in range(fold):
        for x in range(right - fold + 1 + i, right + 1):
            c.set(x, top + i, TRANSPARENT)
        c.set(right - fold + i, top + i, BLACK)
    c.fill(right - fold, top + 1, right - fold, top + fold, BLACK)
    c.fill(right - fold, top + fold, right, top + fold, BLACK)
    for i in range(1, fold):
        c.fill(right - fold + 1, top + i, right - fold + i - 1, top + i, PALE)


def generic_document(size):
    c = Canvas(size)
    if size == 32:
        page(c, 5, 1, 26, 30, 7)
        for y in range(11, 27, 3):
            c.fill(9, y, 22 if y % 2 else 19, y, GREY)
    else:
        page(c, 2, 0, 13, 15, 4)
        for y in range(6, 14, 2):
            c.fill(4, y, 11 if y % 4 else 9, y, GREY)
    return c


def spool(c, x, top, width, height, thread):
    """One spool: wooden flanges at top and bottom, thread wound between."""
    c.box(x, top, x + width - 1, top + 1, BROWN)
    c.box(x, top + height - 2, x + width - 1, top + height - 1, BROWN)
    c.box(x + 1, top + 2, x + width - 2, top + height - 3, thread)
    for y in range(top + 3, top + height - 3, 2):
        c.set(x + 2, y, WHITE)


def thread_spools(size):
    c = Canvas(size)
    if size == 32:
        spool(c, 1, 4, 9, 24, RED)
        spool(c, 11, 2, 9, 26, GREEN)
        spool(c, 21, 6, 9, 22, BLUE)
        c.fill(0, 29, 31, 29, GREY)
    else:
        spool(c, 0, 2, 5, 13, RED)
        spool(c, 5, 1, 5, 14, GREEN)
        spool(c, 10, 3, 5, 12, BLUE)
    return c


def sewing_machine(c, size):
    """A side view: base plate, pillar, arm and the needle under the head."""
    if size == 32:
        c.box(6, 13, 25, 15, NAVY)            # base plate
        c.box(20, 5, 23, 13, BLUE)            # pillar
        c.box(7, 4, 23, 7, BLUE)              # arm
        c.box(7, 4, 10, 10, BLUE)             # head
        c.fill(9, 11, 9, 12, BLACK)           # needle
        c.fill(21, 2, 22, 3, RED)             # spool pin with thread
    else:
        c.fill(3, 6, 12, 6, NAVY)
        c.fill(10, 2, 11, 6, BLUE)
        c.fill(4, 2, 11, 3, BLUE)
        c.fill(4, 2, 5, 4, BLUE)
        c.set(5, 5, BLACK)


def format_icon(size, label):
    c = Canvas(size)
    if size == 32:
        page(c, 4, 0, 27, 31, 6)
        sewing_machine(c, size)
        c.box(1, 17, 30, 29, LABEL)
        width = len(label) * 8 - 2
        c.text((32 - width) // 2, 18, label, LABEL_TEXT, scale=2)
    else:
        page(c, 2, 0, 13, 15, 3)
        sewing_machine(c, size)
        c.box(0, 8, 15, 14, LABEL)
        c.text(2, 9, label, LABEL_TEXT)
    return c


def label_colors(number):
    """A label colour of its own per format, and black or white text on it."""
    index = number - 3
    hue = (index * 0.381966) % 1.0            # golden-ratio steps spread the hues
    value = (0.95, 0.75, 0.55)[index % 3]
    r, g, b = (round(255 * v) for v in colorsys.hsv_to_rgb(hue, 0.85, value))
    luminance = 0.299 * r + 0.587 * g + 0.114 * b
    return (r, g, b), ((0, 0, 0) if luminance > 140 else (255, 255, 255))


def icon_palette(number):
    palette = list(BASE_PALETTE)
    if number in LABELS:
        label, text = label_colors(number)
        palette += [label, text]
    else:
        palette += [(255, 255, 255), (0, 0, 0)]
    return palette


def picture(number, size):
    if number == 1:
        return generic_document(size)
    if number == 2:
        return thread_spools(size)
    return format_icon(size, LABELS[number])


def bmp_image(canvas, palette):
    """One icon image: BITMAPINFOHEADER, 16 colours, 4-bit colour bits and the
    1-bit transparency mask, rows bottom-up and padded to four bytes."""
    size = canvas.size
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(canvas.pixels):
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, color in enumerate(row):
            index = BLACK if color is TRANSPARENT else color
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if color is TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    colors = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
    return header + colors + bytes(xor) + bytes(mask)


def ico_file(images):
    """images: [(size, bytes)]"""
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def cpp_picture(canvas, palette):
    colors = ", ".join("0x%06X" % (r | g << 8 | b << 16) for r, g, b in palette)
    rows = "\n".join('        "%s"' % "".join("." if p is TRANSPARENT else "%x" % p for p in row)
                     for row in canvas.pixels)
    return "    {%d, {{%s}},\n%s}" % (canvas.size, colors, rows)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1]).resolve()
    out.mkdir(parents=True, exist_ok=True)

    labels = [label_colors(n)[0] for n in LABELS]
    assert len(set(labels)) == len(labels), "every format needs its own label colour"

    rc_lines = ["// Generated by tools/make_icons.py; do not edit."]
    cpp_entries = []
    for number in range(1, 32):
        palette = icon_palette(number)
        small, large = picture(number, 16), picture(number, 32)
        name = "ICO_%03d" % number
        (out / (name + ".ico")).write_bytes(
            ico_file([(16, bmp_image(small, palette)), (32, bmp_image(large, palette))]))
        rc_lines.append('%s ICON "%s"' % (name, (out / (name + ".ico")).as_posix()))
        cpp_entries.append("  {  // %s\n%s,\n%s}" % (name, cpp_picture(small, palette), cpp_picture(large, palette)))

    (out / "icons.rc").write_text("\n".join(rc_lines) + "\n")
    header = """// Generated by tools/make_icons.py; do not edit.
// The format icons ICO_001..ICO_031 as pixels: one hexadecimal palette index
// per pixel, rows top to bottom, "." transparent; palettes are 0x00BBGGRR.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fenwix::generated {

struct IconPicture {
  int size;
  std::array<std::uint32_t, 16> palette;
  std::string_view pixels;
};

struct IconArt {
  IconPicture small;
  IconPicture large;
};

inline constexpr std::array<IconArt, 31> kFormatIconArt{{
%s
}};

}  // namespace fenwix::generated
""" % ",\n".join(cpp_entries)
    (out / "formaticonart.h").write_text(header)


if __name__ == "__main__":
    main()
