"""Deflates a file into another in zlib's format at its best level: deflate_file.py FILE OUT."""

import os
import sys
import zlib

source, out = sys.argv[1], sys.argv[2]
with open(source, "rb") as f:
    data = zlib.compress(f.read(), 9)
with open(out + ".tmp", "wb") as f:
    f.write(data)
os.replace(out + ".tmp", out)
