"""The canonical archive: entries in the given order, fixed times, folders and links as entries of their own,
"metaData/" stored, the rest compressed with Zstandard or deflate, whichever is smaller, or stored when neither
makes it smaller (compressed audio or random data is not inflated by anyone for nothing), the one way the
installer's reader is sure to read as the packer does. Past 65,535 entries, 2 GB of archive or an entry of 2 GB, the archive carries zip64 records
(Python's zipfile writes them exactly where they are needed), which the installer reads."""

import stat
import zipfile
import zlib

from . import limits, zstd
from .refusals import PayloadError, Refusal, quoted

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def write_canonical(entries, out_zip, outside=False, compression="zstd"):
    """Writes the entries, in the given order, the one way the installer reads, in bounded pieces;
    refuses at the first entry that takes the archive past what an installer can hold. An archive
    OUTSIDE the executable (a library in data files beside it) has no limit of its size. COMPRESSION
    is zstd (each file in the smallest of Zstandard, deflate and stored), deflate (deflate or stored)
    or stored."""
    with zipfile.ZipFile(out_zip, "w", allowZip64=True) as zf:
        write_entries(zf, entries, outside, compression)


def write_entries(zf, entries, outside=False, compression="zstd"):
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
            write_file(zf, info, e, compression)
        if not outside and zf.fp.tell() > limits.MOST_BYTES:
            raise PayloadError(Refusal(quoted(e.name), "the archive grows past %d bytes with this entry, more "
                                       "than an installer can hold" % limits.MOST_BYTES,
                                       "ship a smaller product (the archive holds its files compressed)"))


def write_file(zf, info, entry, compression="zstd"):
    """Writes a file entry: "metaData/" stored; anything else in the smallest of Zstandard, deflate and
    stored, a tie going to Zstandard (the installer decodes it several times faster than deflate) and
    stored kept only when neither makes the file smaller. Zstandard is written first while deflate's size
    is counted beside it, so the common case compresses once; an entry taken back is written again over
    its first form (the archive stays the same for the same input)."""
    info.external_attr = (stat.S_IFREG | 0o644) << 16
    info.file_size = entry.size
    if entry.name.startswith("metaData/") or compression == "stored":
        write_pieces(zf, info, entry, zipfile.ZIP_STORED)
        return
    start = zf.start_dir
    if compression == "deflate":
        written = write_pieces(zf, info, entry, zipfile.ZIP_DEFLATED)
        if written.compress_size < entry.size:
            return
        method = zipfile.ZIP_STORED
    elif looks_incompressible(entry):
        write_pieces(zf, info, entry, zipfile.ZIP_STORED)
        return
    else:
        written, deflated_size = write_pieces(zf, info, entry, zstd.METHOD, count_deflate=True)
        if written.compress_size < entry.size and written.compress_size <= deflated_size:
            return
        method = zipfile.ZIP_DEFLATED if deflated_size < entry.size else zipfile.ZIP_STORED
    # Taken back: the entry, its directory record, and the bytes it wrote.
    zf.filelist.pop()
    del zf.NameToInfo[written.filename]
    zf.fp.seek(start)
    zf.fp.truncate()
    zf.start_dir = start
    write_pieces(zf, info, entry, method)


# Zstandard's high levels take as long over random bytes as over anything else (3 MB/s on one core),
# only to find nothing: a file whose first megabyte does not shrink by 1/64 at a fast level is
# compressed audio, noise or an archive, and is stored untried. What decides is the file's bytes alone.
PROBE_BYTES = 1 << 20
PROBE_FROM = 1 << 16


def looks_incompressible(entry):
    if entry.size < PROBE_FROM:
        return False
    head = entry.read(PROBE_BYTES)
    return len(zstd.compress(head, level=3, workers=1)) > len(head) - len(head) // 64


def write_pieces(zf, info, entry, method, count_deflate=False):
    """Writes the entry with METHOD; with COUNT_DEFLATE also returns the size deflate would give it."""
    written = zipfile.ZipInfo(info.filename, date_time=info.date_time)
    written.create_system, written.external_attr, written.file_size = info.create_system, info.external_attr, \
        info.file_size
    # zipfile knows no compressor for Zstandard: the entry is opened as stored, is given one, and is
    # named method 93 before zipfile writes its local header again over the first at its end (as it does
    # in a file it can seek in) and its directory record.
    written.compress_type = zipfile.ZIP_STORED if method == zstd.METHOD else method
    if method == zipfile.ZIP_DEFLATED:
        written._compresslevel = 9
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15) if count_deflate else None
    deflated_size = 0
    with zf.open(written, "w") as out:
        if method == zstd.METHOD:
            if not zf._seekable or getattr(out, "_compressor", "missing") is not None:
                raise RuntimeError("this Python's zipfile cannot be given a compressor for Zstandard entries")
            out._compressor = zstd.Compressor(entry.size)
            written.compress_type = zstd.METHOD
            written.extract_version = 63  # the version of the zip format that names method 93
        for piece in entry.pieces():
            out.write(piece)
            if deflate is not None:
                deflated_size += len(deflate.compress(piece))
    if deflate is not None:
        deflated_size += len(deflate.flush())
        return written, deflated_size
    return written
