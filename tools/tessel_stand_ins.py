#!/usr/bin/env python3
"""Writes a payload folder that stands in for the product examples/Tessel builds.

The sample's plug-ins are built by its own project (examples/Tessel: a 64-bit and a 32-bit MinGW
build, minutes of compiling). Our installer builds and tests that need Tessel's payload only as
files to embed, install and compare take these stand-ins instead: the same layout as the bundles
that project builds and installs (metaData/ from examples/Tessel/installer, VST3 64bit/Tessel.vst3/
and VST3 32bit/Tessel.vst3/, each with desktop.ini, Plugin.ico and its binary), in fixed bytes, so
that every build of them is the same. Each binary is a PE header of its architecture, a line that
says what it is, and zeros up to a plug-in's size; no host loads it.

A file is written only when its bytes differ, so that configuring again rebuilds nothing.

usage: tessel_stand_ins.py FOLDER
"""

import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
METADATA = os.path.join(ROOT, "examples", "Tessel", "installer", "metaData")

DESKTOP_INI = b"[.ShellClassInfo]\nIconResource=Plugin.ico,0\nIconFile=Plugin.ico\nIconIndex=0\n"
# A 1 x 1 icon of 32 bits per pixel.
PLUGIN_ICO = bytes.fromhex("00000100010001010000010020003000000016000000280000000100000002000000010020000000"
                           "00000800000000000000000000000000000000000000a0b030ff00000000")

# (folder, binary inside the bundle, PE machine, size in bytes, words)
BUNDLES = [
    ("VST3 64bit", "Contents/x86_64-win/Tessel.vst3", 0x8664, 2600000, "64-bit"),
    ("VST3 32bit", "Contents/x86-win/Tessel.vst3", 0x14c, 2100000, "32-bit"),
]


def binary(machine, size, words):
    head = bytearray(0x40)
    head[:2] = b"MZ"
    struct.pack_into("<I", head, 0x3c, 0x40)
    head += b"PE\0\0" + struct.pack("<H", machine)
    head += ("\nTessel stand-in (VST 3, %s) for the plug-in examples/Tessel builds: not a real plug-in.\n"
             % words).encode()
    return bytes(head) + bytes(size - len(head))


def files():
    for name in sorted(os.listdir(METADATA)):
        with open(os.path.join(METADATA, name), "rb") as f:
            yield "metaData/" + name, f.read()
    for folder, inside, machine, size, words in BUNDLES:
        bundle = folder + "/Tessel.vst3/"
        yield bundle + "desktop.ini", DESKTOP_INI
        yield bundle + "Plugin.ico", PLUGIN_ICO
        yield bundle + inside, binary(machine, size, words)


def main():
    out = sys.argv[1]
    wanted = dict(files())
    for current, dirs, names in os.walk(out):
        for name in names:
            path = os.path.join(current, name)
            if os.path.relpath(path, out).replace(os.sep, "/") not in wanted:
                os.remove(path)
    # A folder left empty would be packed as a folder entry of the payload.
    for current, dirs, names in os.walk(out, topdown=False):
        if current != out and not os.listdir(current):
            os.rmdir(current)
    for name, data in wanted.items():
        path = os.path.join(out, name)
        try:
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        except FileNotFoundError:
            os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
