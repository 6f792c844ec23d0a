#!/usr/bin/env python3
"""Says whether a process maps the payload section of a Windows executable from the executable's file.

usage: payload_mapping.py EXECUTABLE MAPS   (MAPS: the process's /proc/<pid>/maps)

The section's place comes from the executable's own headers (PE section table); the image's base
from the mapping of the file's first page. Every byte of the section must lie in a mapping of the
file, at the file offset the section table gives it (so that its pages are the file's pages, read
on demand), and none in anonymous memory. Prints the range and exits 0 when it does; else says
where it does not and exits 1.
"""

import os
import struct
import sys


def payload_section(path):
    with open(path, "rb") as f:
        head = f.read(4096)
        pe = struct.unpack_from("<I", head, 0x3C)[0]
        sections, optional_size = struct.unpack_from("<H", head, pe + 6)[0], struct.unpack_from("<H", head, pe + 20)[0]
        optional = pe + 24
        table = optional + optional_size
        f.seek(table)
        raw = f.read(40 * sections)
    for i in range(sections):
        name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", raw, 40 * i)
        if name.rstrip(b"\0") == b".payload":
            return rva, virtual_size, raw_offset
    sys.exit("no .payload section in %s" % path)


def main():
    exe, maps = os.path.realpath(sys.argv[1]), sys.argv[2]
    rva, size, raw_offset = payload_section(exe)
    regions = []
    for line in open(maps):
        fields = line.split(None, 5)
        start, end = (int(x, 16) for x in fields[0].split("-"))
        path = fields[5].strip() if len(fields) > 5 else ""
        regions.append((start, end, int(fields[2], 16), path))
    bases = [start - offset for start, end, offset, path in regions if path == exe and offset == 0]
    if not bases:
        print("the executable's first page is not mapped from its file")
        return 1
    base = bases[0]
    first, last = base + rva, base + rva + size
    at = first
    for start, end, offset, path in sorted(regions):
        if end <= at or start >= last:
            continue
        if start > at:
            print("0x%x-0x%x of the payload is not mapped" % (at, start))
            return 1
        if path != exe:
            print("0x%x-0x%x of the payload lies in %s, not in the executable's file" % (max(start, at), min(end, last), path or "anonymous memory"))
            return 1
        if offset + (at - start) != raw_offset + (at - first):
            print("0x%x of the payload maps the file at 0x%x, not at its own place 0x%x" % (at, offset + (at - start), raw_offset + (at - first)))
            return 1
        at = end
        if at >= last:
            break
    if at < last:
        print("0x%x-0x%x of the payload is not mapped" % (at, last))
        return 1
    print("the payload's %d bytes (0x%x-0x%x) are mapped from %s" % (size, first, last, os.path.basename(exe)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
