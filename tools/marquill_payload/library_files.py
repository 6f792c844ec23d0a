"""The content library outside the executable: its own archive, split into data files that lie beside the
installer (<installer name>-1.bin, -2.bin, ...), and the manifest the executable embeds, which names each data
file with its size and SHA-256, so that signing the executable protects the data files too."""

import hashlib
import os
import zipfile

from . import limits
from .canonical_zip import write_entries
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


class SplitWriter:
    """A seekable file that lies in pieces of at most PART_SIZE bytes, PATHS(n) the n-th (from 0): the zip
    writer writes, seeks back and truncates in it as in one file, and no whole copy of the archive is ever
    made beside its data files."""

    def __init__(self, path_of, part_size):
        self.path_of, self.part_size = path_of, part_size
        self.parts, self.pos, self.size = [], 0, 0
        self.dirty = set()

    def part(self, index):
        while len(self.parts) <= index:
            self.parts.append(open(self.path_of(len(self.parts)), "w+b"))
        return self.parts[index]

    def write(self, data):
        data = memoryview(data)
        written = len(data)
        while data:
            index, offset = divmod(self.pos, self.part_size)
            count = min(len(data), self.part_size - offset)
            f = self.part(index)
            f.seek(offset)
            f.write(data[:count])
            self.dirty.add(index)
            self.pos += count
            data = data[count:]
        self.size = max(self.size, self.pos)
        return written

    def seek(self, offset, whence=0):
        self.pos = offset if whence == 0 else self.pos + offset if whence == 1 else self.size + offset
        return self.pos

    def tell(self):
        return self.pos

    def seekable(self):
        return True

    def truncate(self, size=None):
        # Only the pieces from the one the new end falls in: the zip writer takes back an entry that did not
        # shrink, tens of thousands of times for a library of small files.
        self.size = self.pos if size is None else size
        for index in range(self.size // self.part_size, len(self.parts)):
            self.parts[index].truncate(max(0, min(self.part_size, self.size - index * self.part_size)))
        return self.size

    def flush(self):
        for index in self.dirty:
            self.parts[index].flush()
        self.dirty.clear()

    def close(self):
        for f in self.parts:
            f.close()

    def count(self):
        """The pieces that hold bytes (at least one, for an empty archive)."""
        return max(1, (self.size + self.part_size - 1) // self.part_size)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(limits.PIECE), b""):
            digest.update(piece)
    return digest.hexdigest()


def write_split_archive(library, folder, base_name, part_size, compression="deflate"):
    """Writes the library's canonical archive straight into data files in FOLDER, each of at most PART_SIZE
    bytes, written only where their bytes change; data files of an earlier, longer split are removed.
    Returns (name, size, sha256 hex) of each, in order."""
    os.makedirs(folder, exist_ok=True)
    tmp_of = lambda index: os.path.join(folder, "%s-%d.bin.tmp" % (base_name, index + 1))
    writer = SplitWriter(tmp_of, part_size)
    try:
        with zipfile.ZipFile(writer, "w", allowZip64=True) as zf:
            write_entries(zf, library, True, compression)
        writer.close()
    except BaseException:
        writer.close()
        for index in range(len(writer.parts)):
            if os.path.exists(tmp_of(index)):
                os.remove(tmp_of(index))
        raise
    count = writer.count()
    parts = []
    for index, name in enumerate(data_file_names(base_name, count)):
        path = os.path.join(folder, name)
        if index >= len(writer.parts):
            open(tmp_of(index), "wb").close()
        write_if_changed(tmp_of(index), path)
        parts.append((name, os.path.getsize(path), sha256_of(path)))
    for index in range(count, len(writer.parts)):
        os.remove(tmp_of(index))
    number = count + 1
    while os.path.exists(os.path.join(folder, "%s-%d.bin" % (base_name, number))):
        os.remove(os.path.join(folder, "%s-%d.bin" % (base_name, number)))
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


def write_library_outside(entries, folder, base_name, part_size, compression="deflate"):
    """Writes the library's entries of ENTRIES as their own canonical archive (deterministic, as the embedded
    one is) in data files in FOLDER and returns the entries that stay embedded, the manifest among them, and
    the data files."""
    library = [e for e in entries if is_library_entry(e)]
    embedded = [e for e in entries if not is_library_entry(e)]
    parts = write_split_archive(library, folder, base_name, part_size, compression)
    manifest = ManifestEntry(manifest_text(parts, sum(p[1] for p in parts)))
    return sorted(embedded + [manifest], key=lambda e: e.name), parts


def remove_data_files(folder, base_name):
    """An installer whose library is embedded again leaves no data files of an earlier build beside it."""
    number = 1
    while folder and os.path.exists(os.path.join(folder, "%s-%d.bin" % (base_name, number))):
        os.remove(os.path.join(folder, "%s-%d.bin" % (base_name, number)))
        number += 1
