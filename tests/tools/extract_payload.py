#!/usr/bin/env python3
"""Extracts a payload archive as unzip -q ARCHIVE -d FOLDER would (folders, files, symbolic links),
Zstandard entries too, which Info-ZIP's unzip cannot read; with --print NAME writes that entry's bytes to
stdout (unzip -p), with --names the names of its entries (unzip -Z1). For the checks that compare what
was installed with what the payload holds.

usage: extract_payload.py ARCHIVE FOLDER | ARCHIVE --print NAME | ARCHIVE --names
"""

import os
import shutil
import stat
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from marquill_payload import zstd  # noqa: E402

zstd.teach_zipfile()


def extract(archive, folder):
    with zipfile.ZipFile(archive) as zf:
        for info in zf.infolist():
            target = os.path.join(folder, info.filename)
            mode = info.external_attr >> 16
            if info.is_dir():
                os.makedirs(target, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if stat.S_ISLNK(mode):
                os.symlink(zf.read(info).decode("utf-8"), target)
                continue
            with zf.open(info) as src, open(target, "wb") as out:
                shutil.copyfileobj(src, out, 1 << 20)
            if mode & 0o777:
                os.chmod(target, mode & 0o777)


def main(args):
    if len(args) == 3 and args[1] == "--print":
        with zipfile.ZipFile(args[0]) as zf, zf.open(args[2]) as src:
            shutil.copyfileobj(src, sys.stdout.buffer, 1 << 20)
        return 0
    if len(args) == 2 and args[1] == "--names":
        with zipfile.ZipFile(args[0]) as zf:
            sys.stdout.write("".join(name + "\n" for name in zf.namelist()))
        return 0
    if len(args) == 2:
        extract(args[0], args[1])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
