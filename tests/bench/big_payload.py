#!/usr/bin/env python3
"""Writes a payload archive of a product with a big content library, fast and deterministically.

The archive holds the product folder's entries (folders as folder entries, metaData/ stored,
the rest deflated, sorted by name, as the packer writes them) and ContentLibrary/ with FILES
incompressible files of MIB MiB each, stored: ContentLibrary/Samples/Bank-NN.orv3. Their bytes
are the AES-128-CTR key stream of key NN+1 (what `library_bytes N SIZE` in big-payload.sh
makes again), which openssl writes faster than a disk takes it; nothing but the archive is
written. Embed it with the payload check off, as it is.

usage: big_payload.py PRODUCT_FOLDER OUT_ZIP FILES MIB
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


def main():
    product, out, files, mib = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    entries = []
    for current, dirs, names in os.walk(product):
        rel = os.path.relpath(current, product).replace(os.sep, "/")
        rel = "" if rel == "." else rel + "/"
        entries += [(rel + d + "/", None) for d in dirs]
        entries += [(rel + n, os.path.join(current, n)) for n in names]

    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    size = mib * PIECE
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
            info = zipfile.ZipInfo("ContentLibrary/Samples/Bank-%02d.orv3" % index, FIXED_TIME)
            info.external_attr = 0o100644 << 16
            info.file_size = size
            stream = key_stream(index, zeros)
            with zf.open(info, "w") as entry:
                left = size
                while left > 0:
                    piece = stream.stdout.read(min(PIECE, left))
                    if not piece:
                        sys.exit("openssl ended early")
                    entry.write(piece)
                    left -= len(piece)
            stream.kill()
            stream.wait()
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
