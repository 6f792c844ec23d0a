#!/usr/bin/env python3
"""Writes a payload archive of a product with a big content library, fast and deterministically.

The archive holds the product folder's entries (folders as folder entries, metaData/ stored,
the rest deflated, sorted by name, as the packer writes them) and ContentLibrary/ with FILES
files of MIB MiB each (a fraction allowed): ContentLibrary/Samples/Bank-NN.orv3. KIND says what
they hold:
  random  (the default) incompressible and stored: the AES-128-CTR key stream of key NN+1 (what
          `library_bytes N SIZE` in big-payload.sh makes again), which openssl writes faster
          than a disk takes it;
  zeros   zero bytes, deflated: a gigabyte takes a megabyte of archive, so that an installer
          that writes for seconds stays small;
  mixed   deflated, the first half that key stream and the rest a repeated text line, so that
          inflating has work to do, as with real samples and presets.
Nothing but the archive is written. Embed it with the payload check off, as it is.

usage: big_payload.py PRODUCT_FOLDER OUT_ZIP FILES MIB [random|zeros|mixed]
"""

import os
import subprocess
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)
PIECE = 1 << 20


def key_stream(index, zeros):
    return subprocess.Popen(["openssl", "enc", "-aes-128-ctr", "-K", "%032x" % (index + 1), "-iv", "0" * 32],
                            stdin=zeros, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def add_folder(zf, name):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.external_attr = (0o40755 << 16) | 0x10
    zf.writestr(info, b"")


def library_pieces(kind, index, size, zeros):
    """The bytes of library file INDEX, in pieces of at most PIECE."""
    if kind == "zeros":
        left = size
        while left > 0:
            yield bytes(min(PIECE, left))
            left -= min(PIECE, left)
        return
    random_part = size if kind == "random" else size // 2
    stream = key_stream(index, zeros)
    try:
        left = random_part
        while left > 0:
            piece = stream.stdout.read(min(PIECE, left))
            if not piece:
                sys.exit("openssl ended early")
            yield piece
            left -= len(piece)
    finally:
        stream.kill()
        stream.wait()
    text = b"preset line %d\n" % index
    left = size - random_part
    while left > 0:
        piece = (text * (PIECE // len(text) + 1))[:min(PIECE, left)]
        yield piece
        left -= len(piece)


def main():
    if len(sys.argv) not in (5, 6) or (len(sys.argv) == 6 and sys.argv[5] not in ("random", "zeros", "mixed")):
        sys.exit(__doc__)
    product, out, files, mib = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    kind = sys.argv[5] if len(sys.argv) == 6 else "random"
    entries = []
    for current, dirs, names in os.walk(product):
        rel = os.path.relpath(current, product).replace(os.sep, "/")
        rel = "" if rel == "." else rel + "/"
        entries += [(rel + d + "/", None) for d in dirs]
        entries += [(rel + n, os.path.join(current, n)) for n in names]

    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    size = int(mib * PIECE)
    # Wide enough for every index, so that the names sort as the files were made.
    digits = max(2, len(str(files - 1)))
    with zipfile.ZipFile(out + ".tmp", "w", allowZip64=False) as zf, open("/dev/zero", "rb") as zeros:
        for name, path in sorted(entries):
            if path is None:
                add_folder(zf, name)
                continue
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_STORED if name.startswith("metaData/") else zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                zf.writestr(info, f.read())

        add_folder(zf, "ContentLibrary/")
        add_folder(zf, "ContentLibrary/Samples/")
        for index in range(files):
            info = zipfile.ZipInfo("ContentLibrary/Samples/Bank-%0*d.orv3" % (digits, index), FIXED_TIME)
            info.external_attr = 0o100644 << 16
            info.file_size = size
            info.compress_type = zipfile.ZIP_STORED if kind == "random" else zipfile.ZIP_DEFLATED
            with zf.open(info, "w") as entry:
                for piece in library_pieces(kind, index, size, zeros):
                    entry.write(piece)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
