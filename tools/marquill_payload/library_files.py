"""The content library outside the executable: its own archive, split into data files that lie beside the
installer (<installer name>-1.bin, -2.bin, ...), and the manifest the executable embeds, which names each data
file with its size and SHA-256, so that signing the executable protects the data files too."""

import hashlib
import os

from . import limits
from .canonical_zip import write_canonical
from .outputs import write_if_changed

LIBRARY_FOLDER = "ContentLibrary"
# The entry of the embedded archive that names the data files; the installer reads it by this name.
MANIFEST_ENTRY = "metaData/libraryFiles.txt"
MANIFEST_HEADER = "Marquill library files 1"

# Where the library goes (--library-outside): always beside the installer, always inside, or beside it once
# the payload would make the executable larger than limits.LIBRARY_OUTSIDE_ABOVE.
ROUTES = ("AUTO", "ON", "OFF")


def is_library_entry(entry):
    return entry.name == LIBRARY_FOLDER + "/" or entry.name.startswith(LIBRARY_FOLDER + "/")


def goes_outside(route, entries):
    """Whether the library of ENTRIES goes into data files. AUTO measures the payload's inflated bytes:
    what the archive takes is not known before it is written, and an incompressible library (samples
    mostly are) takes as much."""
    library = [e for e in entries if is_library_entry(e)]
    if not library or route == "OFF":
        return False
    if route == "ON":
        return True
    return sum(e.size for e in entries) > limits.LIBRARY_OUTSIDE_ABOVE


def data_file_names(base_name, count):
    return ["%s-%d.bin" % (base_name, number) for number in range(1, count + 1)]


def split_archive(archive, folder, base_name, part_size):
    """Cuts ARCHIVE into data files in FOLDER, each of at most PART_SIZE bytes, written only where their
    bytes change; data files of an earlier, longer split are removed. Returns (name, size, sha256 hex) of
    each, in order."""
    parts = []
    total = os.path.getsize(archive)
    count = max(1, (total + part_size - 1) // part_size)
    names = data_file_names(base_name, count)
    os.makedirs(folder, exist_ok=True)
    with open(archive, "rb") as source:
        for name in names:
            path = os.path.join(folder, name)
            tmp = path + ".tmp"
            digest = hashlib.sha256()
            left = min(part_size, total - source.tell())
            written = 0
            with open(tmp, "wb") as out:
                while left > 0:
                    piece = source.read(min(limits.PIECE, left))
                    if not piece:
                        break
                    out.write(piece)
                    digest.update(piece)
                    left -= len(piece)
                    written += len(piece)
            write_if_changed(tmp, path)
            parts.append((name, written, digest.hexdigest()))
    number = count + 1
    while True:
        stale = os.path.join(folder, "%s-%d.bin" % (base_name, number))
        if not os.path.exists(stale):
            break
        os.remove(stale)
        number += 1
    return parts


def manifest_text(parts, archive_size):
    """One line of header, the archive's whole size, then a line per data file: size, SHA-256, name (UTF-8,
    tabs between)."""
    lines = [MANIFEST_HEADER, "archive\t%d" % archive_size]
    lines += ["%d\t%s\t%s" % (size, sha, name) for name, size, sha in parts]
    return ("\n".join(lines) + "\n").encode("utf-8")


class ManifestEntry:
    """The manifest as an entry of the embedded archive, written stored like the rest of metaData/."""

    __slots__ = ("name", "kind", "size", "data")

    def __init__(self, data):
        self.name, self.kind, self.size, self.data = MANIFEST_ENTRY, "file", len(data), data

    def read(self, most=None):
        return self.data if most is None else self.data[:most]

    def pieces(self):
        yield self.data


def write_library_outside(entries, library_zip, folder, base_name, part_size):
    """Writes the library's entries of ENTRIES as their own canonical archive LIBRARY_ZIP (deterministic, as
    the embedded one is), splits it into data files in FOLDER and returns the entries that stay embedded,
    the manifest among them."""
    library = [e for e in entries if is_library_entry(e)]
    embedded = [e for e in entries if not is_library_entry(e)]
    tmp = library_zip + ".tmp"
    try:
        write_canonical(library, tmp, True)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise
    os.replace(tmp, library_zip)
    try:
        parts = split_archive(library_zip, folder, base_name, part_size)
        manifest = ManifestEntry(manifest_text(parts, os.path.getsize(library_zip)))
    finally:
        # The data files are the archive: a second copy of a library of many gigabytes stays nowhere.
        os.remove(library_zip)
    return sorted(embedded + [manifest], key=lambda e: e.name), parts


def remove_data_files(folder, base_name):
    """An installer whose library is embedded again leaves no data files of an earlier build beside it."""
    number = 1
    while folder and os.path.exists(os.path.join(folder, "%s-%d.bin" % (base_name, number))):
        os.remove(os.path.join(folder, "%s-%d.bin" % (base_name, number)))
        number += 1
