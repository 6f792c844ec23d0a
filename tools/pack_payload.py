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

Unless --no-check is given, the payload is judged as the installer and Windows
will take it (judge_payload), and refused when an installer built from it would
fail, install what no host loads, or could never be updated or removed. Every
refusal names the entry, the rule and the fix. With --no-check a ready .zip is
embedded byte for byte, unread.

Entries are read and written in bounded pieces, never whole. The archive and
the assembler file are written only when their bytes change, and the packer
runs at every build: what is embedded follows the payload's bytes, whatever
their files' times say.

    pack_payload.py PAYLOAD --zip OUT.zip --asm OUT.S   pack, check and embed
    pack_payload.py PAYLOAD --check-only                judge a folder or .zip, write nothing
    pack_payload.py PAYLOAD --check-only --part NAME=PATH... [--pending NAME]...
                                                        judge the payload a build will assemble at PAYLOAD
                                                        from its parts, before the build makes the parts
                                                        still PENDING
    pack_payload.py FILE --product-name                 the product name a productName.txt gives
    pack_payload.py FILE --text                         a text file read as the installer reads it
"""

import argparse
import hashlib
import json
import io
import os
import posixpath
import re
import stat
import struct
import sys
import unicodedata
import zipfile
import zlib

CHUNK_SIZE = 1000000
PIECE = 1 << 20  # what is read or written at a time
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
DEFAULT_MAKER = "Orvessa"
DEFAULT_LIBRARY_PATTERN = "*.orv3;*.orv3_relocated;*.txt"

# The installer reads the classic end record only, and the archive lies in a 32-bit image.
MOST_ENTRIES = 0xFFFF
MOST_BYTES = 0x7FFFFFFF
# An update or removal refuses to delete more files than this from a bundle, or library files.
REMOVAL_LIMIT = 150
# The installer is not long-path aware: MAX_PATH less the terminating null.
LONGEST_PATH = 259

REQUIRED_TEXTS = [
    ("metaData/productName.txt", "product name"),
    ("metaData/productNameAdd.txt", "edition suffix"),
    ("metaData/version.txt", "version"),
    ("metaData/license.txt", "licence text"),
]
# Shown in one line of the header or the setup log: a line break clips them.
ONE_LINE_TEXTS = ["metaData/productName.txt", "metaData/productNameAdd.txt", "metaData/version.txt",
                  "metaData/FullName.txt"]
# The installer offers a page when any entry name starts with its folder's name.
PAGE_FOLDERS = ["ContentLibrary", "VST 32bit", "VST 64bit", "VST3 32bit", "VST3 64bit", "AAX"]
KNOWN_FOLDERS = ["metaData"] + PAGE_FOLDERS
MACOS_RESOURCES = "__MACOSX"  # resource forks and extended attributes that macOS archivers put beside the files
MACOS_LEFTOVERS = ".DS_Store"  # and "._<name>" AppleDouble files
RESERVED_DEVICES = {"CON", "PRN", "AUX", "NUL"} | {"%s%s" % (d, n) for d in ("COM", "LPT")
                                                   for n in list("123456789") + ["\u00b9", "\u00b2", "\u00b3"]}
WINDOWS_FORBIDDEN = '<>:"/\\|?*'
MACHINES = {0x14c: "32-bit (x86, machine 0x14c)", 0x8664: "64-bit (x64, machine 0x8664)",
            0xaa64: "ARM64 (machine 0xaa64)", 0x1c4: "ARM (machine 0x1c4)"}
# The library files no update replaces and no uninstallation removes, named at most this many at a time.
MOST_NAMED = 10


class Refusal:
    """One reason a payload cannot be embedded: the entry (or entries) it is about, the rule it
    breaks and how the maker fixes it."""

    def __init__(self, entry, rule, fix):
        self.entry, self.rule, self.fix = entry, rule, fix

    def __str__(self):
        return "  - entry: %s\n    rule:  %s\n    fix:   %s" % (self.entry, self.rule, self.fix)


class PayloadError(Exception):
    def __init__(self, refusals):
        self.refusals = refusals if isinstance(refusals, list) else [refusals]
        super().__init__(refusal_list(self.refusals))


def refusal_list(refusals, most=20):
    """The refusals; a long list keeps its first ones and says how many more there are."""
    shown = [str(r) for r in refusals[:most]]
    if len(refusals) > most:
        shown.append("  ... and %d more" % (len(refusals) - most))
    return "\n".join(shown)


def shown(text):
    """Text for one line of a message: control characters written as escapes."""
    return "".join(c if ord(c) >= 0x20 and ord(c) != 0x7f else repr(c)[1:-1] for c in text)


def quoted(name):
    return "'%s'" % shown(name)


# ---------------------------------------------------------------------------
# Entries: what a payload is made of, from a folder or from a ready .zip, read on demand

class Entry:
    """An entry of the payload: its archive name (folders end in '/'), kind ('dir', 'file' or
    'link'), inflated size, and how to open its bytes (a link's bytes are its target)."""

    __slots__ = ("name", "kind", "size", "opener")

    def __init__(self, name, kind, size, opener):
        self.name, self.kind, self.size, self.opener = name, kind, size, opener

    def read(self, most=None):
        """The entry's bytes, at most MOST of them."""
        with self.opener() as f:
            return f.read() if most is None else f.read(most)

    def pieces(self):
        with self.opener() as f:
            while True:
                piece = f.read(PIECE)
                if not piece:
                    return
                yield piece


class PendingEntry(Entry):
    """A plug-in item that the build makes later than the check runs: it stands where the item will
    lie, and nothing is judged of its bytes."""

    __slots__ = ()

    def __init__(self, name):
        super().__init__(name, "file", 0, lambda: io.BytesIO(b""))


def is_macos_leftover(name):
    parts = name.rstrip("/").split("/")
    return parts[0] == MACOS_RESOURCES or parts[-1] == MACOS_LEFTOVERS or parts[-1].startswith("._")


def folder_entries(root):
    """The canonical entries of a folder, sorted by name; returns (entries, notes)."""
    entries, left_out, problems = [], 0, []
    for current, dirs, files in os.walk(root, followlinks=False):
        rel_dir = os.path.relpath(current, root)
        rel_dir = "" if rel_dir == "." else rel_dir.replace(os.sep, "/")
        for name in dirs + files:
            path = os.path.join(current, name)
            arc = (rel_dir + "/" + name) if rel_dir else name
            try:
                arc.encode("utf-8")
            except UnicodeEncodeError:
                shown = arc.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
                problems.append(Refusal(quoted(shown), "the name is not UTF-8, so no one can tell which name Windows "
                                        "would get", "rename it on a system that names files in UTF-8"))
                if name in dirs:
                    dirs.remove(name)
                continue
            if is_macos_leftover(arc):
                left_out += 1
                if name in dirs:
                    dirs.remove(name)
                continue
            if os.path.islink(path):
                target = os.readlink(path).encode("utf-8", "surrogateescape")
                entries.append(Entry(arc, "link", len(target), lambda target=target: io.BytesIO(target)))
            elif os.path.isdir(path):
                entries.append(Entry(arc + "/", "dir", 0, lambda: io.BytesIO(b"")))
            else:
                entries.append(Entry(arc, "file", os.path.getsize(path), lambda path=path: open(path, "rb")))
    if problems:
        raise PayloadError(problems)
    entries.sort(key=lambda e: e.name)
    return entries, leftover_notes(left_out)


def leftover_notes(left_out):
    if not left_out:
        return []
    return ["left out %d macOS entr%s ('%s/', '%s', '._*')" % (left_out, "y" if left_out == 1 else "ies",
                                                            MACOS_RESOURCES, MACOS_LEFTOVERS)]


READABLE_METHODS = {zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA}
METHOD_NAMES = {1: "Shrink", 6: "Implode", 9: "Deflate64", 10: "old IBM TERSE", 18: "IBM TERSE", 19: "IBM LZ77",
                93: "Zstandard", 94: "MP3", 95: "XZ", 96: "JPEG", 97: "WavPack", 98: "PPMd", 99: "AES encryption"}
UNICODE_PATH_EXTRA = 0x7075  # Info-ZIP's UTF-8 copy of a name stored in a code page
RECREATE = "re-create the archive from the product's folder with a tool that can read it (or let the build pack " \
           "the folder itself)"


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


def is_link(info):
    return stat.S_ISLNK(info.external_attr >> 16)


class EntryStream:
    """An entry of a ready archive read in pieces; every reader's failure (bad CRC, damaged data,
    a missing header) is a refusal naming the entry."""

    def __init__(self, zf, info, shown):
        self.shown = shown
        self.stream = self.guard(lambda: zf.open(info))

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stream.close()

    def guard(self, step):
        try:
            return step()
        except Exception as e:
            raise PayloadError(Refusal(quoted(self.shown), "it cannot be read: %s" % (str(e) or type(e).__name__),
                                       RECREATE))

    def read(self, size=-1):
        return self.guard(lambda: self.stream.read(size))


def ready_zip_entries(zf):
    """Reads a ready archive's directory into canonical entries; returns (entries, notes) or raises PayloadError."""
    problems = []
    files, folders, left_out, backslashed = {}, set(), 0, 0

    for info in zf.infolist():
        name = decode_name(info)
        shown = name
        while name.startswith("./"):
            name = name[2:]
        if name == "":
            continue
        if is_macos_leftover(name):
            left_out += 1
            continue
        if "\\" in name:
            backslashed += 1
            problems.append(Refusal(quoted(shown), "the entry separates its folders with backslashes '\\'; zip "
                                    "archives separate them with '/'", RECREATE))
            continue
        if is_folder_entry(info, name):
            folders.add(name.rstrip("/") + "/")
            continue
        if info.flag_bits & 0x1:
            problems.append(Refusal(quoted(shown), "the entry is encrypted", "archive it without a password"))
            continue
        if info.compress_type not in READABLE_METHODS:
            method = METHOD_NAMES.get(info.compress_type, zipfile.compressor_names.get(info.compress_type, "unknown"))
            problems.append(Refusal(quoted(shown), "the entry is compressed with method %d (%s), which the packer "
                                    "cannot read" % (info.compress_type, method),
                                    "archive it with deflate (or stored), or " + RECREATE))
            continue
        if name in files:
            problems.append(Refusal(quoted(shown), "the entry appears more than once",
                                    "archive each file once"))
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
            problems.append(Refusal(quoted(shown), "the entry is a file, but '%s' lies inside it"
                                    % (inside or [name + "/"])[0], "rename the file or the folder"))

    # The Finder's Compress and many scripts archive the product's folder itself rather than what is in it.
    tops = {name.split("/")[0] for name in list(files) + list(folders)}
    if len(tops) == 1 and "%s/metaData/" % next(iter(tops)) in folders:
        top = next(iter(tops))
        problems.append(Refusal("'%s/'" % top, "every entry lies inside the folder '%s/'" % top,
                                "archive what is inside the product's folder, not the folder itself"))

    if problems:
        raise PayloadError(problems)

    entries = [Entry(name, "dir", 0, lambda: io.BytesIO(b"")) for name in folders]
    for name, (kind, info, shown) in files.items():
        entries.append(Entry(name, kind, info.file_size,
                             lambda info=info, shown=shown: EntryStream(zf, info, shown)))
    entries.sort(key=lambda e: e.name)
    return entries, leftover_notes(left_out)


def open_ready_zip(source):
    try:
        return zipfile.ZipFile(source)
    except zipfile.BadZipFile as e:
        problem = "it is not a zip archive (%s)" % e
    except (UnicodeDecodeError, ValueError, OSError, EOFError) as e:
        problem = "it cannot be read as a zip archive: %s" % e
    raise PayloadError(Refusal(quoted(source), problem, "give the product's folder, or a .zip archive of it"))


# ---------------------------------------------------------------------------
# Product values, read exactly as the installer reads them (juce::String::createStringFromData)

# The Windows-1252 code page as JUCE maps it; the five bytes that code page leaves undefined become U+0007.
WINDOWS_1252_HIGH = [0x20AC, 0x0007, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0007, 0x017D, 0x0007,
                     0x0007, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0007, 0x017E, 0x0178]


def juce_accepts_utf8(data):
    """Whether JUCE takes the bytes for UTF-8 (CharPointer_UTF8::isValidString, up to a null)."""
    pos, left = 0, len(data)
    while True:
        left -= 1
        if left < 0 or data[pos] == 0:
            return True
        byte = data[pos]
        pos += 1
        if byte < 0x80:
            continue
        bit, extra = 0x40, 0
        while byte & bit:
            if bit < 8:
                return False
            extra += 1
            bit >>= 1
            if bit == 8 and extra > left:
                return False
        if extra == 0:
            return False
        left -= extra
        if left < 0:
            return False
        for _ in range(extra):
            if data[pos] & 0xc0 != 0x80:
                return False
            pos += 1


class TextReading:
    """A text entry as the installer reads it: the value, and what the check must say about the
    reading (None when it is plain UTF-8 or UTF-16)."""

    def __init__(self, value, encoding, doubt=None):
        self.value, self.encoding, self.doubt = value, encoding, doubt


def read_text(data):
    """Reads a text entry's bytes as the installer does: UTF-16 with a byte-order mark, else UTF-8
    (a UTF-8 byte-order mark skipped), else Windows-1252; a single byte is that character, and the
    value ends at its first null character."""
    if len(data) == 0:
        return TextReading("", "empty")
    if len(data) == 1:
        return TextReading(chr(data[0]) if data[0] else "", "one byte")
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        units = data[2:2 + (len(data) // 2 - 1) * 2]
        value = units.decode("utf-16-le" if data[:2] == b"\xff\xfe" else "utf-16-be", "surrogatepass")
        return TextReading(value.split("\0")[0], "UTF-16")
    body = data[3:] if data[:3] == b"\xef\xbb\xbf" else data
    if juce_accepts_utf8(body):
        try:
            return TextReading(body.decode("utf-8").split("\0")[0], "UTF-8")
        except UnicodeDecodeError:
            # Overlong forms or encoded surrogates: JUCE reads them its own way, no tool the same.
            return TextReading(body.decode("utf-8", "replace").split("\0")[0], "UTF-8",
                               "it is not valid UTF-8 (overlong or surrogate sequences)")
    value = "".join(chr(b) if b < 0x80 or b >= 0xa0 else chr(WINDOWS_1252_HIGH[b - 0x80]) for b in body)
    return TextReading(value.split("\0")[0], "Windows-1252")


def juce_trim_is_empty(text):
    return all(c.isspace() or c in "\0" for c in text)


def is_safe_file_name(name):
    """The installer's own rule for the product name, which becomes part of every item's path."""
    if juce_trim_is_empty(name) or all(c in ". " for c in name):
        return False
    return not any(ord(c) < 0x20 or ord(c) == 0x7f or c in WINDOWS_FORBIDDEN for c in name)


def windows_name_problem(component):
    """Why Windows cannot create a file or folder of this name, or creates it under another, or None."""
    bad = sorted({c for c in component if c in WINDOWS_FORBIDDEN or ord(c) < 0x20})
    if bad:
        shown = " ".join(repr(c)[1:-1] if ord(c) < 0x20 else c for c in bad)
        return "it holds %s, which Windows does not allow in a name" % shown
    if component.endswith(".") or component.endswith(" "):
        return "it ends in a %s, which Windows strips: the file would get another name" % (
            "dot" if component.endswith(".") else "blank")
    device = component.split(".")[0].rstrip(" ").upper()
    if device in RESERVED_DEVICES:
        return "'%s' is a device name on Windows, with or without an extension" % component.split(".")[0]
    return None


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


def product_name_problem(product):
    if "\r" in product or "\n" in product:
        return "it holds a line break"
    if not is_safe_file_name(product):
        return "it cannot be a Windows file name"
    return windows_name_problem(product)


def print_text(path):
    """Writes the code points of the text file at PATH as the installer reads it, in hexadecimal."""
    with open(path, "rb") as f:
        reading = read_text(f.read())
    sys.stdout.write(" ".join("%04x" % ord(c) for c in reading.value) + "\n")
    return 0


# ---------------------------------------------------------------------------
# The check

def library_patterns(pattern):
    """The installer's search patterns: separated by ';' or ',', trimmed, quotes only protecting them."""
    patterns = []
    for token in re.findall(r'"[^"]*"|\'[^\']*\'|[^;,]+', pattern):
        token = token.strip()
        if len(token) >= 2 and token[0] in "\"'" and token[-1] == token[0]:
            token = token[1:-1]
        if token:
            # JUCE's wildcards: '*' and '?' only, letter case ignored.
            regex = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in token.lower())
            patterns.append(re.compile(regex + r"\Z", re.DOTALL))
    return patterns


def matches_library_pattern(file_name, patterns):
    lower = file_name.lower()
    return any(p.match(lower) for p in patterns)


def utf16_length(text):
    return len(text.encode("utf-16-le", "surrogatepass")) // 2


def default_roots(maker, product):
    """The longest default folder of each top-level folder on a 64-bit Windows, with the maker's folder."""
    pf, pf86 = "C:\\Program Files", "C:\\Program Files (x86)"
    return {
        "VST 64bit": pf + "\\Common Files\\Steinberg\\VST2\\" + maker,
        "VST 32bit": pf86 + "\\Common Files\\Steinberg\\VST2\\" + maker,
        "VST3 64bit": pf + "\\Common Files\\VST3\\" + maker,
        "VST3 32bit": pf86 + "\\Common Files\\VST3\\" + maker,
        "AAX": pf + "\\Common Files\\Avid\\Audio\\Plug-Ins\\" + maker,
        "ContentLibrary": "C:\\ProgramData\\%s\\%s\\Library.%s" % (maker, product, product),
    }


def plugin_items(product):
    """The five plug-in items as (folder, item, bundle binary, binary folders): the installer offers an item
    when the payload has an entry starting with its folder. A VST 3 is a single file or a bundle folder that
    keeps its binary below 'Contents/<architecture>/', as JUCE builds it for Windows; an AAX is a bundle
    with its binary in 'Contents/x64/'."""
    def vst3(folder, architecture):
        item = "%s/%s.vst3" % (folder, product)
        return folder, item, "%s/Contents/%s/%s.vst3" % (item, architecture, product)

    return [("VST 64bit", "VST 64bit/%s.dll" % product, None), ("VST 32bit", "VST 32bit/%s.dll" % product, None),
            vst3("VST3 64bit", "x86_64-win"), vst3("VST3 32bit", "x86-win"),
            ("AAX", "AAX/%s.aaxplugin/" % product, "AAX/%s.aaxplugin/Contents/x64/%s.aaxplugin" % (product, product))]


def layouts(item, binary):
    if item.endswith("/"):
        return "the bundle folder '%s' holding '%s'" % (item, binary[len(item):])
    if binary:
        return "the file '%s' or the bundle folder '%s/' holding '%s'" % (item, item, binary[len(item) + 1:])
    return "the file '%s'" % item


def expected_machine(name, product):
    """The architecture a plug-in binary at NAME must be built for, as (machine, place), or None."""
    binaries = {
        "VST 64bit/%s.dll" % product: 0x8664, "VST 32bit/%s.dll" % product: 0x14c,
        "VST3 64bit/%s.vst3" % product: 0x8664, "VST3 32bit/%s.vst3" % product: 0x14c,
    }
    if name in binaries:
        return binaries[name]
    parts = name.split("/")
    if len(parts) == 5 and parts[0] in ("VST3 64bit", "VST3 32bit") and parts[1] == product + ".vst3" \
            and parts[2] == "Contents" and parts[4] == product + ".vst3":
        return {"x86_64-win": 0x8664, "x86-win": 0x14c}.get(parts[3])
    if len(parts) == 5 and parts[0] == "AAX" and parts[1] == product + ".aaxplugin" and parts[2] == "Contents" \
            and parts[4] == product + ".aaxplugin":
        return {"x64": 0x8664, "Win32": 0x14c}.get(parts[3])
    return None


def pe_machine(entry):
    """The machine field of a PE binary's header, or None when the entry is no PE binary."""
    head = entry.read(4096)
    if len(head) < 0x40 or head[:2] != b"MZ":
        return None
    offset = struct.unpack_from("<I", head, 0x3c)[0]
    if offset + 6 > len(head):
        head = entry.read(min(offset + 6, 1 << 16))
    if offset + 6 > len(head) or head[offset:offset + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", head, offset + 4)[0]


def machine_name(machine):
    return MACHINES.get(machine, "machine 0x%x" % machine)


class Verdict:
    def __init__(self):
        self.refusals, self.warnings, self.values = [], [], {}

    def refuse(self, entry, rule, fix):
        self.refusals.append(Refusal(entry, rule, fix))

    def warn(self, entry, text):
        self.warnings.append("%s: %s" % (entry, text))


def judge_payload(entries, maker=DEFAULT_MAKER, library_pattern=DEFAULT_LIBRARY_PATTERN):
    """Judges a payload's entries (sorted by name) as the installer and Windows will take them; returns a
    Verdict whose refusals say what an installer built from it would get wrong, and how to fix it."""
    verdict = Verdict()
    refuse = verdict.refuse
    by_name = {e.name: e for e in entries}
    first_by_lower = {}
    for e in entries:
        first_by_lower.setdefault(e.name.lower(), e)

    # The sizes the installer can hold (the written archive is measured as it is written).
    if len(entries) > MOST_ENTRIES:
        refuse("the whole payload (%d entries)" % len(entries),
               "an installer can carry at most %d entries" % MOST_ENTRIES,
               "ship fewer files, for example by packing a content library's small files into larger ones")
    for e in entries:
        if e.size > MOST_BYTES:
            refuse(quoted(e.name), "the entry inflates to %d bytes, more than the %d an installer can hold"
                   % (e.size, MOST_BYTES), "ship it in smaller files")
            break

    # Names that could write outside the installer's folders: nothing else is judged of them.
    for e in entries:
        reason = unsafe_name_reason(e.name)
        if reason:
            refuse(quoted(e.name), "the name %s: it would be written outside its folder" % reason,
                   "name it relative to the payload, without '..'")
    entries = [e for e in entries if not unsafe_name_reason(e.name)]
    by_name = {e.name: e for e in entries}

    # Names that Windows cannot create, or creates as something else.
    for e in entries:
        component = e.name.rstrip("/").split("/")[-1]
        problem = windows_name_problem(component)
        if problem:
            fix = "leave it out (a macOS folder icon)" if component == "Icon\r" else "rename it"
            refuse(quoted(e.name), problem, fix)

    # Two names Windows takes for one: letter case by Unicode's simple mappings, and normalisation.
    seen = {}
    for e in entries:
        name = e.name.rstrip("/")
        key = "".join(c.upper() if len(c.upper()) == 1 else c for c in unicodedata.normalize("NFC", name))
        other = seen.setdefault(key, e.name)
        if other.rstrip("/") != name:
            if unicodedata.normalize("NFC", other.rstrip("/")) == unicodedata.normalize("NFC", name):
                rule = ("the two names differ only in Unicode normalisation (composed against decomposed "
                        "letters, as macOS writes them)")
            else:
                rule = "the two names differ only in letter case, which Windows takes for one name"
            refuse("%s and %s" % (quoted(other), quoted(e.name)), rule, "keep one of them, or rename one")

    # The top level: what the installer knows, and names it mistakes for a page's folder.
    tops = {}
    for e in entries:
        top, _, rest = e.name.partition("/")
        tops.setdefault(top, "dir" if rest or e.kind == "dir" else e.kind)
    known = ", ".join("'%s/'" % f for f in KNOWN_FOLDERS)
    for top, kind in sorted(tops.items()):
        page = next((p for p in PAGE_FOLDERS if top.startswith(p)), None)
        if kind == "dir" and top in KNOWN_FOLDERS:
            continue
        if kind == "dir":
            near = next((f for f in KNOWN_FOLDERS if re.sub(r"[\s_-]", "", f).lower()
                         == re.sub(r"[\s_-]", "", top).lower()), None)
            refuse(quoted(top + "/"), "a top-level folder the installer does not know%s; it knows %s"
                   % (" (it begins with '%s', so the installer offers that page and then finds no '%s/')"
                      % (page, page) if page else ", so nothing in it is installed", known),
                   "rename it '%s/'" % near if near else "rename it to one of those, or leave it out")
        elif page:
            refuse(quoted(top), "a top-level %s whose name begins with the page folder name '%s': the installer "
                   "offers that page and then finds no '%s/' (\"Internal Error\" for every user)"
                   % ("link" if kind == "link" else "file", page, page),
                   "rename it so that it does not begin with '%s', or put what it holds into '%s/'" % (page, page))

    # The product values, as the installer reads them.
    for entry_name, label in REQUIRED_TEXTS + [("metaData/FullName.txt", "full name")]:
        e = first_by_lower.get(entry_name.lower())
        reading = read_text(e.read(PIECE * 16) if e is not None and e.kind == "file" else b"")
        verdict.values[entry_name] = reading.value
        if e is not None and e.kind != "file":
            refuse(quoted(e.name), "the %s must be a file" % label, "put the text itself there")
            continue
        if reading.doubt:
            refuse(quoted(entry_name), "the %s is read by the installer as %s: %s" % (label, reading.encoding,
                                                                                       reading.doubt),
                   "save it as UTF-8")
        elif reading.encoding == "Windows-1252":
            verdict.warn(quoted(entry_name), "not UTF-8, read as Windows-1252: %r" % reading.value)
        if entry_name in REQUIRED_TEXTS_NAMES and reading.value == "":
            refuse(quoted(entry_name), "the %s is missing or empty: the installer stops at start-up" % label,
                   "write the %s into '%s'" % (label, entry_name))
        elif entry_name in ONE_LINE_TEXTS and ("\r" in reading.value or "\n" in reading.value):
            refuse(quoted(entry_name), "the %s holds a line break, and the installer shows it in one line "
                   "(clipped) as it is stored" % label,
                   "save it as one line, without a final line break")
        elif entry_name in ONE_LINE_TEXTS and any(ord(c) < 0x20 for c in reading.value):
            refuse(quoted(entry_name), "the %s holds control characters" % label,
                   "save it as UTF-8 without them")
    if "metaData/logo.svg".lower() not in first_by_lower:
        refuse("'metaData/logo.svg'", "the logo is missing: the installer stops at start-up",
               "add the logo (SVG, PNG or JPEG data)")

    product = verdict.values["metaData/productName.txt"]
    if product and not is_safe_file_name(product):
        refuse("'metaData/productName.txt'", "the product name %r cannot be a Windows file name, and it names "
               "every item" % product, "name the product without < > : \" / \\ | ? * and control characters")
        product = ""

    judge_links(entries, by_name, verdict)
    if product:
        judge_items(entries, by_name, first_by_lower, product, verdict)
        judge_removal_counts(entries, by_name, product, library_pattern, verdict)
        judge_library_reach(entries, by_name, library_pattern, verdict)
        judge_path_lengths(entries, maker, product, verdict)
    return verdict


REQUIRED_TEXTS_NAMES = {name for name, _ in REQUIRED_TEXTS}


def unsafe_name_reason(name):
    if name.startswith("/") or name.startswith("\\"):
        return "is absolute"
    if len(name) >= 2 and name[1] == ":":
        return "starts with a drive"
    if ".." in name.replace("\\", "/").split("/"):
        return "climbs out of its folder with '..'"
    return None


def item_folder_of(name):
    """The top folder an entry is installed below: the bundles 'AAX/X.aaxplugin/' and 'VST3 64bit/X.vst3/'
    (or 32bit) keep two levels."""
    parts = name.split("/")
    if len(parts) > 2 and (parts[0] == "AAX"
                           or (parts[0] in ("VST3 64bit", "VST3 32bit") and parts[1].lower().endswith(".vst3"))):
        return "/".join(parts[:2])
    return parts[0]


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


def judge_links(entries, by_name, verdict):
    link_names = {e.name for e in entries if e.kind == "link"}
    for e in entries:
        if e.kind != "link" or unsafe_name_reason(e.name):
            continue
        target = e.read(PIECE).decode("utf-8", errors="replace")
        folder = item_folder_of(e.name)
        if target.startswith("/") or target.startswith("\\") or (len(target) >= 2 and target[1] == ":"):
            verdict.refuse(quoted(e.name), "the link points to the absolute path '%s', outside the payload" % target,
                           "make it point to a place inside its item, relative to the link")
            continue
        resolved = posixpath.normpath(posixpath.join(posixpath.dirname(e.name), target.replace("\\", "/")))
        if not (resolved == folder or resolved.startswith(folder + "/")):
            verdict.refuse(quoted(e.name), "the link points to '%s', outside its item '%s'" % (target, folder + "/"),
                           "make it point inside '%s/', or put the file itself there" % folder)
            continue
        # Read as text the path stays inside, but a link on the way could lead anywhere.
        through = link_on_the_way(e.name, target, link_names)
        if through:
            verdict.refuse(quoted(e.name), "the link points to '%s' through the link '%s'" % (target, through),
                           "make it point to the place itself")
            continue
        if resolved not in by_name and resolved + "/" not in by_name and resolved != folder:
            verdict.refuse(quoted(e.name), "the link points to '%s', which the payload does not hold (%s)"
                           % (target, resolved), "add what it points to, or leave the link out")


def judge_items(entries, by_name, first_by_lower, product, verdict):
    """Every item the installer would offer must be there in a layout it installs, built for the right
    architecture, and at least one must be offered."""
    names = [e.name for e in entries]

    def has_prefix(prefix):
        return any(n.startswith(prefix) for n in names)

    items = plugin_items(product)
    for folder, item, binary in items:
        if not has_prefix(folder):
            continue
        if item.endswith("/"):
            present = binary in by_name and by_name[binary].kind != "dir"
            file = binary if present else None
        else:
            # A bundle's binary is a file entry of its own, so a bundle with nothing in it has none.
            file = item if item in by_name else binary if binary in by_name else None
            present = file is not None
        if present and by_name[file].kind == "link":
            verdict.refuse(quoted(file), "%s is a link: a plug-in binary must be the file itself"
                           % ("the item" if file == item else "the bundle's binary"),
                           "put the binary itself there")
        bundle = item.rstrip("/")
        if not present and binary and has_prefix(bundle + "/"):
            # JUCE names the binary after the plug-in's PRODUCT_NAME, and the bundle may be another system's.
            inside = sorted(n[len(bundle) + 1:] for n in names if n.startswith(bundle + "/") and not n.endswith("/"))
            verdict.refuse("'%s/'" % bundle, "the bundle has no binary '%s'; it holds: %s"
                           % (binary[len(bundle) + 1:], ", ".join(inside[:5]) or "nothing"),
                           "give the Windows bundle of this product (a plug-in's product name must be the "
                           "product's, '%s')" % product)
        elif not present:
            verdict.refuse(quoted(item.rstrip("/")), "the item is missing, but the folder '%s' is there, so the "
                           "installer offers it; expected %s" % (folder + "/", layouts(item, binary)),
                           "add the item, or leave the folder '%s/' out" % folder)

        # What lies in an item's folder beside the item is never installed.
        for n in names:
            if n.startswith(folder + "/") and n != folder + "/" and n != bundle and not n.startswith(bundle + "/"):
                verdict.refuse(quoted(n), "the installer installs only '%s' from '%s/', so this entry is never "
                               "installed" % (item, folder), "leave it out")

    if not any(has_prefix(folder) for folder, _, _ in items):
        verdict.refuse("the whole payload", "it holds no plug-in, so the installer has nothing to offer",
                       "add at least one of: " + "; ".join(layouts(item, binary) for _, item, binary in items))

    # Binaries of the wrong architecture: hosts will not load them.
    for e in entries:
        if isinstance(e, PendingEntry):
            continue
        machine = expected_machine(e.name, product) if e.kind == "file" else None
        if machine is None:
            continue
        found = pe_machine(e)
        if found is None:
            verdict.warn(quoted(e.name), "no Windows binary (no PE header): no host will load it")
        elif found != machine:
            verdict.refuse(quoted(e.name), "the binary is %s, but this place is for %s binaries: hosts will not "
                           "load it" % (machine_name(found), machine_name(machine)),
                           "put the %s build here" % machine_name(machine).split(" (")[0])


def counted_files(entries, by_name, prefix):
    """The files below PREFIX that a removal's search counts: files, and links that are no folders."""
    counted = []
    for e in entries:
        if not e.name.startswith(prefix) or e.kind == "dir":
            continue
        if e.kind == "link":
            target = e.read(PIECE).decode("utf-8", errors="replace")
            resolved = posixpath.normpath(posixpath.join(posixpath.dirname(e.name), target))
            if resolved + "/" in by_name:
                continue
        counted.append(e)
    return counted


def judge_removal_counts(entries, by_name, product, library_pattern, verdict):
    """An update or removal deletes a bundle's files, and a library's files of the library pattern, only up
    to the installer's limit; past it every later installation stops with "Internal Error"."""
    for bundle, number in (("VST3 64bit/%s.vst3/" % product, 82468), ("VST3 32bit/%s.vst3/" % product, 82468),
                           ("AAX/%s.aaxplugin/" % product, 82468)):
        count = len(counted_files(entries, by_name, bundle))
        if count > REMOVAL_LIMIT:
            verdict.warn("'%s'" % bundle, "the bundle holds %d files, more than the %d that an update or removal "
                         "deletes from an earlier copy that no record of an installation describes (one installed "
                         "by hand or by an installer without records): there it stops with \"Internal Error\" %d; "
                         "copies this installer put there are replaced and removed through its record"
                         % (count, REMOVAL_LIMIT, number))
    patterns = library_patterns(library_pattern)
    matching = [e for e in counted_files(entries, by_name, "ContentLibrary/")
                if matches_library_pattern(e.name.split("/")[-1], patterns)]
    if len(matching) > REMOVAL_LIMIT:
        verdict.warn("'ContentLibrary/'", "the content library holds %d files matching the library pattern '%s', "
                     "more than the %d that an update or removal deletes from an earlier library that no record of "
                     "an installation describes (one installed by hand or by an installer without records): there "
                     "it stops with \"Internal Error\" 57846; libraries this installer put there are replaced and "
                     "removed through its record" % (len(matching), library_pattern, REMOVAL_LIMIT))


def judge_library_reach(entries, by_name, library_pattern, verdict):
    """An update replaces, and an uninstallation removes, only the library files that match the library
    pattern: the others stay on the machine for good, though the confirmation lists the library as removed."""
    patterns = library_patterns(library_pattern)
    if not patterns:
        return
    missed = [e.name for e in counted_files(entries, by_name, "ContentLibrary/")
              if not matches_library_pattern(e.name.split("/")[-1], patterns)]
    if not missed:
        return
    named = ", ".join(quoted(n) for n in missed[:MOST_NAMED])
    if len(missed) > MOST_NAMED:
        named += " and %d more" % (len(missed) - MOST_NAMED)
    verdict.warn("'ContentLibrary/'", "%d file%s match%s none of the library pattern '%s', so no update replaces "
                 "%s and no uninstallation removes %s: %s (give LIBRARY_PATTERN, or "
                 "-DMARQUILL_LIBRARY_PATTERN, a pattern for every kind of file the library holds)"
                 % (len(missed), "" if len(missed) == 1 else "s", "es" if len(missed) == 1 else "", library_pattern,
                    "it" if len(missed) == 1 else "them", "it" if len(missed) == 1 else "them", named))


def judge_path_lengths(entries, maker, product, verdict):
    """Installed paths below the default folders must fit Windows' 259 characters."""
    roots = default_roots(maker, product)
    for e in entries:
        top, _, rest = e.name.rstrip("/").partition("/")
        if top not in roots or not rest:
            continue
        path = roots[top] + "\\" + rest.replace("/", "\\")
        length = utf16_length(path)
        if length > LONGEST_PATH:
            verdict.refuse(quoted(e.name), "installed as '%s' (%d characters) below the default folder, longer "
                           "than the %d characters Windows allows" % (path, length, LONGEST_PATH),
                           "shorten its names by at least %d characters" % (length - LONGEST_PATH))


def judge_identity(maker, library_pattern):
    """The maker's name becomes a folder name below every default folder."""
    problems = []
    if not is_safe_file_name(maker) or windows_name_problem(maker):
        problems.append(Refusal("the maker name %r" % maker, windows_name_problem(maker)
                                or "it cannot be a Windows folder name",
                                "give MAKER (or -DMARQUILL_MAKER) a plain folder name"))
    if not library_patterns(library_pattern):
        problems.append(Refusal("the library pattern %r" % library_pattern, "it holds no pattern",
                                "give LIBRARY_PATTERN (or -DMARQUILL_LIBRARY_PATTERN) such as '*.wav;*.txt'"))
    return problems


# ---------------------------------------------------------------------------
# Writing

def write_canonical(entries, out_zip):
    """Writes the entries, in the given order, the one way the installer reads, in bounded pieces;
    refuses at the first entry that takes the archive past what an installer can hold."""
    with zipfile.ZipFile(out_zip, "w") as zf:
        for e in entries:
            info = zipfile.ZipInfo(e.name, date_time=FIXED_TIME)
            info.create_system = 3  # Unix, so the file type bits below are honoured
            if e.kind == "dir":
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
                info.compress_type = zipfile.ZIP_STORED
                zf.writestr(info, b"")
            elif e.kind == "link":
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                info.compress_type = zipfile.ZIP_STORED
                zf.writestr(info, e.read())
            else:
                info.external_attr = (stat.S_IFREG | 0o644) << 16
                stored = e.name.startswith("metaData/")
                info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
                if not stored:
                    info._compresslevel = 9
                info.file_size = e.size
                with zf.open(info, "w") as out:
                    for piece in e.pieces():
                        out.write(piece)
            if zf.fp.tell() > MOST_BYTES:
                raise PayloadError(Refusal(quoted(e.name), "the archive grows past %d bytes with this entry, more "
                                           "than an installer can hold" % MOST_BYTES,
                                           "ship a smaller product (the archive holds its files compressed)"))


def write_if_changed(tmp, out):
    """Moves TMP to OUT unless OUT already holds the same bytes (then its time stays, and nothing that
    depends on it is built again)."""
    if os.path.exists(out) and file_digest(tmp) == file_digest(out):
        os.remove(tmp)
        return False
    os.replace(tmp, out)
    return True


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(PIECE), b""):
            digest.update(piece)
    return digest.digest()


def copy_file(source, out):
    with open(source, "rb") as src, open(out, "wb") as dst:
        for piece in iter(lambda: src.read(PIECE), b""):
            dst.write(piece)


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
    text = "\n".join(lines)
    if os.path.exists(out_asm):
        with open(out_asm) as f:
            if f.read() == text:
                return
    tmp = out_asm + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, out_asm)


def listing(entries):
    """What the checked archive holds, one line per entry: kind, size and name, in archive order."""
    return "".join("%s\t%d\t%s\n" % (e.kind, e.size, e.name) for e in entries)


# ---------------------------------------------------------------------------
# The command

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


def input_digest(payload, args, entries):
    """What the outputs are made from: the packer, its settings and the payload's bytes (never file times)."""
    digest = hashlib.sha256()
    with open(os.path.abspath(__file__), "rb") as f:
        digest.update(f.read())
    digest.update(repr((args.maker, args.library_pattern, args.no_check, os.path.abspath(args.zip),
                        args.asm and os.path.abspath(args.asm), args.list)).encode("utf-8"))
    if os.path.isfile(payload):
        digest.update(file_digest(payload))
    else:
        for e in entries:
            digest.update(repr((e.name, e.kind, e.size)).encode("utf-8", "surrogateescape"))
            for piece in e.pieces():
                digest.update(piece)
    return digest.hexdigest()


def up_to_date(stamp, digest, outputs):
    if not all(os.path.exists(o) for o in outputs) or not os.path.exists(stamp):
        return False
    with open(stamp) as f:
        return f.read() == digest


def say(payload, lines, prefix=""):
    for line in lines:
        print("Marquill: the payload '%s': %s%s" % (payload, prefix, line))


def pack(args):
    outputs = [args.zip] + ([args.asm] if args.asm else []) + ([args.list] if args.list else [])
    stamp = args.zip + ".inputs"
    raw_zip = os.path.isfile(args.payload) and args.no_check
    entries, notes, zf = (None, [], None) if raw_zip else read_payload(args.payload)
    try:
        digest = input_digest(args.payload, args, entries)
        if up_to_date(stamp, digest, outputs):
            return
        say(args.payload, notes)
        if not args.no_check:
            problems = judge_identity(args.maker, args.library_pattern)
            verdict = judge_payload(entries, args.maker, args.library_pattern)
            say(args.payload, verdict.warnings, "warning: ")
            if problems or verdict.refusals:
                raise PayloadError(problems + verdict.refusals)

        tmp = args.zip + ".tmp"
        if raw_zip:
            copy_file(args.payload, tmp)
        else:
            try:
                write_canonical(entries, tmp)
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


def part_entries(parts, pending):
    """The entries of a payload that a build assembles from PARTS ((archive name, path) pairs: a folder
    or a file each) and from the PENDING items it makes first, as the assembled folder will hold them.
    A part whose path is not there yet is pending too."""
    entries, notes, folders = [], [], set()
    for name, path in parts:
        if os.path.isdir(path):
            inside, part_notes = folder_entries(path)
            notes += part_notes
            entries.append(Entry(name + "/", "dir", 0, lambda: io.BytesIO(b"")))
            entries += [Entry(name + "/" + e.name, e.kind, e.size, e.opener) for e in inside]
        elif os.path.isfile(path):
            entries.append(Entry(name, "file", os.path.getsize(path), lambda path=path: open(path, "rb")))
        elif name != "ContentLibrary":
            pending = pending + [name]
    for name, _ in parts:
        folders.update(name.rsplit("/", i)[0] for i in range(1, name.count("/") + 1))
    for name in pending:
        entries.append(PendingEntry(name))
        folders.update(name.rsplit("/", i)[0] for i in range(1, name.count("/") + 1))
    entries += [Entry(f + "/", "dir", 0, lambda: io.BytesIO(b"")) for f in folders]
    unique = {}
    for e in entries:
        unique.setdefault(e.name, e)
    return sorted(unique.values(), key=lambda e: e.name), notes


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


def product_values(values):
    """What a Windows file's details show of the product: its name, full name and version."""
    product = values.get("metaData/productName.txt", "")
    return {"product": product, "fullName": values.get("metaData/FullName.txt", "") or product,
            "version": values.get("metaData/version.txt", "")}


def read_values(entries):
    """The product values as the installer reads them, judging nothing."""
    values = {}
    for name, _ in REQUIRED_TEXTS + [("metaData/FullName.txt", None)]:
        e = next((e for e in entries if e.name.lower() == name.lower() and e.kind == "file"), None)
        values[name] = read_text(e.read(PIECE * 16)).value if e is not None else ""
    return values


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
        if args.no_check:
            values = read_values(entries)
        else:
            say(args.payload, notes)
            problems = judge_identity(args.maker, args.library_pattern)
            verdict = judge_payload(entries, args.maker, args.library_pattern)
            say(args.payload, [with_sources(w, parts) for w in verdict.warnings], "warning: ")
            if problems or verdict.refusals:
                for r in verdict.refusals:
                    r.entry = with_sources(r.entry, parts)
                raise PayloadError(problems + verdict.refusals)
            values = verdict.values
        if args.values:
            with open(args.values, "w", encoding="utf-8") as f:
                json.dump(product_values(values), f)
    finally:
        if zf is not None:
            zf.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("payload", help="payload folder or .zip archive")
    parser.add_argument("--zip", help="where the archive is written")
    parser.add_argument("--asm", help="where the assembler file is written")
    parser.add_argument("--list", help="where the checked archive's entries are listed (kind, size, name)")
    parser.add_argument("--no-check", action="store_true", help="embed the payload even if it would fail")
    parser.add_argument("--check-only", action="store_true", help="only judge the payload; write nothing")
    parser.add_argument("--part", action="append", default=[], metavar="NAME=PATH",
                        help="with --check-only: the payload is assembled later, and NAME (such as metaData or "
                             "'VST3 32bit/Product.vst3') will be the folder or file PATH")
    parser.add_argument("--pending", action="append", default=[], metavar="NAME",
                        help="with --part: an item the build makes before it assembles the payload")
    parser.add_argument("--values", help="with --check-only: where the product's name, full name and version are "
                                         "written (JSON)")
    parser.add_argument("--maker", default=DEFAULT_MAKER,
                        help="the maker's folder name, below every default plug-in folder (default %(default)s)")
    parser.add_argument("--library-pattern", default=DEFAULT_LIBRARY_PATTERN,
                        help="the content library's files, patterns separated by ';' (default %(default)s)")
    parser.add_argument("--product-name", action="store_true",
                        help="only print the product name that PAYLOAD, a productName.txt, gives (for a build that "
                             "names the items it assembles)")
    parser.add_argument("--text", action="store_true",
                        help="only print the code points of PAYLOAD, a text file, as the installer reads it")
    args = parser.parse_args()
    if args.product_name:
        return print_product_name(args.payload)
    if args.text:
        return print_text(args.payload)
    if not args.zip and not args.check_only:
        parser.error("--zip is required")

    try:
        if args.check_only:
            check_only(args)
        else:
            pack(args)
    except PayloadError as e:
        # Correcting the payload is the only way: one embedded anyway fails for every user.
        sys.stderr.write("Marquill: the payload '%s' cannot be embedded:\n%s\nCorrect the payload, then %s again.\n"
                         % (args.payload, e, "configure" if args.check_only else "build"))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
