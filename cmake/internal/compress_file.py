"""Compresses a file into one Zstandard frame, as the payload's entries are (the packer's own settings,
level 19, the content size in the frame's header): compress_file.py FILE OUT."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from marquill_payload import zstd  # noqa: E402

source, out = sys.argv[1], sys.argv[2]
with open(source, "rb") as f:
    data = zstd.compress(f.read())
with open(out + ".tmp", "wb") as f:
    f.write(data)
os.replace(out + ".tmp", out)
