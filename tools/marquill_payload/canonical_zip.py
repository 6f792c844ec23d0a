"""The canonical archive: entries in the given order, fixed times, folders and links as entries of their own,
"metaData/" stored and the rest deflated, the one way the installer's reader is sure to read as the packer
does."""

import stat
import zipfile

from . import limits
from .refusals import PayloadError, Refusal, quoted

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def write_canonical(entries, out_zip, most_bytes=None):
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
            most = limits.MOST_BYTES if most_bytes is None else most_bytes
            if zf.fp.tell() > most:
                raise PayloadError(Refusal(quoted(e.name), "the archive grows past %d bytes with this entry, more "
                                           "than an installer can hold" % most,
                                           "ship a smaller product (the archive holds its files compressed)"))
