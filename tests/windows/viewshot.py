#!/usr/bin/env python3
"""Pictures of the viewer test (tests/windows/viewer_run), as raw pixels
(ImageMagick writes them: RGB rows for a screenshot, RGBA rows for a PNG).

  viewshot.py equal SHOT.rgb SHOT_WIDTH X Y W H EXPECTED.rgba UNDER
      the area (X, Y, W, H) of the screenshot equals the expected picture
      (W x H, straight alpha) put over what the viewer shows under it
  viewshot.py box SHOT.rgb SHOT_WIDTH X Y W H UNDER
      prints the box around what is not UNDER in the area: "left top right bottom"
UNDER: "white", or "checker:CELL", the checkerboard of transparency (squares
of CELL pixels from the area's corner, 255 and 204 grey, the first light);
"checker:CELL:X" for an area X pixels right of the checkerboard's corner.
  viewshot.py bands SHOT.rgb SHOT_WIDTH X Y W H EXPECTED.rgba UNDER
      prints how many pixels of the area differ from the expected picture in
      each third (top, middle, bottom) of the rows the picture draws on
  viewshot.py same A.rgba B.rgba
      the two pictures are the same bytes
"""
import sys


def shade(under, x, y):
    if under == "white":
        return 255
    # checker:CELL[:X]: the area starts X pixels right of the checkerboard's corner.
    parts = under.split(":")
    cell, x = int(parts[1]), x + (int(parts[2]) if len(parts) > 2 else 0)
    return 255 if (x // cell + y // cell) % 2 == 0 else 204


def over(rgba, w, under):
    out = bytearray(len(rgba) // 4 * 3)
    o = 0
    for i in range(0, len(rgba), 4):
        a = rgba[i + 3]
        k = shade(under, i // 4 % w, i // 4 // w)
        for c in range(3):
            out[o + c] = (rgba[i + c] * a + k * (255 - a) + 127) // 255
        o += 3
    return bytes(out)


def area(shot, shot_width, x, y, w, h):
    rows = []
    stride = shot_width * 3
    for row in range(y, y + h):
        rows.append(shot[row * stride + x * 3:row * stride + (x + w) * 3])
    return b"".join(rows)


def main(argv):
    if argv[0] == "equal":
        shot = open(argv[1], "rb").read()
        shot_width, x, y, w, h = map(int, argv[2:7])
        got = area(shot, shot_width, x, y, w, h)
        want = over(open(argv[7], "rb").read(), w, argv[8])
        if len(want) != len(got):
            print(f"sizes differ: {len(got) // 3} and {len(want) // 3} pixels")
            return 1
        differ = [i // 3 for i in range(0, len(got), 3) if got[i:i + 3] != want[i:i + 3]]
        if differ:
            first = differ[0]
            print(f"{len(differ)} of {w * h} pixels differ, first at ({first % w}, {first // w}): "
                  f"{got[first * 3:first * 3 + 3].hex()} instead of {want[first * 3:first * 3 + 3].hex()}")
            return 1
        return 0
    if argv[0] == "box":
        shot = open(argv[1], "rb").read()
        shot_width, x, y, w, h = map(int, argv[2:7])
        pixels = area(shot, shot_width, x, y, w, h)
        xs, ys = [], []
        for i in range(0, len(pixels), 3):
            k = shade(argv[7], i // 3 % w, i // 3 // w)
            if pixels[i:i + 3] != bytes((k, k, k)):
                xs.append(i // 3 % w)
                ys.append(i // 3 // w)
        print(f"{min(xs)} {min(ys)} {max(xs) + 1} {max(ys) + 1}" if xs else "0 0 0 0")
        return 0
    if argv[0] == "bands":
        shot = open(argv[1], "rb").read()
        shot_width, x, y, w, h = map(int, argv[2:7])
        expected = open(argv[7], "rb").read()
        got = area(shot, shot_width, x, y, w, h)
        want = over(expected, w, argv[8])
        drawn = [i // 4 // w for i in range(3, len(expected), 4) if expected[i] != 0]
        if not drawn or len(want) != len(got):
            print("0 0 0")
            return 1
        top, bottom = min(drawn), max(drawn) + 1
        counts = [0, 0, 0]
        for i in range(0, len(got), 3):
            row = i // 3 // w
            if top <= row < bottom and got[i:i + 3] != want[i:i + 3]:
                counts[min((row - top) * 3 // (bottom - top), 2)] += 1
        print(*counts)
        return 0
    if argv[0] == "same":
        return 0 if open(argv[1], "rb").read() == open(argv[2], "rb").read() else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
