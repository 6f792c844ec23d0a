#!/usr/bin/env python3
"""Writes the payload folders of two versions of Corvane, for the checks that interrupt an update.

The folders tests/e2e/payloads/corvane-earlier and corvane-newer hold only their metaData/. Their
items are made here, into the build folder, so that the repository stays small: files of a few
MB each, so that a run stopped the moment a file appears is stopped while that file is being
written. Their bytes look random (incompressible: the archive does not shrink them, nor the time
taken to write them) but are fixed by the version and the file's name, so that every configure
makes the same bytes and builds nothing again.

The two versions share some library files with different bytes, one with the same bytes, and each
has files the other lacks, every one in a folder that both versions have. The AAX bundle also
differs in its file list, so that a bundle mixed of both versions is told from either.

A file is written only when its bytes differ.

usage: make_update_payloads.py SOURCE_PAYLOADS OUT
       (SOURCE_PAYLOADS holds corvane-earlier/ and corvane-newer/; OUT receives the same two folders)
"""

import os
import random
import struct
import sys

MB = 1000 * 1000

# (path in the payload, {version folder: size in bytes}); a file with one version only is that
# version's alone. "same" gives both versions the same bytes.
FILES = [
    ("VST 64bit/Corvane.dll", {"earlier": 3_400_000, "newer": 3_600_000}),
    ("AAX/Corvane.aaxplugin/desktop.ini", {"earlier": 90, "newer": 90, "same": True}),
    ("AAX/Corvane.aaxplugin/PlugIn.ico", {"earlier": 1_150, "newer": 1_150}),
    ("AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin", {"earlier": 3_100_000, "newer": 3_300_000}),
    ("AAX/Corvane.aaxplugin/Contents/Win32/Corvane.aaxplugin", {"earlier": 2_500_000, "newer": 2_600_000}),
    ("AAX/Corvane.aaxplugin/Contents/Resources/Skin 1.rsrc", {"earlier": 400_000}),
    ("AAX/Corvane.aaxplugin/Contents/Resources/Skin 2.rsrc", {"newer": 450_000}),
    ("ContentLibrary/ReadMe.txt", {"earlier": 2_000, "newer": 2_400}),
    ("ContentLibrary/Presets/Init.orv3", {"earlier": 2_100_000, "newer": 2_200_000}),
    ("ContentLibrary/Presets/Bass/Sub Rumble.orv3", {"earlier": 2_300_000, "newer": 2_300_000}),
    ("ContentLibrary/Presets/Bass/Wobble.orv3", {"earlier": 2_000_000}),
    ("ContentLibrary/Presets/Bass/Growl.orv3", {"newer": 2_400_000}),
    ("ContentLibrary/Presets/Pads/Glass Choir.orv3", {"earlier": 2_600_000, "newer": 2_500_000}),
    ("ContentLibrary/Presets/Pads/Aurora.orv3", {"newer": 2_200_000}),
    ("ContentLibrary/Samples/Kit A.orv3", {"earlier": 3_000_000, "newer": 3_000_000, "same": True}),
    ("ContentLibrary/Samples/Kit B.orv3", {"earlier": 2_800_000, "newer": 3_100_000}),
    ("ContentLibrary/Samples/Kit Old.orv3", {"earlier": 2_700_000}),
    ("ContentLibrary/Samples/Kit C.orv3", {"newer": 2_900_000}),
    ("ContentLibrary/Samples/Factory Notes.txt", {"earlier": 5_000}),
]


# The plug-in binaries begin with a PE header of their architecture, as the packer expects of them
# (no host loads them: what follows is no program).
MACHINES = {"VST 64bit/Corvane.dll": 0x8664,
            "AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin": 0x8664,
            "AAX/Corvane.aaxplugin/Contents/Win32/Corvane.aaxplugin": 0x14c}


def content(version, path, size):
    data = bytearray(random.Random(version + ":" + path).randbytes(size))
    if path in MACHINES:
        head = bytearray(0x40)
        head[:2] = b"MZ"
        struct.pack_into("<I", head, 0x3c, 0x40)
        head += b"PE\0\0" + struct.pack("<H", MACHINES[path])
        data[:len(head)] = head
    return bytes(data)


def wanted(source, version):
    files = {}
    metadata = os.path.join(source, "corvane-" + version, "metaData")
    for name in sorted(os.listdir(metadata)):
        with open(os.path.join(metadata, name), "rb") as f:
            files["metaData/" + name] = f.read()
    for path, sizes in FILES:
        if version in sizes:
            files[path] = content("both" if sizes.get("same") else version, path, sizes[version])
    return files


def write(folder, files):
    for current, dirs, names in os.walk(folder):
        for name in names:
            path = os.path.join(current, name)
            if os.path.relpath(path, folder).replace(os.sep, "/") not in files:
                os.remove(path)
    # A folder left empty would be packed as a folder entry of the payload.
    for current, dirs, names in os.walk(folder, topdown=False):
        if current != folder and not os.listdir(current):
            os.rmdir(current)
    for name, data in files.items():
        path = os.path.join(folder, name)
        try:
            if os.path.getsize(path) == len(data):
                with open(path, "rb") as f:
                    if f.read() == data:
                        continue
        except FileNotFoundError:
            os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def main():
    source, out = sys.argv[1], sys.argv[2]
    for version in ("earlier", "newer"):
        write(os.path.join(out, "corvane-" + version), wanted(source, version))


if __name__ == "__main__":
    main()
