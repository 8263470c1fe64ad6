#!/usr/bin/python3
"""What a Linux desktop sees of the installed package (tests/linux/run).

Asks GIO, as file managers do, so the shared-mime-info database is read the
way they read it. Prints one "PASS ..." or "FAIL ..." line per check.

  desktop.py types SCRATCH [CORPUS]   every design of the corpus has its
                                      format's type; names in other case,
                                      files known by their magic, text .dat
  desktop.py entry                    the thumbnailer entry names exactly
                                      our types and a program on PATH
  desktop.py tumbler SCRATCH [CORPUS] thumbnails through tumbler, on the
                                      session bus of dbus-run-session
  desktop.py gnome SCRATCH [CORPUS]   thumbnails through GNOME's thumbnail
                                      factory (in its bubblewrap sandbox)
  desktop.py gone SCRATCH             after removal: no type of ours left
"""
import hashlib
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

EXTENSIONS = ("dst tap exy t01 dsb uxy dat t03 dsz fxy t04 t05 exp stx pes pec phc "
              "pcs pcm ksm vip sew jef emd hus shv 10o xxx bro").split()
TYPE_PREFIX = "application/x-embroidery-"
ENTRY = "/usr/share/thumbnailers/fenwix.thumbnailer"
LARGE = 256  # the longer side of a "large" thumbnail
PNG_RGBA = 6  # PNG colour type: truecolour with alpha
TUMBLER = ("org.freedesktop.thumbnails.Thumbnailer1", "/org/freedesktop/thumbnails/Thumbnailer1")
TEXT = b"Thread order for the spring run\nneedle 1: red\nneedle 2: green\n"


def result(ok, name, detail=""):
    print(("PASS " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + detail))
    sys.stdout.flush()
    return ok


def content_type(path):
    """The type a file manager shows: glob first, content when in doubt."""
    info = Gio.File.new_for_path(str(path)).query_info(
        "standard::content-type", Gio.FileQueryInfoFlags.NONE, None)
    return info.get_content_type()


def corpus_designs(corpus):
    by_extension = {extension: [] for extension in EXTENSIONS}
    for path in sorted(pathlib.Path(corpus).rglob("*")):
        extension = path.suffix[1:].lower()
        if path.is_file() and extension in by_extension:
            by_extension[extension].append(path)
    return by_extension


def first_design(corpus, extension, start=b""):
    """A real design of this extension whose first bytes are `start`."""
    for path in corpus_designs(corpus)[extension]:
        if path.read_bytes().startswith(start):
            return path
    return None


def check_types(scratch, corpus):
    scratch = pathlib.Path(scratch)
    # A type the database does not know is described by its bare name.
    descriptions = {e: Gio.content_type_get_description(TYPE_PREFIX + e) for e in EXTENSIONS}
    vague = [f"{e}: {d!r}" for e, d in descriptions.items()
             if "embroidery design" not in d or e.upper() not in d.upper()]
    result(not vague, "each of the 29 types is described as its format", "; ".join(vague))

    # (name in the scratch folder, content, type GIO must give)
    cases = [("notes.dat", TEXT, "text/plain")]
    if corpus:
        designs = corpus_designs(corpus)
        for extension in EXTENSIONS:
            paths = designs[extension]
            wrong = [f"{p.name}: {content_type(p)}" for p in paths
                     if content_type(p) != TYPE_PREFIX + extension]
            result(paths and not wrong, f"every .{extension} design of the corpus ({len(paths)}) "
                   f"is {TYPE_PREFIX + extension}", "; ".join(wrong) or "no design")
        upper = [p for ps in designs.values() for p in ps if p.suffix[1:].isupper()]
        wrong = [p.name for p in upper if content_type(p) != TYPE_PREFIX + p.suffix[1:].lower()]
        result(upper and not wrong, f"designs named in upper case ({len(upper)}) have their type",
               ", ".join(wrong) or "none found")
        # Copies under names that only the content can tell.
        magic = [("pes", b"#PES"), ("pec", b"#PEC0001"), ("phc", b"#PHC"),
                 ("hus", b"\x5b\xaf\xc8\x00"), ("hus", b"\x5d\xfc\xc8\x00"),
                 ("vip", b"\x5d\xfc\x90\x01"), ("emd", b"JEMD"), ("stx", b"STX")]
        for extension, start in magic:
            source = first_design(corpus, extension, start)
            if source is None:
                result(False, f"a .{extension} design starting {start!r} in the corpus")
                continue
            cases.append((f"{extension}-{start.hex()}", source.read_bytes(), TYPE_PREFIX + extension))
        cases.append(("MIXED.Jef", first_design(corpus, "jef").read_bytes(), TYPE_PREFIX + "jef"))
        cases.append(("stitches.dat", first_design(corpus, "dat").read_bytes(), TYPE_PREFIX + "dat"))
    for name, data, expected in cases:
        path = scratch / name
        path.write_bytes(data)
        got = content_type(path)
        result(got == expected, f"{name} ({len(data)} bytes) is {expected}", got)


def check_entry():
    entry = GLib.KeyFile()
    entry.load_from_file(ENTRY, GLib.KeyFileFlags.NONE)
    group = "Thumbnailer Entry"
    try_exec = entry.get_string(group, "TryExec")
    exec_line = entry.get_string(group, "Exec")
    listed = [t for t in entry.get_string(group, "MimeType").split(";") if t]
    result(shutil.which(try_exec) == "/usr/bin/fenwix-preview",
           "TryExec names the installed program on PATH", f"{try_exec} -> {shutil.which(try_exec)}")
    program = GLib.shell_parse_argv(exec_line)[1][0]
    result(shutil.which(program) == "/usr/bin/fenwix-preview" and "%o" in exec_line
           and ("%i" in exec_line or "%u" in exec_line) and "%s" in exec_line,
           "Exec calls the installed program with size, input and output", exec_line)
    ours = sorted(TYPE_PREFIX + e for e in EXTENSIONS)
    result(sorted(listed) == ours, "the entry lists exactly the 29 design types",
           " ".join(sorted(set(listed) ^ set(ours))))
    registered = set(Gio.content_types_get_registered())
    unknown = [t for t in listed if t not in registered]
    result(not unknown, "every type the entry lists is in the MIME database", " ".join(unknown))


def png_header(path):
    """Width, height, bit depth and colour type from a PNG's IHDR."""
    data = pathlib.Path(path).read_bytes()[:33]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">IIBB", data[16:26])


def picture_problems(pixbuf, design):
    """What is wrong with a thumbnail of `design` (an empty list: nothing).

    Its longer side is at most LARGE, its shape is the design's, something is
    drawn on it and it is transparent where nothing is sewn.
    """
    problems = []
    width, height = pixbuf.get_width(), pixbuf.get_height()
    if max(width, height) > LARGE or min(width, height) < 1:
        problems.append(f"{width}x{height}")
    figures = design_figures([design])[0]
    scale = max(width, height) / max(figures["width"], figures["height"])
    if (abs(figures["width"] * scale - width) > 3 or abs(figures["height"] * scale - height) > 3):
        problems.append(f"{width}x{height} is not the shape of a {figures['width']}x{figures['height']} design")
    if not pixbuf.get_has_alpha():
        return problems + ["no alpha channel"]
    pixels = pixbuf.get_pixels()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    alphas = [pixels[y * stride + x * channels + 3] for y in range(height) for x in range(width)]
    drawn = sum(1 for a in alphas if a > 0)
    if drawn < len(alphas) // 100:
        problems.append(f"blank: {drawn} of {len(alphas)} pixels drawn")
    if drawn == len(alphas):
        problems.append("no transparent pixel")
    return problems


def session_call(bus, method, parameters, reply_type):
    return bus.call_sync(TUMBLER[0], TUMBLER[1], TUMBLER[0], method, parameters,
                         GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE, 60000, None).unpack()


def check_tumbler(designs, broken):
    """Queues the designs as a file manager does and waits for tumbler's word."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    heard = {"Ready": [], "Error": [], "Finished": []}

    def on_signal(_bus, _sender, _path, _interface, name, parameters):
        if name in heard:
            heard[name].append(parameters.unpack())
        if name == "Finished":
            loop.quit()

    bus.signal_subscribe(None, TUMBLER[0], None, TUMBLER[1], None, Gio.DBusSignalFlags.NONE, on_signal)
    files = [Gio.File.new_for_path(str(path)) for path in designs + broken]
    uris = [f.get_uri() for f in files]
    types = [content_type(f.get_path()) for f in files]
    flavors = session_call(bus, "GetFlavors", None, "(as)")[0]
    result("large" in flavors, "tumbler offers the large flavour", " ".join(flavors))
    supported = session_call(bus, "GetSupported", None, "(asas)")
    missing = sorted({t for t in types if t not in supported[1]})
    result(not missing, "tumbler takes every design type from the thumbnailer entry", " ".join(missing))
    handle = session_call(bus, "Queue", GLib.Variant("(asasssu)", (uris, types, "large", "default", 0)),
                          "(u)")[0]
    timed_out = []

    def give_up():
        timed_out.append(True)
        loop.quit()
        return GLib.SOURCE_REMOVE

    GLib.timeout_add_seconds(120, give_up)
    loop.run()
    finished = any(h == handle for (h,) in heard["Finished"])
    result(finished and not timed_out, f"tumbler finished the request of {len(uris)} files")
    ready = {u for h, us in heard["Ready"] if h == handle for u in us}
    failed = {u for h, us, _code, _message in heard["Error"] if h == handle for u in us}
    cache = pathlib.Path(GLib.get_user_cache_dir()) / "thumbnails" / "large"
    for design, uri in zip(designs, uris):
        png = cache / (hashlib.md5(uri.encode()).hexdigest() + ".png")
        if uri not in ready or uri in failed or not png.is_file():
            result(False, f"tumbler: {design.name} cached as an RGBA picture of the design",
                   f"ready={uri in ready} error={uri in failed} cache={png.is_file()}")
            continue
        header = png_header(png)
        problems = [] if header and header[2:] == (8, PNG_RGBA) else [f"PNG header {header}"]
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(png))
        if pixbuf.get_option("tEXt::Thumb::URI") != uri:
            problems.append("Thumb::URI " + str(pixbuf.get_option("tEXt::Thumb::URI")))
        problems += picture_problems(pixbuf, design)
        result(not problems, f"tumbler: {design.name} cached as a {pixbuf.get_width()}x{pixbuf.get_height()} "
               "RGBA picture of the design", "; ".join(problems))
    for design, uri in zip(broken, uris[len(designs):]):
        result(uri in failed and uri not in ready,
               f"tumbler: broken {design.name} ends in an Error signal", f"ready={uri in ready}")


def check_gnome(designs, broken):
    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import GnomeDesktop  # noqa: E402
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
    for design in designs + broken:
        file = Gio.File.new_for_path(str(design))
        uri, mime = file.get_uri(), content_type(design)
        mtime = int(design.stat().st_mtime)
        if not factory.can_thumbnail(uri, mime, mtime):
            result(False, f"GNOME: the factory can thumbnail {design.name} ({mime})")
            continue
        try:
            pixbuf = factory.generate_thumbnail(uri, mime, None)
        except GLib.Error as error:
            pixbuf, message = None, error.message
        if design in broken:
            result(pixbuf is None, f"GNOME: broken {design.name} gives no picture")
        elif pixbuf is None:
            result(False, f"GNOME: {design.name} gives a picture", message)
        else:
            problems = picture_problems(pixbuf, design)
            result(not problems, f"GNOME: {design.name} gives a {pixbuf.get_width()}x{pixbuf.get_height()} "
                   "picture of the design", "; ".join(problems))


# Formats whose designs are thumbnailed through the real clients: a spread
# of converter families.
THUMBNAIL_FORMATS = ("pes", "dst", "jef", "hus", "exp", "xxx", "pcs", "10o")


def design_figures(paths):
    """fenwix-preview's JSON figures of each design, in order."""
    output = subprocess.run(["fenwix-preview", "--json", "--no-png", *map(str, paths)],
                            capture_output=True, text=True).stdout
    return [json.loads(line) for line in output.splitlines()]


def elongated_design(corpus, extension):
    """The design of this extension furthest from square, so that a picture
    of the wrong shape shows."""
    paths = corpus_designs(corpus)[extension]
    shown = [(p, f) for p, f in zip(paths, design_figures(paths)) if f["ok"]]
    return max(shown, key=lambda pf: max(pf[1]["width"], pf[1]["height"])
               / max(1, min(pf[1]["width"], pf[1]["height"])))[0]


def thumbnail_designs(scratch, corpus):
    """Real designs copied into SCRATCH, and a broken one beside them."""
    scratch = pathlib.Path(scratch)
    scratch.mkdir(parents=True, exist_ok=True)
    sources = [pathlib.Path(__file__).resolve().parents[2] / "samples" / "flower.dst"]
    if corpus:
        sources += [elongated_design(corpus, e) for e in THUMBNAIL_FORMATS]
    designs = []
    for source in sources:
        design = scratch / source.name.replace(" ", "-")
        design.write_bytes(source.read_bytes())
        designs.append(design)
    if corpus:
        # Typed by its magic alone; the program then reads it by its content.
        design = scratch / "pes-without-extension"
        design.write_bytes(elongated_design(corpus, "pes").read_bytes())
        designs.append(design)
    broken = scratch / "broken.pes"
    broken.write_bytes(TEXT)
    return designs, [broken]


def check_gone(scratch):
    registered = [t for t in Gio.content_types_get_registered() if t.startswith(TYPE_PREFIX)]
    result(not registered, "no design type is left in the MIME database", " ".join(registered))
    leftover = [str(p) for p in pathlib.Path("/usr/share/mime").rglob("*embroidery*")]
    result(not leftover, "no file of the types is left under /usr/share/mime", " ".join(leftover))
    names = sorted(os.listdir(scratch))
    still = [f"{n}: {content_type(pathlib.Path(scratch) / n)}" for n in names
             if content_type(pathlib.Path(scratch) / n).startswith(TYPE_PREFIX)]
    result(names and not still, f"the {len(names)} files typed before are no design type any more",
           "; ".join(still) or "no files")


def main(argv):
    if len(argv) >= 3 and argv[1] == "types":
        check_types(argv[2], argv[3] if len(argv) > 3 and argv[3] else None)
    elif len(argv) == 2 and argv[1] == "entry":
        check_entry()
    elif len(argv) in (3, 4) and argv[1] == "tumbler":
        check_tumbler(*thumbnail_designs(argv[2], argv[3] if len(argv) > 3 else None))
    elif len(argv) in (3, 4) and argv[1] == "gnome":
        check_gnome(*thumbnail_designs(argv[2], argv[3] if len(argv) > 3 else None))
    elif len(argv) == 3 and argv[1] == "gone":
        check_gone(argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
