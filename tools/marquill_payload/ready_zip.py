"""A ready .zip read as the tools that write them mean it: folders implied by file names, code page 437 or
UTF-8 names, links, the methods the packer can inflate; what cannot be read is refused, naming the entry."""

import io
import stat
import zipfile
import zlib

from .entries import Entry, is_macos_leftover, leftover_notes
from . import zstd
from .refusals import PayloadError, Refusal, quoted

READABLE_METHODS = {zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA, zstd.METHOD}
# The packer's own archives hold Zstandard entries, and so may a maker's ready one.
zstd.teach_zipfile()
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
