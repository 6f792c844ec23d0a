"""Entries: what a payload is made of, from a folder or from the parts a build assembles into one, their
bytes opened on demand and read in bounded pieces."""

import io
import os

from .limits import PIECE
from .refusals import PayloadError, Refusal, quoted

MACOS_RESOURCES = "__MACOSX"  # resource forks and extended attributes that macOS archivers put beside the files
MACOS_LEFTOVERS = ".DS_Store"  # and "._<name>" AppleDouble files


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
