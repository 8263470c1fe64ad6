#!/usr/bin/env python3
"""Checks what the preview handler's window showed (tests/windows/pane_test.cpp,
phase "pane") against fenwix-preview.

Usage: panecheck.py pane CLI PANE_FOLDER DESIGNS_FOLDER [SCREENSHOT.png]
       panecheck.py props CLI DESIGN OUT   the figures the property handler
                                           must give, as NAME=value lines
For each capture NAME.bgr with its list NAME.txt: the picture's pixels equal
`fenwix-preview --view WxH` of the design at the picture's size, laid over the
pane's background; the four lines say the name, the size in millimetres and
inches, the stitches and the thread changes and colours (or the two failure
texts and the reason); there is one swatch per colour block of
`fenwix-preview --json`, in sewing order, in the block's colour, with its
stitch count. Prints one PASS or FAIL line per check; writes the first
capture as a PNG when asked.
"""
import json
import pathlib
import struct
import subprocess
import sys
import tempfile
import zlib
from decimal import Decimal, ROUND_HALF_EVEN

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from fixtures import png_pixels  # noqa: E402

CAPTURES = [  # capture, design
    ("first", "flower.dst"),
    ("resized", "flower.dst"),
    ("another", "star.jef"),
    ("tinted", "heart.exp"),  # with heart.txt beside it
    ("single", "size.dst"),  # one colour, no thread change
    ("broken", "broken.dst"),
]


def report(name, ok, why=""):
    print(f"PASS {name}" if ok else f"FAIL {name}: {why}", flush=True)


def read_list(path):
    facts = {"line": [], "swatch": []}
    for line in path.read_text(encoding="utf-8").splitlines():
        kind, _, rest = line.partition(" ")
        if kind in ("size", "background"):
            facts[kind] = [int(v) for v in rest.split()]
        elif kind in ("picture", "line", "swatch"):
            parts = rest.split(" ", 4)
            entry = ([int(v) for v in parts[:4]], parts[4] if len(parts) > 4 else "")
            if kind == "picture":
                facts["picture"] = entry
            else:
                facts[kind].append(entry)
    return facts


def fixed(value, places):
    step = Decimal(1).scaleb(-places)
    return str(Decimal(value).quantize(step, rounding=ROUND_HALF_EVEN))


def size_text(width, height):
    mm = lambda v: fixed(Decimal(v) / 10, 1)
    inch = lambda v: fixed(Decimal(v) / 254, 2)
    return f"{mm(width)} x {mm(height)} mm ({inch(width)} x {inch(height)} inches)"


def counted(n, one, many):
    return f"{n} {one if n == 1 else many}"


def write_png(path, width, height, bgr):
    rows = b"".join(b"\0" + bytes(px for i in range(width) for px in bgr[(y * width + i) * 3:(y * width + i) * 3 + 3][::-1])
                    for y in range(height))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def check_picture(name, cli, design, facts, bgr, width):
    (x0, y0, x1, y1), _ = facts["picture"]
    w, h = x1 - x0, y1 - y0
    background = facts["background"]
    with tempfile.TemporaryDirectory() as scratch:
        out = pathlib.Path(scratch) / "view.png"
        subprocess.run([cli, "--view", f"{w}x{h}", str(design), "-o", str(out)], check=True,
                       stdout=subprocess.DEVNULL)
        vw, vh, channels, rows = png_pixels(out.read_bytes())
    if (vw, vh) != (w, h) or channels != 4:
        return report(f"{name}: picture size", False, f"fenwix-preview gave {vw}x{vh}, the pane {w}x{h}")
    wrong, sewn, first = 0, 0, None
    for y in range(h):
        row = rows[y]
        for x in range(w):
            r, g, b, a = row[x * 4:x * 4 + 4]
            at = ((y0 + y) * width + x0 + x) * 3
            got = (bgr[at + 2], bgr[at + 1], bgr[at])
            if a:
                sewn += 1
            want = [(c * a + k * (255 - a) + 127) // 255 for c, k in zip((r, g, b), background)]
            if got != tuple(want):
                wrong += 1
                first = first or (x, y, got, tuple(want))
    report(f"{name}: the design drawn at {w}x{h} is fenwix-preview --view {w}x{h} over the pane's background",
           wrong == 0 and sewn > 0, f"{wrong} of {w * h} pixels differ (first {first}), {sewn} sewn")
    return w, h


def design_json(cli, design):
    output = subprocess.run([cli, "--json", "--no-png", str(design)], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True).stdout
    return json.loads(output.splitlines()[0])


def write_props(cli, design, out):
    info = design_json(cli, design)
    assert info["ok"], f"{design}: {info['error']}"
    facts = [f"{key}={info[key]}" for key in ("width", "height", "stitches", "thread_changes", "colors", "format")]
    facts += [f"line2={info['lines'][1]}", f"line3={info['lines'][2]}"]
    pathlib.Path(out).write_text("\n".join(facts) + "\n", encoding="utf-8")


def main():
    if sys.argv[1] == "props":
        return write_props(*sys.argv[2:5])
    cli, pane, designs = sys.argv[2], pathlib.Path(sys.argv[3]), pathlib.Path(sys.argv[4])
    screenshot = pathlib.Path(sys.argv[5]) if len(sys.argv) > 5 else None
    sizes = {}
    for capture, design_name in CAPTURES:
        name = f"pane {capture} ({design_name})"
        listing, raw = pane / f"{capture}.txt", pane / f"{capture}.bgr"
        if not listing.exists() or not raw.exists():
            report(name, False, "not captured")
            continue
        facts = read_list(listing)
        width, height = facts["size"]
        bgr = raw.read_bytes()
        design = designs / design_name
        info = design_json(cli, design)
        if "picture" not in facts:
            report(f"{name}: a picture", False, "no picture shown")
            continue
        lines = [text for _, text in facts["line"]]
        if info["ok"]:
            sizes[capture] = check_picture(name, cli, design, facts, bgr, width)
            want = [design_name, size_text(info["width"], info["height"]), counted(info["stitches"], "stitch", "stitches"),
                    counted(info["thread_changes"], "thread change", "thread changes") + ", " +
                    counted(info["colors"], "color", "colors")]
            report(f"{name}: name, size in mm and inches, stitches, thread changes and colours", lines == want,
                   f"{lines} != {want}")
            blocks = info.get("blocks") or []
            swatches = facts["swatch"]
            texts = [text for _, text in swatches]
            want_texts = [str(b["stitches"]) + (f"  {b['name']}" if b.get("name") else "") for b in blocks]
            report(f"{name}: one swatch per block, in sewing order, with its stitch count",
                   len(blocks) > 0 and texts == want_texts, f"{texts} != {want_texts}")
            colours = []
            for (x0, y0, x1, y1), _ in swatches:
                side = y1 - y0
                at = ((y0 + side // 2) * width + x0 + side // 2) * 3
                colours.append("#%02x%02x%02x" % (bgr[at + 2], bgr[at + 1], bgr[at]))
            want_colours = [b["color"] for b in blocks]
            report(f"{name}: each swatch in its block's colour", colours == want_colours, f"{colours} != {want_colours}")
        else:
            want = [design_name, "File cannot be displayed.", "Probably it is corrupted or not an embroidery file.",
                    info["error"]]
            report(f"{name}: the failure texts with the reason", lines == want, f"{lines} != {want}")
            (x0, y0, x1, y1), _ = facts["picture"]
            background = tuple(facts["background"])
            drawn = sum(1 for y in range(y0, y1) for x in range(x0, x1)
                        if (bgr[(y * width + x) * 3 + 2], bgr[(y * width + x) * 3 + 1], bgr[(y * width + x) * 3]) != background)
            report(f"{name}: the format's icon instead of the design", 0 < drawn <= 32 * 32, f"{drawn} pixels drawn")
        if capture == "first" and screenshot is not None:
            write_png(screenshot, width, height, bgr)
    if "first" in sizes and "resized" in sizes:
        report("pane: SetRect to another size draws the picture at the new size", sizes["first"] != sizes["resized"],
               f"{sizes['first']} both times")


if __name__ == "__main__":
    main()
