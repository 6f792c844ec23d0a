"""Outputs written only when their bytes change, so that nothing built from them is built again for nothing."""

import hashlib
import os

from .limits import PIECE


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


def listing(entries):
    """What the checked archive holds, one line per entry: kind, size and name, in archive order."""
    return "".join("%s\t%d\t%s\n" % (e.kind, e.size, e.name) for e in entries)
