"""The canonical archive: entries in the given order, fixed times, folders and links as entries of their own,
"metaData/" stored, the rest deflated unless deflating does not make it smaller (then stored: compressed audio
or random data is not inflated by anyone for nothing), the one way the installer's reader is sure to read as
the packer does. Past 65,535 entries, 2 GB of archive or an entry of 2 GB, the archive carries zip64 records
(Python's zipfile writes them exactly where they are needed), which the installer reads."""

import stat
import zipfile

from . import limits
from .refusals import PayloadError, Refusal, quoted

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def write_canonical(entries, out_zip, outside=False):
    """Writes the entries, in the given order, the one way the installer reads, in bounded pieces;
    refuses at the first entry that takes the archive past what an installer can hold. An archive
    OUTSIDE the executable (a library in data files beside it) has no limit of its size."""
    with zipfile.ZipFile(out_zip, "w", allowZip64=True) as zf:
        write_entries(zf, entries, outside)


def write_entries(zf, entries, outside=False):
    """Writes the entries into the open archive ZF, as write_canonical says (a library's archive is written
    straight into its data files)."""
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
            write_file(zf, info, e)
        if not outside and zf.fp.tell() > limits.MOST_BYTES:
            raise PayloadError(Refusal(quoted(e.name), "the archive grows past %d bytes with this entry, more "
                                       "than an installer can hold" % limits.MOST_BYTES,
                                       "ship a smaller product (the archive holds its files compressed)"))


def write_file(zf, info, entry):
    """Writes a file entry: "metaData/" stored, anything else deflated, and written again stored over its
    deflated form when that is not smaller than the file (the archive stays the same for the same input)."""
    info.external_attr = (stat.S_IFREG | 0o644) << 16
    info.file_size = entry.size
    if entry.name.startswith("metaData/"):
        write_pieces(zf, info, entry, zipfile.ZIP_STORED)
        return
    start = zf.start_dir
    deflated = write_pieces(zf, info, entry, zipfile.ZIP_DEFLATED)
    if deflated.compress_size < deflated.file_size:
        return
    # Taken back: the entry, its directory record, and the bytes it wrote.
    zf.filelist.pop()
    del zf.NameToInfo[deflated.filename]
    zf.fp.seek(start)
    zf.fp.truncate()
    zf.start_dir = start
    write_pieces(zf, info, entry, zipfile.ZIP_STORED)


def write_pieces(zf, info, entry, method):
    written = zipfile.ZipInfo(info.filename, date_time=info.date_time)
    written.create_system, written.external_attr, written.file_size = info.create_system, info.external_attr, \
        info.file_size
    written.compress_type = method
    if method == zipfile.ZIP_DEFLATED:
        written._compresslevel = 9
    with zf.open(written, "w") as out:
        for piece in entry.pieces():
            out.write(piece)
    return written
