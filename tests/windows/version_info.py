#!/usr/bin/env python3
"""Prints what a Windows version resource says, one 'Key=Value' line each, from the raw resource on stdin
(wrestool -x --raw --type=16): the numeric FileVersion and ProductVersion of its fixed part, then every
string of its StringFileInfo tables."""

import struct
import sys


def align(offset):
    return (offset + 3) & ~3


def read_block(data, offset):
    """One node of the resource's tree: (key, value, children, offset after it)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    pos = offset + 6
    key_end = pos
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos:key_end].decode("utf-16-le")
    pos = align(key_end + 2)
    if kind == 1:  # text, its length counted in characters (with the terminating zero)
        value = data[pos:pos + 2 * value_length].decode("utf-16-le").rstrip("\0")
        pos += 2 * value_length
    else:
        value = data[pos:pos + value_length]
        pos += value_length
    pos = align(pos)
    children = []
    while pos < end:
        child = read_block(data, pos)
        children.append(child[:3])
        pos = align(child[3])
    return key, value, children, end


def main():
    data = sys.stdin.buffer.read()
    key, fixed, children, _ = read_block(data, 0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed, 0)[0] != 0xFEEF04BD:
        sys.exit("not a version resource")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
    for name, ms, ls in (("FileVersion#", file_ms, file_ls), ("ProductVersion#", product_ms, product_ls)):
        print("%s=%d.%d.%d.%d" % (name, ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
    for key, _, tables in children:
        if key == "StringFileInfo":
            for _, _, strings in tables:
                for name, value, _ in strings:
                    print("%s=%s" % (name, value))


if __name__ == "__main__":
    main()
