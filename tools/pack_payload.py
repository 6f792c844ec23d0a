#!/usr/bin/env python3
"""Builds the installer's payload archive and the assembler file that embeds it.

A folder is zipped deterministically: entries sorted by name, fixed times,
folders as folder entries, symbolic links as link entries, "metaData/" stored
and everything else deflated. That canonical archive is the only kind the
installer's reader is sure to read as this packer does.

A ready .zip is read as the tools that write them mean it (folders implied by
file names, code page 437 or UTF-8 names, stored, deflated, bzip2 or LZMA data,
zip64 records, a prefix, a comment or trailing bytes, macOS resource entries)
and written out as the same canonical archive that its folder would give. What
cannot be read is refused, naming the entry and the reason.

Unless --no-check is given, the archive is refused when the installer built
from it could only fail at start-up, or could write outside its folders. With
--no-check a ready .zip is embedded byte for byte, unread.
"""

import argparse
import os
import posixpath
import stat
import sys
import zipfile
import zlib

CHUNK_SIZE = 1000000
DEFAULT_MAKER = "Orvessa"
DEFAULT_LIBRARY_PATTERN = "*.orv3;*.orv3_relocated;*.txt"
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
REQUIRED_TEXTS = [
    ("metaData/productName.txt", "product name"),
    ("metaData/productNameAdd.txt", "edition suffix"),
    ("metaData/version.txt", "version"),
    ("metaData/license.txt", "licence text"),
]


class PayloadError(Exception):
    pass


# ---------------------------------------------------------------------------
# Archive from a folder

def collect_entries(root):
    """Yields (archive name, kind, absolute path) with kind 'dir', 'file' or 'link'."""
    entries = []
    for current, dirs, files in os.walk(root, followlinks=False):
        rel_dir = os.path.relpath(current, root)
        rel_dir = "" if rel_dir == "." else rel_dir.replace(os.sep, "/")
        for name in dirs + files:
            path = os.path.join(current, name)
            arc = (rel_dir + "/" + name) if rel_dir else name
            if os.path.islink(path):
                entries.append((arc, "link", path))
            elif os.path.isdir(path):
                entries.append((arc + "/", "dir", path))
            else:
                entries.append((arc, "file", path))
    entries.sort(key=lambda e: e[0])
    return entries


def folder_entries(root):
    """The canonical entries of a folder: (archive name, kind, function giving the bytes)."""
    entries = []
    for arc, kind, path in collect_entries(root):
        if kind == "dir":
            entries.append((arc, kind, lambda: b""))
        elif kind == "link":
            entries.append((arc, kind, lambda path=path: os.readlink(path).encode("utf-8")))
        else:
            entries.append((arc, kind, lambda path=path: read_file(path)))
    return entries


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_canonical(entries, out_zip):
    """Writes (name, kind, bytes function) entries, in the given order, the one way the installer reads."""
    with zipfile.ZipFile(out_zip, "w") as zf:
        for arc, kind, load in entries:
            info = zipfile.ZipInfo(arc, date_time=FIXED_TIME)
            info.create_system = 3  # Unix, so the file type bits below are honoured
            if kind == "dir":
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
                info.compress_type = zipfile.ZIP_STORED
                zf.writestr(info, b"")
            elif kind == "link":
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                info.compress_type = zipfile.ZIP_STORED
                zf.writestr(info, load())
            else:
                info.external_attr = (stat.S_IFREG | 0o644) << 16
                stored = arc.startswith("metaData/")
                info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
                zf.writestr(info, load(), compresslevel=None if stored else 9)


def write_archive(root, out_zip):
    write_canonical(folder_entries(root), out_zip)


# ---------------------------------------------------------------------------
# Archive from a ready .zip

READABLE_METHODS = {zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA}
METHOD_NAMES = {1: "Shrink", 6: "Implode", 9: "Deflate64", 10: "old IBM TERSE", 18: "IBM TERSE", 19: "IBM LZ77",
                93: "Zstandard", 94: "MP3", 95: "XZ", 96: "JPEG", 97: "WavPack", 98: "PPMd", 99: "AES encryption"}
UNICODE_PATH_EXTRA = 0x7075  # Info-ZIP's UTF-8 copy of a name stored in a code page
MACOS_RESOURCES = "__MACOSX"  # resource forks and extended attributes that macOS archivers put beside the files


def extra_fields(extra):
    fields = {}
    pos = 0
    while pos + 4 <= len(extra):
        kind = int.from_bytes(extra[pos:pos + 2], "little")
        size = int.from_bytes(extra[pos + 2:pos + 4], "little")
        fields.setdefault(kind, extra[pos + 4:pos + 4 + size])
        pos += 4 + size
    return fields


def decode_name(info):
    """The entry's name as its tool meant it.

    Without the UTF-8 flag the bytes can be code page 437 (what the format defines and older
    Windows tools write) or UTF-8 (what Info-ZIP and others write on systems that use UTF-8):
    a UTF-8 copy in Info-ZIP's extra field decides, else bytes that are valid UTF-8 are taken
    as UTF-8, which code page 437 names of real words practically never are."""
    if info.flag_bits & 0x800:
        return info.filename
    raw = info.orig_filename.encode("cp437")  # zipfile decoded the bytes as code page 437
    unicode_path = extra_fields(info.extra).get(UNICODE_PATH_EXTRA)
    if unicode_path and len(unicode_path) > 5 and unicode_path[0] == 1 \
            and int.from_bytes(unicode_path[1:5], "little") == zlib.crc32(raw):
        try:
            return unicode_path[5:].decode("utf-8")
        except UnicodeDecodeError:
            pass
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp437")


def is_folder_entry(info, name):
    if name.endswith("/"):
        return True
    # Some tools mark a folder by its attributes alone, without the trailing "/".
    mode = info.external_attr >> 16
    return info.file_size == 0 and (stat.S_ISDIR(mode) or (info.external_attr & 0x10) != 0)


def problem_list(problems, most=20):
    """One line per problem; a long list keeps its first lines and its last (the advice, when there is one)."""
    if len(problems) > most:
        problems = problems[:most - 1] + ["... and %d more" % (len(problems) - most)] + problems[-1:]
    return "\n".join("  - " + p for p in problems)


def ready_zip_entries(zf):
    """Reads a ready archive into canonical entries; returns (entries, notes) or raises PayloadError."""
    problems, notes = [], []
    files, folders, left_out, backslashed = {}, set(), 0, 0

    for info in zf.infolist():
        name = decode_name(info)
        shown = name
        while name.startswith("./"):
            name = name[2:]
        if name == "":
            continue
        if name.split("/")[0] == MACOS_RESOURCES:
            left_out += 1
            continue
        if "\\" in name:
            backslashed += 1
            problems.append("entry '%s' separates its folders with backslashes '\\'" % shown)
            continue
        if is_folder_entry(info, name):
            folders.add(name.rstrip("/") + "/")
            continue
        if info.flag_bits & 0x1:
            problems.append("entry '%s' is encrypted" % shown)
            continue
        if info.compress_type not in READABLE_METHODS:
            method = METHOD_NAMES.get(info.compress_type, zipfile.compressor_names.get(info.compress_type, "unknown"))
            problems.append("entry '%s' is compressed with method %d (%s), which the packer cannot read"
                            % (shown, info.compress_type, method))
            continue
        if name in files:
            problems.append("entry '%s' appears more than once" % shown)
            continue
        files[name] = ("link" if is_link(info) else "file", info, shown)

    # A folder for every folder that a name implies.
    for name in list(files) + list(folders):
        parts = name.rstrip("/").split("/")
        for i in range(1, len(parts)):
            folders.add("/".join(parts[:i]) + "/")

    for name, (_, _, shown) in files.items():
        if name + "/" in folders:
            inside = sorted(n for n in list(files) + list(folders) if n.startswith(name + "/") and n != name + "/")
            problems.append("entry '%s' is a file, but '%s' lies inside it" % (shown, (inside or [name + "/"])[0]))

    # The Finder's Compress and many scripts archive the product's folder itself rather than what is in it.
    tops = {name.split("/")[0] for name in list(files) + list(folders)}
    if len(tops) == 1 and "%s/metaData/" % next(iter(tops)) in folders:
        problems.append("every entry lies inside the folder '%s/': archive what is inside the product's folder, "
                        "not the folder itself" % next(iter(tops)))

    if backslashed:
        problems.append("zip archives separate folders with '/': re-create the archive with a tool that does")
    if problems:
        raise PayloadError(problem_list(problems))

    if left_out:
        notes.append("left out %d macOS resource entr%s under '%s/'" % (left_out, "y" if left_out == 1 else "ies",
                                                                       MACOS_RESOURCES))

    def loader(info, shown):
        def load():
            try:
                return zf.read(info)
            except Exception as e:  # every reader's failure (bad CRC, damaged data, missing header) names the entry
                raise PayloadError("entry '%s' cannot be read: %s" % (shown, str(e) or type(e).__name__))
        return load

    entries = [(name, "dir", lambda: b"") for name in folders]
    entries += [(name, kind, loader(info, shown)) for name, (kind, info, shown) in files.items()]
    entries.sort(key=lambda e: e[0])
    return entries, notes


def write_ready_zip(source, out_zip):
    """Writes a ready archive out canonically; raises PayloadError naming every entry that cannot be read."""
    try:
        zf = zipfile.ZipFile(source)
    except zipfile.BadZipFile as e:
        raise PayloadError("  - '%s' is not a zip archive (%s)" % (source, e))
    except (UnicodeDecodeError, ValueError, OSError, EOFError) as e:
        raise PayloadError("  - '%s' cannot be read as a zip archive: %s" % (source, e))
    with zf:
        entries, notes = ready_zip_entries(zf)
        failures = []

        def checked(load):
            def run():
                try:
                    return load()
                except PayloadError as e:
                    failures.append(str(e))
                    return b""
            return run

        write_canonical([(name, kind, checked(load)) for name, kind, load in entries], out_zip)
        if failures:
            os.remove(out_zip)
            raise PayloadError(problem_list(failures))
    return notes


# ---------------------------------------------------------------------------
# Checks

def is_link(info):
    return stat.S_ISLNK(info.external_attr >> 16)


def decode_text(data):
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return data.decode("utf-16")
    if data[:3] == b"\xef\xbb\xbf":
        data = data[3:]
    return data.decode("utf-8", errors="replace")


def unsafe_name_reason(name):
    if name.startswith("/") or name.startswith("\\"):
        return "is an absolute name"
    if len(name) >= 2 and name[1] == ":":
        return "starts with a drive"
    parts = name.replace("\\", "/").split("/")
    if ".." in parts:
        return "climbs out of its folder with '..'"
    return None


VST3_BINARY_FOLDERS = {"VST3 64bit": "x86_64-win", "VST3 32bit": "x86-win"}


def can_name_items(product):
    """The name becomes part of every item's path: the installer refuses one that could name another place."""
    return product.strip(". ") != "" and not any(c in '<>:"/\\|?*' or ord(c) < 0x20 or ord(c) == 0x7f
                                                  for c in product)


def print_product_name(path):
    """Writes the product name that the productName.txt at PATH gives, for a build that names the items it
    assembles after it; returns 1, saying why on stderr, when it names none."""
    with open(path, "rb") as f:
        product = decode_text(f.read())
    if not can_name_items(product):
        sys.stderr.write("product name %r cannot be a Windows file name: '%s'\n" % (product, path))
        return 1
    if ";" in product:
        # CMake would split the name into a list.
        sys.stderr.write("product name %r holds a ';', which a CMake build cannot carry: '%s'\n" % (product, path))
        return 1
    sys.stdout.buffer.write(product.encode("utf-8"))
    return 0


def link_on_the_way(name, target, link_names):
    """The first link entry that the path from the link NAME to TARGET passes through before its end, or None."""
    parts = []
    steps = posixpath.dirname(name).split("/") + target.replace("\\", "/").split("/")
    for i, step in enumerate(steps):
        if step in ("", "."):
            continue
        if step == "..":
            if parts:
                parts.pop()
            continue
        parts.append(step)
        if i >= len(posixpath.dirname(name).split("/")) and i < len(steps) - 1 and "/".join(parts) in link_names:
            return "/".join(parts)
    return None


def item_folder_of(name):
    """The top folder an entry is installed below: the bundles 'AAX/X.aaxplugin/' and 'VST3 64bit/X.vst3/'
    (or 32bit) keep two levels."""
    parts = name.split("/")
    if len(parts) > 2 and (parts[0] == "AAX"
                           or (parts[0] in VST3_BINARY_FOLDERS and parts[1].lower().endswith(".vst3"))):
        return "/".join(parts[:2])
    return parts[0]


def plugin_items(product):
    """The five plug-in items as (folder, item, bundle binary): the installer offers an item when the payload
    has an entry starting with its folder. A VST 3 is a single file or a bundle folder that keeps its binary
    below 'Contents/<architecture>/', as JUCE builds it for Windows."""
    def vst3(folder):
        item = "%s/%s.vst3" % (folder, product)
        return folder, item, "%s/Contents/%s/%s.vst3" % (item, VST3_BINARY_FOLDERS[folder], product)

    return [("VST 64bit", "VST 64bit/%s.dll" % product, None), ("VST 32bit", "VST 32bit/%s.dll" % product, None),
            vst3("VST3 64bit"), vst3("VST3 32bit"), ("AAX", "AAX/%s.aaxplugin/" % product, None)]


def layouts(item, binary):
    if item.endswith("/"):
        return "the bundle folder '%s' with its files" % item
    if binary:
        return "the file '%s' or the bundle folder '%s/' holding '%s'" % (item, item, binary[len(item) + 1:])
    return "the file '%s'" % item


def plugin_item_problems(names, first_entry, product):
    """Every item the installer would offer must be there in a layout it installs, and at least one must be offered."""
    def has_prefix(prefix):
        return any(n.startswith(prefix) for n in names)

    problems = []
    items = plugin_items(product)
    for folder, item, binary in items:
        if not has_prefix(folder):
            continue
        if item.endswith("/"):
            present = has_prefix(item)
        else:
            # A bundle's binary is a file entry of its own, so a bundle with nothing in it has none.
            file = item if item in names else binary if binary in names else None
            present = file is not None
            if present and is_link(first_entry(file)):
                what = "item" if file == item else "the bundle's binary"
                problems.append("%s '%s' is a link: a plug-in file must be the file itself" % (what, file))
        if not present and binary and has_prefix(item + "/"):
            # JUCE names the binary after the plug-in's PRODUCT_NAME, and the bundle may be another system's.
            inside = sorted(n[len(item) + 1:] for n in names if n.startswith(item + "/") and not n.endswith("/"))
            problems.append("bundle '%s/' has no binary '%s' (a plug-in's product name must be the product's); "
                            "it holds: %s" % (item, binary[len(item) + 1:], ", ".join(inside[:5]) or "nothing"))
        elif not present:
            problems.append("item '%s' is missing: expected %s (an entry under '%s' makes the installer offer it)"
                            % (item, layouts(item, binary), folder))

    if not any(has_prefix(folder) for folder, _, _ in items):
        problems.append("the payload holds no plug-in: expected at least one of\n"
                        + "\n".join("      %s" % layouts(item, binary) for _, item, binary in items))
    return problems


def check_archive(zf):
    infos = zf.infolist()
    names = [i.filename for i in infos]
    problems = []

    # The installer reads the classic end record only: past these limits it would see part of the archive.
    if len(infos) > 0xFFFF:
        problems.append("the payload has %d entries; an installer can carry at most 65535" % len(infos))
    if sum(i.compress_size for i in infos) > 0x7FFFFFFF or any(i.file_size > 0x7FFFFFFF for i in infos):
        problems.append("the payload is larger than 2 GB, more than an installer can carry")

    link_names = {i.filename.rstrip("/") for i in infos if is_link(i)}
    for info in infos:
        reason = unsafe_name_reason(info.filename)
        if reason:
            problems.append("entry '%s' %s" % (info.filename, reason))
            continue
        if is_link(info):
            target = zf.read(info).decode("utf-8", errors="replace")
            folder = item_folder_of(info.filename)
            if target.startswith("/") or target.startswith("\\") or (len(target) >= 2 and target[1] == ":"):
                problems.append("link '%s' points to the absolute path '%s'" % (info.filename, target))
                continue
            resolved = posixpath.normpath(posixpath.join(posixpath.dirname(info.filename), target.replace("\\", "/")))
            if not (resolved == folder or resolved.startswith(folder + "/")):
                problems.append("link '%s' points to '%s', outside its item '%s'" % (info.filename, target, folder + "/"))
                continue
            # Read as text the path stays inside, but a link on the way could lead anywhere.
            through = link_on_the_way(info.filename, target, link_names)
            if through:
                problems.append("link '%s' points to '%s' through the link '%s'" % (info.filename, target, through))

    # Windows keeps one of two names that differ only in case, and the installer opens the first for both.
    seen = {}
    for name in names:
        other = seen.setdefault(name.lower(), name)
        if other != name:
            problems.append("entries '%s' and '%s' differ only in case" % (other, name))

    def first_entry(name):
        for info in infos:
            if info.filename.lower() == name.lower():
                return info
        return None

    values = {}
    for entry, label in REQUIRED_TEXTS:
        info = first_entry(entry)
        text = decode_text(zf.read(info)) if info is not None else ""
        if text == "":
            problems.append("%s is missing or empty: '%s'" % (label, entry))
        values[entry] = text
    if first_entry("metaData/logo.svg") is None:
        problems.append("logo is missing: 'metaData/logo.svg'")

    product = values["metaData/productName.txt"]
    if product and not can_name_items(product):
        problems.append("product name %r cannot be a Windows file name: 'metaData/productName.txt'" % product)
        product = ""
    if product:
        problems += plugin_item_problems(names, first_entry, product)

    if problems:
        raise PayloadError("\n".join("  - " + p for p in problems))


# ---------------------------------------------------------------------------
# Embedding

def write_assembler(zip_path, out_asm, size):
    path = os.path.abspath(zip_path).replace("\\", "/").replace('"', '\\"')
    count = (size + CHUNK_SIZE - 1) // CHUNK_SIZE
    lines = [
        "/* Generated from the payload archive; do not edit. */",
        "/* 32-bit Windows gives C symbols a leading underscore. */",
        "#if defined(_WIN32) && !defined(_WIN64)",
        "#define SYM(x) _##x",
        "#else",
        "#define SYM(x) x",
        "#endif",
        "#if defined(_WIN32)",
        '    .section .rdata,"dr"',
        "#else",
        '    .section .rodata',
        "#endif",
    ]
    for i in range(count):
        length = min(CHUNK_SIZE, size - i * CHUNK_SIZE)
        lines += [
            "    .balign 16",
            "SYM(marquill_payload_chunk_%d):" % i,
            '    .incbin "%s", %d, %d' % (path, i * CHUNK_SIZE, length),
        ]
    lines += [
        "/* The table holds addresses, which a position-independent executable relocates. */",
        "#if !defined(_WIN32)",
        '    .section .data.rel.ro,"aw"',
        "#endif",
        "    .balign 16",
        "    .globl SYM(marquill_payload_table)",
        "SYM(marquill_payload_table):",
    ]
    for i in range(count):
        length = min(CHUNK_SIZE, size - i * CHUNK_SIZE)
        lines += ["    .dc.a SYM(marquill_payload_chunk_%d)" % i, "    .dc.a %d" % length]
    lines += [
        "    .globl SYM(marquill_payload_chunk_count)",
        "SYM(marquill_payload_chunk_count):",
        "    .dc.a %d" % count,
        "#if defined(__linux__) && defined(__ELF__)",
        '    .section .note.GNU-stack,"",%progbits',
        "#endif",
        "",
    ]
    tmp = out_asm + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines))
    os.replace(tmp, out_asm)


def listing(zf):
    """What the checked archive holds, one line per entry: kind, size and name, in archive order."""
    lines = []
    for info in zf.infolist():
        kind = "dir" if info.filename.endswith("/") else "link" if is_link(info) else "file"
        lines.append("%s\t%d\t%s\n" % (kind, info.file_size, info.filename))
    return "".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("payload", help="payload folder or .zip archive")
    parser.add_argument("--zip", help="where the archive is written")
    parser.add_argument("--asm", help="where the assembler file is written")
    parser.add_argument("--list", help="where the checked archive's entries are listed (kind, size, name)")
    parser.add_argument("--no-check", action="store_true", help="embed the payload even if it would fail")
    parser.add_argument("--maker", default=DEFAULT_MAKER,
                        help="the maker's folder name, below every default plug-in folder (default %(default)s)")
    parser.add_argument("--library-pattern", default=DEFAULT_LIBRARY_PATTERN,
                        help="the content library's files, patterns separated by ';' (default %(default)s)")
    parser.add_argument("--product-name", action="store_true",
                        help="only print the product name that PAYLOAD, a productName.txt, gives (for a build that "
                             "names the items it assembles)")
    args = parser.parse_args()
    if args.product_name:
        return print_product_name(args.payload)
    if not args.zip:
        parser.error("--zip is required")
    if not can_name_items(args.maker):
        parser.error("the maker name %r cannot be a Windows folder name" % args.maker)
    if args.library_pattern.strip(";") == "":
        parser.error("the library pattern is empty")

    try:
        if os.path.isdir(args.payload):
            write_archive(args.payload, args.zip + ".tmp")
            os.replace(args.zip + ".tmp", args.zip)
        elif os.path.isfile(args.payload) and args.no_check:
            if os.path.abspath(args.payload) != os.path.abspath(args.zip):
                with open(args.payload, "rb") as src, open(args.zip + ".tmp", "wb") as dst:
                    dst.write(src.read())
                os.replace(args.zip + ".tmp", args.zip)
        elif os.path.isfile(args.payload):
            for note in write_ready_zip(args.payload, args.zip + ".tmp"):
                print("Marquill: the payload '%s': %s" % (args.payload, note))
            os.replace(args.zip + ".tmp", args.zip)
        else:
            raise PayloadError("  - '%s' is neither a folder nor a file" % args.payload)

        if not args.no_check:
            with zipfile.ZipFile(args.zip) as zf:
                check_archive(zf)
                if args.list:
                    with open(args.list, "w", encoding="utf-8") as f:
                        f.write(listing(zf))

        if args.asm:
            write_assembler(args.zip, args.asm, os.path.getsize(args.zip))
    except PayloadError as e:
        sys.stderr.write("Marquill: the payload '%s' cannot be embedded:\n%s\n"
                         "(configure with -DMARQUILL_PAYLOAD_CHECK=OFF, or give marquill_add_product_installer "
                         "NO_CHECK, to embed it anyway)\n" % (args.payload, e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
