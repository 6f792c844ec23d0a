"""The packer's commands: pack a payload, check one before the build makes it, and read a text as the
installer does."""

import hashlib
import json
import os
import re
import sys

from .assembler import write_assembler
from .canonical_zip import write_canonical
from .entries import PendingEntry, folder_entries, part_entries
from . import limits
from .library_files import goes_outside, remove_data_files, write_library_outside
from .limits import PIECE
from .outputs import copy_file, file_digest, listing, write_if_changed
from .ready_zip import open_ready_zip, ready_zip_entries
from .refusals import PayloadError, Refusal, quoted
from .rules import judge_identity, judge_payload
from .texts import product_name_problem, product_values, read_text, read_values

PACKAGE = os.path.dirname(os.path.abspath(__file__))
# The packer's first command line, kept for the build, lies beside the package.
DOOR = os.path.join(os.path.dirname(PACKAGE), "pack_payload.py")


def read_payload(payload):
    """The payload's entries and notes, and the open archive to close (or None)."""
    if os.path.isdir(payload):
        entries, notes = folder_entries(payload)
        return entries, notes, None
    if os.path.isfile(payload):
        zf = open_ready_zip(payload)
        try:
            entries, notes = ready_zip_entries(zf)
        except PayloadError:
            zf.close()
            raise
        return entries, notes, zf
    raise PayloadError(Refusal(quoted(payload), "it is neither a folder nor a file", "give the payload's path"))


def packer_sources():
    """The packer's own code, however it is run: the package's modules and the door beside it."""
    modules = [os.path.join(PACKAGE, n) for n in sorted(os.listdir(PACKAGE)) if n.endswith(".py")]
    return modules + ([DOOR] if os.path.isfile(DOOR) else [])


def input_digest(payload, args, entries):
    """What the outputs are made from: the packer, its settings and the payload's bytes (never file times)."""
    digest = hashlib.sha256()
    for path in packer_sources():
        digest.update(file_digest(path))
    digest.update(repr((args.maker, args.library_pattern, args.no_check, args.outside, compression(args),
                        os.path.abspath(args.zip),
                        args.asm and os.path.abspath(args.asm), args.list, library_route(args),
                        args.library_part_size, args.library_files and os.path.abspath(args.library_files),
                        args.library_name, limits.LIBRARY_OUTSIDE_ABOVE)).encode("utf-8"))
    if os.path.isfile(payload):
        digest.update(file_digest(payload))
    else:
        for e in entries:
            digest.update(repr((e.name, e.kind, e.size)).encode("utf-8", "surrogateescape"))
            for piece in e.pieces():
                digest.update(piece)
    return digest.hexdigest()


def compression(args):
    return getattr(args, "compression", None) or "zstd"


def up_to_date(stamp, digest, outputs):
    if not all(os.path.exists(o) for o in outputs) or not os.path.exists(stamp):
        return False
    with open(stamp) as f:
        return f.read() == digest


def say(payload, lines, prefix=""):
    for line in lines:
        print("Marquill: the payload '%s': %s%s" % (payload, prefix, line))


def judged(args, entries, parts=(), outside=False):
    """The verdict on the entries against the maker and library pattern of ARGS, its warnings said; raises
    PayloadError with every refusal. Entry names that come from PARTS are followed by their own files. A
    library OUTSIDE the executable is judged as an archive beside it."""
    problems = judge_identity(args.maker, args.library_pattern)
    verdict = judge_payload(entries, args.maker, args.library_pattern, getattr(args, "outside", False) or outside)
    say(args.payload, [with_sources(w, parts) for w in verdict.warnings], "warning: ")
    if problems or verdict.refusals:
        for r in verdict.refusals:
            r.entry = with_sources(r.entry, parts)
        raise PayloadError(problems + verdict.refusals)
    return verdict


def library_route(args):
    """Where the library goes: AUTO, ON or OFF; OFF wherever no folder for the data files was given."""
    return (args.library_outside or "AUTO").upper() if args.library_files else "OFF"


def data_files_of(args):
    """The data files the last pack wrote (recorded beside the archive), so that an unchanged payload
    whose data files were deleted is packed again."""
    record = args.zip + ".datafiles"
    if not os.path.exists(record):
        return []
    with open(record, encoding="utf-8") as f:
        return [os.path.join(args.library_files, line.rstrip("\n")) for line in f if line.strip()]


def pack(args):
    outputs = [args.zip] + ([args.asm] if args.asm else []) + ([args.list] if args.list else [])
    if args.library_files:
        outputs += [args.zip + ".datafiles"] + data_files_of(args)
    stamp = args.zip + ".inputs"
    raw_zip = os.path.isfile(args.payload) and args.no_check
    entries, notes, zf = (None, [], None) if raw_zip else read_payload(args.payload)
    try:
        digest = input_digest(args.payload, args, entries)
        if up_to_date(stamp, digest, outputs):
            return
        say(args.payload, notes)
        library_outside = not raw_zip and goes_outside(library_route(args), entries)
        if not args.no_check:
            judged(args, entries, outside=library_outside)

        # The library is judged with the rest above; outside, it is written as an archive of its own.
        parts = []
        if library_outside:
            entries, parts = write_library_outside(entries, args.library_files, args.library_name,
                                                   args.library_part_size, compression(args))
            say(args.payload, ["the content library goes into %d data file(s) beside the installer: %s"
                               % (len(parts), ", ".join(p[0] for p in parts))])
        elif args.library_files:
            remove_data_files(args.library_files, args.library_name)
        if args.library_files:
            with open(args.zip + ".datafiles", "w", encoding="utf-8") as f:
                f.write("".join(p[0] + "\n" for p in parts))

        tmp = args.zip + ".tmp"
        if raw_zip:
            copy_file(args.payload, tmp)
        else:
            try:
                write_canonical(entries, tmp, args.outside, compression(args))
            except BaseException:
                if os.path.exists(tmp):
                    os.remove(tmp)
                raise
        write_if_changed(tmp, args.zip)
        if args.list and not args.no_check:
            with open(args.list, "w", encoding="utf-8") as f:
                f.write(listing(entries))
        if args.asm:
            write_assembler(args.zip, args.asm, os.path.getsize(args.zip))
        with open(stamp, "w") as f:
            f.write(digest)
    finally:
        if zf is not None:
            zf.close()


def with_sources(text, parts):
    """TEXT with each entry name it quotes that comes from a part followed by the file it comes from, so
    that a maker sees which of their own files to correct."""
    def source(match):
        name = match.group(1)
        for part, path in parts:
            if name == part or name.startswith(part + "/"):
                return "'%s' (%s)" % (name, os.path.join(path, name[len(part) + 1:]) if name != part else path)
        return match.group(0)
    return re.sub(r"'([^'\n]+)'", source, text)


PLUGIN_FOLDERS = ("VST 64bit", "VST 32bit", "VST3 64bit", "VST3 32bit", "AAX")


def describe_size(size):
    """A byte count as a person reads it: "640 bytes", "12.3 KB", "4.5 MB", "1.20 GB" (powers of 1000)."""
    if size < 1000:
        return "%d byte%s" % (size, "" if size == 1 else "s")
    for unit, scale, digits in (("KB", 1e3, 1), ("MB", 1e6, 1), ("GB", 1e9, 2)):
        if size < scale * 1000 or unit == "GB":
            return "%.*f %s" % (digits, size / scale, unit)


def summary(entries):
    """One line for a payload that passed its check: its items (a plug-in by its folder and name, else the
    top-level folder), the number of its files and their size; an item the build makes later is named so."""
    items, pending, files, size = [], set(), 0, 0
    for e in entries:
        parts = e.name.rstrip("/").split("/")
        item = "/".join(parts[:2]) if parts[0] in PLUGIN_FOLDERS and len(parts) > 1 else parts[0]
        if len(parts) == 1 and e.kind == "dir" and parts[0] in PLUGIN_FOLDERS:
            continue
        if item not in items:
            items.append(item)
        if isinstance(e, PendingEntry):
            pending.add(item)
        elif e.kind == "file":
            files += 1
            size += e.size
    named = ", ".join(i + (" (the build makes it)" if i in pending else "") for i in items)
    return "the payload passes its check: %s; %d file%s, %s" % (named, files, "" if files == 1 else "s",
                                                                 describe_size(size))


def check_only(args):
    """Judges the payload as the build will when it packs it, before anything compiles; writes the
    product values to --values. With --no-check only the values are read, where they can be."""
    # A payload not yet assembled is named by its parts' own files (a folder or .zip names the rest).
    parts = [tuple(p.split("=", 1)) for p in args.part]
    zf = None
    try:
        if args.part:
            entries, notes = part_entries(parts, args.pending)
        else:
            entries, notes, zf = read_payload(args.payload)
    except PayloadError:
        if not args.no_check:
            raise
        entries, notes = [], []
    try:
        described = {}
        if args.no_check:
            values = read_values(entries)
        else:
            say(args.payload, notes)
            values = judged(args, entries, parts).values
            described = {"summary": summary(entries)}
        if args.values:
            with open(args.values, "w", encoding="utf-8") as f:
                json.dump(dict(product_values(values), **described), f)
    finally:
        if zf is not None:
            zf.close()


def print_product_name(path):
    """Writes the product name that the productName.txt at PATH gives, as the installer reads it, for a
    build that names the items it assembles after it; returns 1, saying why on stderr, when it names none."""
    with open(path, "rb") as f:
        reading = read_text(f.read(PIECE))
    product = reading.value
    problem = product_name_problem(product) or reading.doubt
    if problem:
        sys.stderr.write("the product name in '%s' (%r, read as %s): %s\n" % (path, product, reading.encoding,
                                                                               problem))
        return 1
    if ";" in product:
        # CMake would split the name into a list.
        sys.stderr.write("product name %r holds a ';', which a CMake build cannot carry: '%s'\n" % (product, path))
        return 1
    sys.stdout.buffer.write(product.encode("utf-8"))
    return 0


def print_text(path):
    """Writes the code points of the text file at PATH as the installer reads it, in hexadecimal."""
    with open(path, "rb") as f:
        reading = read_text(f.read())
    sys.stdout.write(" ".join("%04x" % ord(c) for c in reading.value) + "\n")
    return 0
