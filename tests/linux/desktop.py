#!/usr/bin/python3
"""What a Linux desktop sees of the installed package (tests/linux/run).

Asks GIO, as file managers do, so the shared-mime-info database is read the
way they read it. Prints one "PASS ..." or "FAIL ..." line per check.

  desktop.py types SCRATCH [CORPUS]   every design of the corpus has its
                                      format's type; names in other case,
                                      files known by their magic, text .dat
  desktop.py entry                    the thumbnailer entry names exactly
                                      our types and a program on PATH
  desktop.py gone SCRATCH             after removal: no type of ours left
"""
import os
import pathlib
import shutil
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

EXTENSIONS = ("dst tap exy t01 dsb uxy dat t03 dsz fxy t04 t05 exp stx pes pec phc "
              "pcs pcm ksm vip sew jef emd hus shv 10o xxx bro").split()
TYPE_PREFIX = "application/x-embroidery-"
ENTRY = "/usr/share/thumbnailers/fenwix.thumbnailer"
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
    elif len(argv) == 3 and argv[1] == "gone":
        check_gone(argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
