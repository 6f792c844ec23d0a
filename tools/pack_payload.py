#!/usr/bin/env python3
"""Builds the installer's payload archive and the assembler file that embeds it.

A folder is zipped deterministically: entries sorted by name, fixed times,
folders as folder entries, symbolic links as link entries, "metaData/" stored
and everything else deflated. A ready .zip is used byte for byte.

Unless --no-check is given, the archive is refused when the installer built
from it could only fail at start-up, or could write outside its folders.
"""

import argparse
import os
import posixpath
import stat
import sys
import zipfile

CHUNK_SIZE = 1000000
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


def write_archive(root, out_zip):
    with zipfile.ZipFile(out_zip, "w") as zf:
        for arc, kind, path in collect_entries(root):
            info = zipfile.ZipInfo(arc, date_time=FIXED_TIME)
            info.create_system = 3  # Unix, so the file type bits below are honoured
            if kind == "dir":
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
                info.compress_type = zipfile.ZIP_STORED
                zf.writestr(info, b"")
            elif kind == "link":
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                info.compress_type = zipfile.ZIP_STORED
                zf.writestr(info, os.readlink(path).encode("utf-8"))
            else:
                info.external_attr = (stat.S_IFREG | 0o644) << 16
                stored = arc.startswith("metaData/")
                info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    data = f.read()
                zf.writestr(info, data, compresslevel=None if stored else 9)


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


def item_folder_of(name):
    """The top folder an entry is installed below: 'AAX/X.aaxplugin/' style items keep two levels."""
    parts = name.split("/")
    if parts[0] == "AAX" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def check_archive(zf):
    infos = zf.infolist()
    names = [i.filename for i in infos]
    problems = []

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
    if product:
        def has_prefix(prefix):
            return any(n.startswith(prefix) for n in names)

        expected_files = ["VST 64bit/%s.dll" % product, "VST3 64bit/%s.vst3" % product]
        if has_prefix("VST 32bit"):
            expected_files.append("VST 32bit/%s.dll" % product)
        if has_prefix("VST3 32bit"):
            expected_files.append("VST3 32bit/%s.vst3" % product)
        for item in expected_files:
            if item not in names:
                problems.append("item '%s' is missing" % item)
        aax = "AAX/%s.aaxplugin/" % product
        if not has_prefix(aax):
            problems.append("item '%s' is missing" % aax)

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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("payload", help="payload folder or .zip archive")
    parser.add_argument("--zip", required=True, help="where the archive is written")
    parser.add_argument("--asm", help="where the assembler file is written")
    parser.add_argument("--no-check", action="store_true", help="embed the payload even if it would fail")
    args = parser.parse_args()

    try:
        if os.path.isdir(args.payload):
            write_archive(args.payload, args.zip + ".tmp")
            os.replace(args.zip + ".tmp", args.zip)
        elif os.path.isfile(args.payload):
            if os.path.abspath(args.payload) != os.path.abspath(args.zip):
                with open(args.payload, "rb") as src, open(args.zip + ".tmp", "wb") as dst:
                    dst.write(src.read())
                os.replace(args.zip + ".tmp", args.zip)
        else:
            raise PayloadError("  - '%s' is neither a folder nor a file" % args.payload)

        if not args.no_check:
            try:
                with zipfile.ZipFile(args.zip) as zf:
                    check_archive(zf)
            except zipfile.BadZipFile:
                raise PayloadError("  - '%s' is not a zip archive" % args.payload)

        if args.asm:
            write_assembler(args.zip, args.asm, os.path.getsize(args.zip))
    except PayloadError as e:
        sys.stderr.write("Marquill: the payload '%s' cannot be embedded:\n%s\n"
                         "(configure with -DMARQUILL_PAYLOAD_CHECK=OFF to embed it anyway)\n" % (args.payload, e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
