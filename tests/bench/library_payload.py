#!/usr/bin/env python3
"""Makes a payload folder whose content library holds FILES incompressible files of BYTES bytes each, made
fast and deterministically (the AES-128-CTR key stream of key N+1 for file N, as big_payload.py makes it),
in folders of at most 100 files whose names hold blanks and letters beyond ASCII, beside the product
folder's own items.

usage: library_payload.py PRODUCT_FOLDER OUT_FOLDER FILES BYTES
       library_payload.py PRODUCT_FOLDER OUT_FOLDER --zip64
The second makes a library past what the classic zip format holds: one file of 4,400,000,000 bytes and
65,600 small files in folders of 1,000.

Prints nothing; `library_payload.py --name N` prints file N's path below ContentLibrary/.
"""

import os
import shutil
import subprocess
import sys

PIECE = 1 << 20


def library_name(index):
    return "Samples %02d \u00dc/Bank %04d.orv3" % (index // 100, index)


def write_file(path, index, size):
    with open("/dev/zero", "rb") as zeros, open(path, "wb") as out:
        stream = subprocess.Popen(["openssl", "enc", "-aes-128-ctr", "-K", "%032x" % (index + 1), "-iv", "0" * 32],
                                  stdin=zeros, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        left = size
        while left > 0:
            piece = stream.stdout.read(min(PIECE, left))
            if not piece:
                raise RuntimeError("openssl ended early")
            out.write(piece)
            left -= len(piece)
        stream.kill()
        stream.wait()


def main(argv):
    if argv[1:2] == ["--name"]:
        sys.stdout.write(library_name(int(argv[2])))
        return 0
    product, out = argv[1], argv[2]
    zip64 = argv[3:4] == ["--zip64"]
    files, size = (1, 4400000000) if zip64 else (int(argv[3]), int(argv[4]))
    if os.path.exists(out):
        shutil.rmtree(out)
    shutil.copytree(product, out, symlinks=True, ignore=shutil.ignore_patterns("ContentLibrary"))
    for index in range(65600 if zip64 else 0):
        path = os.path.join(out, "ContentLibrary", "Small %03d" % (index // 1000), "Grain %05d.orv3" % index)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"grain %d\n" % index)
    for index in range(files):
        path = os.path.join(out, "ContentLibrary", library_name(index))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_file(path, index, size)
    with open(os.path.join(out, "ContentLibrary", "Read me.txt"), "w", encoding="utf-8") as f:
        f.write("The library's notes\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
