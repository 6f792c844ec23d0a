"""The payload check against the mistakes plug-in makers make: each row of the table is a small payload, packed
from a folder and from a ready .zip, with what the build says about it."""

import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unicodedata
import unittest
import zipfile

PACKER = os.environ.get("MARQUILL_PACKER") or os.path.join(os.path.dirname(__file__), "..", "..", "tools", "pack_payload.py")
LISTER = os.environ.get("MARQUILL_LIST_PAYLOAD")

sys.path.insert(0, os.path.dirname(os.path.abspath(PACKER)))
import pack_payload  # noqa: E402  (the packer's own functions, for what no command line reaches)


def write(path, data=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def pe(machine, size=600):
    """A PE binary's first bytes: the MZ header pointing at a PE header of the given machine."""
    head = b"MZ" + bytes(0x3a) + (0x40).to_bytes(4, "little") + b"PE\0\0" + machine.to_bytes(2, "little")
    return head + bytes(size - len(head))


def pe_exporting(machine, names, size=1024):
    """A PE DLL whose one section holds an export table of NAMES, as a linker lays it out."""
    plus = machine != 0x14c
    optional_size = 0xf0 if plus else 0xe0
    rva, raw = 0x1000, 0x200
    count = len(names)
    functions, pointers, ordinals = rva + 40, rva + 40 + 4 * count, rva + 40 + 8 * count
    strings = ordinals + 2 * count
    text, name_rvas = b"", []
    for name in names:
        name_rvas.append(strings + len(text))
        text += name.encode("ascii") + b"\0"
    section = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, strings + len(text), 1, count, count, functions, pointers,
                          ordinals)
    section += struct.pack("<%dI" % count, *[rva] * count) + struct.pack("<%dI" % count, *name_rvas)
    section += struct.pack("<%dH" % count, *range(count)) + text + b"\0"
    optional = bytearray(optional_size)
    struct.pack_into("<H", optional, 0, 0x20b if plus else 0x10b)
    directories = 112 if plus else 96
    struct.pack_into("<III", optional, directories - 4, 16, rva, len(section))
    head = b"MZ" + bytes(0x3a) + struct.pack("<I", 0x40) + b"PE\0\0"
    head += struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, optional_size, 0x2102) + bytes(optional)
    head += b".edata\0\0" + struct.pack("<IIIIIIHHI", len(section), rva, len(section), raw, 0, 0, 0, 0, 0x40000040)
    image = head + bytes(raw - len(head)) + section
    return image + bytes(max(0, size - len(image)))


X86, X64 = 0x14c, 0x8664
P = "Corvane"


def make_product(root, product=P):
    """Every item, each binary built for its place, and a small content library."""
    for name, value in [("productName.txt", product), ("productNameAdd.txt", "Studio"), ("version.txt", "1.0"),
                        ("license.txt", "Licence\r\nTerms\r\n"), ("logo.svg", "<svg/>")]:
        write(os.path.join(root, "metaData", name), value)
    write(os.path.join(root, "VST 64bit", product + ".dll"), pe(X64))
    write(os.path.join(root, "VST 32bit", product + ".dll"), pe(X86))
    write(os.path.join(root, "VST3 64bit", product + ".vst3", "Contents", "x86_64-win", product + ".vst3"), pe(X64))
    write(os.path.join(root, "VST3 32bit", product + ".vst3"), pe(X86))
    write(os.path.join(root, "CLAP 64bit", product + ".clap"), pe_exporting(X64, ["clap_entry"]))
    write(os.path.join(root, "CLAP 32bit", product + ".clap"), pe_exporting(X86, ["clap_entry"]))
    aax = os.path.join(root, "AAX", product + ".aaxplugin", "Contents")
    write(os.path.join(aax, "x64", product + ".aaxplugin"), pe(X64))
    write(os.path.join(aax, "Win32", product + ".aaxplugin"), pe(X86))
    write(os.path.join(root, "ContentLibrary", "Presets", "Warm.orv3"), "warm")
    write(os.path.join(root, "ReadMe.txt"), "read me")


def zip_folder(root, out, extra=()):
    """A ready .zip of the folder as a plain tool writes it: every name as it is, links as links; and files of
    the EXTRA names."""
    with zipfile.ZipFile(out, "w") as zf:
        for name in extra:
            zf.writestr(name, b"x")
        for current, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(dirs) + sorted(files):
                path = os.path.join(current, name)
                arc = os.path.relpath(path, root).replace(os.sep, "/")
                info = zipfile.ZipInfo(arc + ("/" if os.path.isdir(path) and not os.path.islink(path) else ""))
                info.create_system = 3
                if os.path.islink(path):
                    info.external_attr = (stat.S_IFLNK | 0o777) << 16
                    zf.writestr(info, os.readlink(path))
                elif os.path.isdir(path):
                    info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
                    zf.writestr(info, b"")
                else:
                    info.external_attr = (stat.S_IFREG | 0o644) << 16
                    with open(path, "rb") as f:
                        zf.writestr(info, f.read())


def files(count, folder, extension, data=b"x"):
    def make(root):
        for i in range(count):
            write(os.path.join(root, folder, "%03d%s" % (i, extension)), data)
    return make


def product_name(value):
    def make(root):
        shutil.rmtree(os.path.join(root, "VST 64bit"))
        write(os.path.join(root, "metaData", "productName.txt"), value)
    return make


def edits(*steps):
    def make(root):
        for step in steps:
            step(root)
    return make


def add(name, data=b"x"):
    return lambda root: write(os.path.join(root, name), data)


def remove(name):
    def make(root):
        path = os.path.join(root, name)
        shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
    return make


def move(name, to):
    def make(root):
        os.makedirs(os.path.dirname(os.path.join(root, to)), exist_ok=True)
        os.rename(os.path.join(root, name), os.path.join(root, to))
    return make


def nest(name):
    """The folder NAME moved into a new folder of its own name, as a copy into the wrong place leaves it."""
    def make(root):
        path = os.path.join(root, name)
        os.rename(path, path + ".moving")
        os.makedirs(path)
        os.rename(path + ".moving", os.path.join(path, os.path.basename(path)))
    return make


def link(name, target):
    def make(root):
        os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
        os.symlink(target, os.path.join(root, name))
    return make


LONG = "L" * 120
NFC, NFD = unicodedata.normalize("NFC", "Caf\u00e9"), unicodedata.normalize("NFD", "Caf\u00e9")

# (mistake, how the payload is made from the complete product, where the build says it, what it says);
# the place None means the build accepts the payload.
MISTAKES = [
    # A name that begins with a page's folder name makes the installer offer the page.
    ("library notes beside the library", add("ContentLibrary.txt"), "'ContentLibrary.txt'",
     "begins with the page folder name 'ContentLibrary'"),
    ("the library as a file", edits(remove("ContentLibrary"), add("ContentLibrary", b"PK")), "'ContentLibrary'",
     "a top-level file whose name begins with the page folder name 'ContentLibrary'"),
    ("an old AAX folder", add("AAX old/Corvane.aaxplugin"), "'AAX old/'",
     "it begins with 'AAX', so the installer offers that page"),
    # Misnamed folders and other unknown top-level folders.
    ("a library folder with a blank", move("ContentLibrary", "Content Library"), "'Content Library/'",
     "rename it 'ContentLibrary/'"),
    ("a plug-in folder in lower case", move("VST 64bit", "vst 64bit"), "'vst 64bit/'", "rename it 'VST 64bit/'"),
    ("a plug-in folder with a blank", move("VST 32bit", "VST 32 bit"), "'VST 32 bit/'", "rename it 'VST 32bit/'"),
    ("an unknown folder", add("Extras/Manual.pdf"), "'Extras/'",
     "it knows 'metaData/', 'ContentLibrary/', 'VST 32bit/', 'VST 64bit/', 'VST3 32bit/', 'VST3 64bit/', "
     "'CLAP 32bit/', 'CLAP 64bit/', 'AAX/'"),
    ("a CLAP folder as the plug-in's own installer names it", move("CLAP 64bit", "CLAP"), "'CLAP/'",
     "a top-level folder the installer does not know"),
    ("a second file beside the VST 2 plug-in", add("VST 64bit/Corvane.pdb"), "'VST 64bit/Corvane.pdb'",
     "the installer installs only 'VST 64bit/Corvane.dll' from 'VST 64bit/'"),
    # Product values.
    ("a line break after the edition", add("metaData/productNameAdd.txt", "Studio\r\n"),
     "'metaData/productNameAdd.txt'", "the edition suffix holds a line break"),
    ("a line break after the version", add("metaData/version.txt", "1.0\n"), "'metaData/version.txt'",
     "the version holds a line break"),
    ("a line break after the product name", add("metaData/productName.txt", "Corvane\n"),
     "'metaData/productName.txt'", "the product name holds a line break"),
    ("an empty version", add("metaData/version.txt", b""), "'metaData/version.txt'",
     "the version is missing or empty"),
    ("a product name in Windows-1252, items named as the installer reads it",
     edits(product_name(b"Caf\xe9"), remove("VST 32bit"), remove("VST3 64bit"), remove("VST3 32bit"), remove("AAX"),
           remove("CLAP 64bit"), remove("CLAP 32bit"),
           add("VST 32bit/Caf\u00e9.dll", pe(X86))), None, None),
    ("a product name in Windows-1252, items named after a wrong reading",
     edits(product_name(b"Caf\xe9"), remove("VST 32bit"), remove("VST3 64bit"), remove("VST3 32bit"), remove("AAX"),
           remove("CLAP 64bit"), remove("CLAP 32bit"),
           add("VST 32bit/Caf\ufffd.dll", pe(X86))), "'VST 32bit/Caf\u00e9.dll'", "the item is missing"),
    ("an overlong UTF-8 sequence in the product name", add("metaData/productName.txt", b"Corvane\xc0\xaf"),
     "'metaData/productName.txt'", "it is not valid UTF-8"),
    # UTF-16 without its byte-order mark is read by the installer as UTF-8 (up to the first zero byte).
    ("a licence in UTF-16 without a byte-order mark",
     add("metaData/license.txt", "CORVANE LICENCE\r\n\r\nUse it \u2014 please.".encode("utf-16-le")),
     "'metaData/license.txt'", "it looks like UTF-16 (little-endian) without a byte-order mark"),
    ("a version in big-endian UTF-16 without a byte-order mark", add("metaData/version.txt", "1.6.047".encode("utf-16-be")),
     "'metaData/version.txt'", "it looks like UTF-16 (big-endian) without a byte-order mark"),
    ("a licence in UTF-16 with its byte-order mark", add("metaData/license.txt", "Use it \u2014 please.".encode("utf-16")),
     None, None),
    ("a licence in UTF-8 that ends in zero bytes", add("metaData/license.txt", b"Use it, please.\0\0\0\0\0\0"),
     None, None),
    # Names Windows cannot create, or creates as something else.
    ("a colon", add("ContentLibrary/Kits/Take 1: Dry.orv3"), "'ContentLibrary/Kits/Take 1: Dry.orv3'",
     "it holds :, which Windows does not allow in a name"),
    ("a question mark in a folder name", add("ContentLibrary/Why?/a.orv3"), "'ContentLibrary/Why?/'",
     "it holds ?"),
    ("angle brackets, a quote, a bar and a star", add("ContentLibrary/<a|b>\"*\".orv3"),
     "'ContentLibrary/<a|b>\"*\".orv3'", "it holds \" * < > |"),
    ("macOS's folder icon", add("ContentLibrary/Icon\r"), "'ContentLibrary/Icon\\r'",
     "it holds \\r, which Windows does not allow"),
    ("a trailing dot", add("ContentLibrary/Kits./a.orv3"), "'ContentLibrary/Kits./'", "it ends in a dot"),
    ("a trailing blank", add("ContentLibrary/Kit "), "'ContentLibrary/Kit '", "it ends in a blank"),
    ("a device name with an extension", add("ContentLibrary/nul.txt"), "'ContentLibrary/nul.txt'",
     "'nul' is a device name on Windows"),
    ("a device name as a sound", add("ContentLibrary/aux.wav"), "'ContentLibrary/aux.wav'", "'aux' is a device name"),
    ("a device name as a folder", add("ContentLibrary/COM1/a.wav"), "'ContentLibrary/COM1/'",
     "'COM1' is a device name"),
    ("a device name in a bundle", add("AAX/Corvane.aaxplugin/Contents/Resources/LPT9"),
     "'AAX/Corvane.aaxplugin/Contents/Resources/LPT9'", "'LPT9' is a device name"),
    ("two names that differ in case", edits(add("ContentLibrary/Kits", b"a file"), add("ContentLibrary/kits/a.wav")),
     "'ContentLibrary/Kits' and 'ContentLibrary/kits/'", "differ only in letter case"),
    ("two names that differ in case outside ASCII",
     edits(add("ContentLibrary/\u00c9t\u00e9.orv3"), add("ContentLibrary/\u00e9t\u00e9.orv3")),
     "'ContentLibrary/\u00c9t\u00e9.orv3' and 'ContentLibrary/\u00e9t\u00e9.orv3'", "differ only in letter case"),
    ("two names that differ in normalisation",
     edits(add("ContentLibrary/%s.orv3" % NFC), add("ContentLibrary/%s.orv3" % NFD)),
     "'ContentLibrary/%s.orv3' and 'ContentLibrary/%s.orv3'" % (NFD, NFC), "differ only in Unicode normalisation"),
    ("a path longer than Windows allows",
     add("ContentLibrary/%s/%s/a.orv3" % (LONG, LONG)), "'ContentLibrary/%s/%s/'" % (LONG, LONG),
     "characters) below the default folder, longer than the 259 characters Windows allows"),
    ("a 250-character name", add("ContentLibrary/%s.wav" % ("n" * 246)), "'ContentLibrary/%s.wav'" % ("n" * 246),
     "longer than the 259 characters"),
    # Binaries of the wrong architecture, and the AAX bundle's layout.
    ("a 32-bit VST 2 in the 64-bit folder", add("VST 64bit/Corvane.dll", pe(X86)), "'VST 64bit/Corvane.dll'",
     "the binary is 32-bit (x86, machine 0x14c), but this place is for 64-bit (x64, machine 0x8664) binaries"),
    ("a 64-bit VST 2 in the 32-bit folder", add("VST 32bit/Corvane.dll", pe(X64)), "'VST 32bit/Corvane.dll'",
     "the binary is 64-bit (x64, machine 0x8664), but this place is for 32-bit"),
    ("a 32-bit VST 3 file in the 64-bit folder",
     edits(remove("VST3 64bit"), add("VST3 64bit/Corvane.vst3", pe(X86))), "'VST3 64bit/Corvane.vst3'",
     "the binary is 32-bit"),
    ("a 64-bit VST 3 file in the 32-bit folder", add("VST3 32bit/Corvane.vst3", pe(X64)),
     "'VST3 32bit/Corvane.vst3'", "the binary is 64-bit"),
    ("a 32-bit binary in a bundle's x86_64-win",
     add("VST3 64bit/Corvane.vst3/Contents/x86_64-win/Corvane.vst3", pe(X86)),
     "'VST3 64bit/Corvane.vst3/Contents/x86_64-win/Corvane.vst3'", "the binary is 32-bit"),
    ("a 32-bit binary in the AAX bundle's x64", add("AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin", pe(X86)),
     "'AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin'", "the binary is 32-bit"),
    ("a 64-bit binary in the AAX bundle's Win32",
     add("AAX/Corvane.aaxplugin/Contents/Win32/Corvane.aaxplugin", pe(X64)),
     "'AAX/Corvane.aaxplugin/Contents/Win32/Corvane.aaxplugin'", "the binary is 64-bit"),
    ("a 32-bit CLAP in the 64-bit folder", add("CLAP 64bit/Corvane.clap", pe_exporting(X86, ["clap_entry"])),
     "'CLAP 64bit/Corvane.clap'", "the binary is 32-bit (x86, machine 0x14c), but this place is for 64-bit"),
    ("a 64-bit CLAP in the 32-bit folder", add("CLAP 32bit/Corvane.clap", pe_exporting(X64, ["clap_entry"])),
     "'CLAP 32bit/Corvane.clap'", "the binary is 64-bit (x64, machine 0x8664), but this place is for 32-bit"),
    ("a CLAP that does not export clap_entry",
     add("CLAP 64bit/Corvane.clap", pe_exporting(X64, ["VSTPluginMain", "GetPluginFactory"])),
     "'CLAP 64bit/Corvane.clap'", "the binary does not export 'clap_entry', which every host looks the plug-in up by"),
    ("a 32-bit CLAP that exports nothing", add("CLAP 32bit/Corvane.clap", pe_exporting(X86, [])),
     "'CLAP 32bit/Corvane.clap'", "does not export 'clap_entry', which every host looks the plug-in up by: it is no "
     "plug-in of this format (it exports nothing)"),
    ("a CLAP whose headers end after the machine", add("CLAP 64bit/Corvane.clap", pe(X64)), "'CLAP 64bit/Corvane.clap'",
     "its export table cannot be read, so no host can find 'clap_entry' in it"),
    ("a CLAP whose entry is decorated as C++ names it",
     add("CLAP 64bit/Corvane.clap", pe_exporting(X64, ["?clap_entry@@3Uclap_plugin_entry@@B"])),
     "'CLAP 64bit/Corvane.clap'", "does not export 'clap_entry'"),
    ("a CLAP among other exports", add("CLAP 64bit/Corvane.clap", pe_exporting(X64, ["a", "clap_entry", "z"])),
     None, None),
    ("a second file beside the CLAP plug-in", add("CLAP 64bit/Corvane.pdb"), "'CLAP 64bit/Corvane.pdb'",
     "the installer installs only 'CLAP 64bit/Corvane.clap' from 'CLAP 64bit/'"),
    ("a CLAP bundle folder as macOS builds it", edits(remove("CLAP 64bit/Corvane.clap"),
                                                      add("CLAP 64bit/Corvane.clap/Contents/MacOS/Corvane")),
     "'CLAP 64bit/Corvane.clap'", "expected the file 'CLAP 64bit/Corvane.clap'"),
    ("an AAX bundle inside a folder of its name",
     nest("AAX/Corvane.aaxplugin"), "'AAX/Corvane.aaxplugin/'",
     "the bundle has no binary 'Contents/x64/Corvane.aaxplugin'"),
    ("a VST 3 bundle inside a folder of its name",
     nest("VST3 64bit/Corvane.vst3"), "'VST3 64bit/Corvane.vst3/'",
     "the bundle has no binary 'Contents/x86_64-win/Corvane.vst3'"),
    # A standalone program's folder: installed whole, its program named after the product and built for its width.
    ("a standalone folder without its program", add("Standalone 64bit/Corvane Standalone.exe", pe(X64)),
     "'Standalone 64bit/'", "it has no program 'Corvane.exe', which its shortcuts start; it holds: Corvane Standalone.exe"),
    ("a standalone program that is a folder", add("Standalone 32bit/Corvane.exe/a.dll", pe(X86)),
     "'Standalone 32bit/'", "no program 'Corvane.exe' (the entry is a folder)"),
    ("a 32-bit program in the 64-bit standalone folder", add("Standalone 64bit/Corvane.exe", pe(X86)),
     "'Standalone 64bit/Corvane.exe'",
     "the program is 32-bit (x86, machine 0x14c), but this folder is for 64-bit (x64, machine 0x8664) programs"),
    ("a 64-bit program in the 32-bit standalone folder", add("Standalone 32bit/Corvane.exe", pe(X64)),
     "'Standalone 32bit/Corvane.exe'", "the program is 64-bit (x64, machine 0x8664), but this folder is for 32-bit"),
    ("a standalone program with what it needs beside it",
     edits(add("Standalone 64bit/Corvane.exe", pe(X64)), add("Standalone 64bit/Corvane Help.pdf"),
           add("Standalone 64bit/plugins/extra.dll", pe(X64))), None, None),
    ("a product that is a program alone",
     edits(remove("VST 64bit"), remove("VST 32bit"), remove("VST3 64bit"), remove("VST3 32bit"), remove("AAX"),
           add("Standalone 32bit/Corvane.exe", pe(X86))), None, None),
    ("placeholder plug-ins that are no PE binaries", add("VST 64bit/Corvane.dll", b"\0" * 600), None, None),
    # macOS leftovers are left out with a note.
    ("macOS leftovers", edits(add("VST 64bit/._Corvane.dll"), add(".DS_Store"), add("ContentLibrary/.DS_Store"),
                              add("__MACOSX/ContentLibrary/._Presets")), None, None),
    # Links.
    ("a link to nothing", link("AAX/Corvane.aaxplugin/Contents/Current", "x86_64"),
     "'AAX/Corvane.aaxplugin/Contents/Current'", "which the payload does not hold"),
]

# Rows a ready .zip cannot hold as the folder does (a zip name cannot hold a backslash).
FOLDER_ONLY = [
    ("a backslash inside a file name", add("ContentLibrary/Kits\\Dry.orv3"), "'ContentLibrary/Kits\\Dry.orv3'",
     "it holds \\, which Windows does not allow"),
]

# Rows only a ready .zip can hold: a name longer than Linux allows.
ZIP_ONLY = [
    ("a 300-character name", "ContentLibrary/%s.wav" % ("n" * 296), "'ContentLibrary/%s.wav'" % ("n" * 296),
     "installed as 'C:\\ProgramData\\Orvessa\\Corvane\\Library.Corvane\\%s.wav' (347 characters)" % ("n" * 296)),
]


class MakerMistakes(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def pack(self, source, name, *extra):
        out = os.path.join(self.dir, name)
        outputs = [] if "--check-only" in extra else ["--zip", out + ".zip", "--asm", out + ".S", "--list", out + ".list"]
        run = subprocess.run([sys.executable, PACKER, source, *outputs, *extra], capture_output=True, text=True)
        return run, out

    def judged(self, description, make, *extra, folder_only=False, zip_extra=None):
        """What the build says about the product changed by MAKE, packed from its folder and from a .zip of it
        (ZIP_EXTRA: names of further files only the .zip holds)."""
        folder = os.path.join(self.dir, description)
        make_product(folder)
        make(folder)
        routes = [] if zip_extra else [("folder", folder)]
        if not folder_only:
            routes.append(("ready zip", os.path.join(self.dir, description + ".zip")))
            zip_folder(folder, routes[-1][1], zip_extra or [])
        return [(route,) + self.pack(source, description + " " + route, *extra) for route, source in routes]

    def expect(self, description, make, place, rule, *extra, folder_only=False, zip_extra=None):
        """The build's verdict (judged only: packing is the same for every row) on the changed product."""
        for route, run, out in self.judged(description, make, "--check-only", *extra, folder_only=folder_only,
                                           zip_extra=zip_extra):
            with self.subTest(description, route=route):
                if place is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    continue
                self.assertEqual(run.returncode, 1, run.stdout)
                # The entry, the rule and the fix, one line each.
                lines = run.stderr.split("\n")
                at = [i for i, line in enumerate(lines) if line == "  - entry: " + place]
                self.assertTrue(at, "no refusal of %s in:\n%s" % (place, run.stderr))
                self.assertTrue(all(lines[i + 1].startswith("    rule:  ") and len(lines[i + 1]) > 12
                                    and lines[i + 2].startswith("    fix:   ") and len(lines[i + 2]) > 12
                                    for i in at), run.stderr)
                self.assertTrue(any(rule in lines[i + 1] + "\n" + lines[i + 2] for i in at),
                                "%r not said of %s in:\n%s" % (rule, place, run.stderr))

    def test_each_mistake_is_refused_naming_the_entry_the_rule_and_the_fix(self):
        for description, make, place, rule in MISTAKES:
            self.expect(description, make, place, rule)
        for description, make, place, rule in FOLDER_ONLY:
            self.expect(description, make, place, rule, folder_only=True)
        for description, name, place, rule in ZIP_ONLY:
            self.expect(description, lambda root: None, place, rule, zip_extra=[name])

    def test_the_complete_product_packs_with_no_warning(self):
        for route, run, _ in self.judged("complete", lambda root: None):
            with self.subTest(route):
                self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))

    def test_what_is_refused_with_the_check_is_embedded_without_it(self):
        for route, run, out in self.judged("device name", add("ContentLibrary/nul.txt"), "--no-check"):
            with self.subTest(route):
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(os.path.exists(out + ".S"))

    def test_more_files_than_the_removal_limit_are_packed_with_a_warning_that_says_where_the_limit_holds(self):
        cases = [
            ("a VST 3 bundle of 151 files", files(150, "VST3 64bit/Corvane.vst3/Contents/Resources", ".png"),
             "warning: 'VST3 64bit/Corvane.vst3/': the bundle holds 151 files, more than the 150"),
            ("an AAX bundle of 151 files", files(149, "AAX/Corvane.aaxplugin/Contents/Resources", ".png"),
             "warning: 'AAX/Corvane.aaxplugin/': the bundle holds 151 files"),
            ("a library of 151 files of its pattern", files(150, "ContentLibrary/Kits", ".txt"),
             "warning: 'ContentLibrary/': the content library holds 151 files matching the library pattern "
             "'*.orv3;*.orv3_relocated;*.txt'"),
            ("a VST 3 bundle of 150 files", files(149, "VST3 64bit/Corvane.vst3/Contents/Resources", ".png"), None),
        ]
        for description, make, warning in cases:
            for route, run, _ in self.judged(description, make):
                with self.subTest(description, route=route):
                    self.assertEqual(run.returncode, 0, run.stderr)
                    if warning is None:
                        self.assertNotIn("more than the 150", run.stdout)
                    else:
                        self.assertIn(warning, run.stdout)
                        self.assertIn("no record of an installation describes", run.stdout)

    def test_warnings_and_notes_name_what_they_are_about(self):
        for route, run, _ in self.judged("placeholder", edits(add("VST 64bit/Corvane.dll", b"\0" * 600),
                                                              add("VST 64bit/._Corvane.dll"), add(".DS_Store"))):
            with self.subTest(route):
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn("warning: 'VST 64bit/Corvane.dll': no Windows binary (no PE header)", run.stdout)
                self.assertIn("left out 2 macOS entries", run.stdout)

        for route, run, out in self.judged("macOS", add("ContentLibrary/.DS_Store")):
            with self.subTest(route):
                with open(out + ".list") as f:
                    self.assertNotIn(".DS_Store", f.read())

    def test_the_maker_name_and_library_pattern_are_judged_with_the_payload(self):
        # The maker's folder counts towards every installed path.
        name = "ContentLibrary/%s.wav" % ("n" * 200)
        maker = "M" * 30
        self.expect("short maker", add(name), None, None)
        self.expect("long maker", add(name), "'%s'" % name, "longer than the 259 characters", "--maker", maker)
        # What the library pattern counts.
        for route, run, _ in self.judged("wav library", files(151, "ContentLibrary/Samples", ".wav"),
                                         "--library-pattern", "*.WAV"):
            with self.subTest(route):
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn("151 files matching the library pattern '*.WAV'", run.stdout)
        # A maker name Windows cannot make a folder of.
        for maker in ["Or|vessa", "Orvessa.", "CON", ""]:
            with self.subTest(maker=maker):
                run, _ = self.pack(self.dir, "bad maker", "--maker", maker, "--check-only")
                self.assertEqual(run.returncode, 1)
                self.assertIn("  - entry: the maker name %r" % maker, run.stderr)

    def test_check_only_judges_without_writing(self):
        folder = os.path.join(self.dir, "product")
        make_product(folder)
        add("ContentLibrary/aux.wav")(folder)
        run = subprocess.run([sys.executable, PACKER, folder, "--check-only"], capture_output=True, text=True,
                             cwd=self.dir)
        self.assertEqual(run.returncode, 1)
        self.assertIn("  - entry: 'ContentLibrary/aux.wav'", run.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["product"])


class LibraryReach(unittest.TestCase):
    """Library files that match none of the library pattern are never replaced by an update nor removed by an
    uninstallation: the build names them in a warning, and packs the payload all the same."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def check(self, library, *extra):
        folder = os.path.join(self.dir, "product")
        shutil.rmtree(folder, ignore_errors=True)
        make_product(folder)
        shutil.rmtree(os.path.join(folder, "ContentLibrary"))
        for name in library:
            if name.endswith("/"):
                os.makedirs(os.path.join(folder, "ContentLibrary", name), exist_ok=True)
            else:
                write(os.path.join(folder, "ContentLibrary", name), "data")
        run = subprocess.run([sys.executable, PACKER, folder, "--check-only", *extra], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def test_the_files_the_pattern_misses_are_named_wherever_they_lie(self):
        cases = [
            # (library files, files named, files not named)
            (["kick.wav"], ["kick.wav"], []),
            (["Kits/Deep/kick.wav", "Kits/a.orv3"], ["Kits/Deep/kick.wav"], ["Kits/a.orv3"]),
            (["a.aif", "m.orv3", "z.txt"], ["a.aif"], ["m.orv3", "z.txt"]),
            (["a.orv3", "m.txt", "zz.wav"], ["zz.wav"], ["a.orv3", "m.txt"]),
            (["a.orv3", "b.aif", "Sub/c.wav", "d.TXT"], ["b.aif", "Sub/c.wav"], ["a.orv3", "d.TXT"]),
        ]
        for library, named, not_named in cases:
            with self.subTest(library=library):
                out = self.check(library)
                self.assertIn("warning: 'ContentLibrary/': %d file%s match%s none of the library pattern "
                              "'*.orv3;*.orv3_relocated;*.txt'" % (len(named), "" if len(named) == 1 else "s",
                                                                   "es" if len(named) == 1 else ""), out)
                for name in named:
                    self.assertIn("'ContentLibrary/%s'" % name, out)
                for name in not_named:
                    self.assertNotIn("ContentLibrary/%s" % name, out)

    def test_no_warning_when_the_pattern_reaches_every_file(self):
        for library, pattern in [(["a.orv3", "Sub/b.txt"], "*.orv3;*.txt"), (["kick.WAV", "x.orv3"], "*.wav,*.orv3"),
                                 (["Empty/"], "*.orv3"), ([], "*.orv3")]:
            with self.subTest(library=library):
                self.assertNotIn("ContentLibrary", self.check(library, "--library-pattern", pattern))

    def test_a_long_list_names_the_first_ten_and_counts_the_rest(self):
        out = self.check(["s%02d.wav" % i for i in range(13)])
        self.assertIn("13 files match none", out)
        self.assertIn("'ContentLibrary/s09.wav' and 3 more", out)
        self.assertNotIn("s10.wav", out)


class AssembledLater(unittest.TestCase):
    """A payload that the build assembles from its parts is judged from them before the build runs: the items
    that targets make then stand in as pending, and a refusal names the maker's own file."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.product = os.path.join(self.dir, "product")
        make_product(self.product)
        self.values = os.path.join(self.dir, "values.json")

    def tearDown(self):
        self.tmp.cleanup()

    def check(self, parts, pending=(), *extra):
        command = [sys.executable, PACKER, os.path.join(self.dir, "assembled"), "--check-only",
                   "--values", self.values, *extra]
        for name, path in parts:
            command += ["--part", "%s=%s" % (name, os.path.join(self.product, path))]
        for name in pending:
            command += ["--pending", name]
        return subprocess.run(command, capture_output=True, text=True)

    def read_values(self):
        """The product values, without the line that the build shows of a payload that passed."""
        import json
        with open(self.values, encoding="utf-8") as f:
            values = json.load(f)
        values.pop("summary", None)
        return values

    def test_a_payload_that_passes_is_described_in_one_line(self):
        write(os.path.join(self.product, "ContentLibrary", "Kits", "kick.orv3"), b"k" * 1500)
        run = self.check([("metaData", "metaData"), ("VST3 64bit/Corvane.vst3", "VST3 64bit/Corvane.vst3"),
                          ("ContentLibrary", "ContentLibrary")], ["VST3 32bit/Corvane.vst3"])
        self.assertEqual(run.returncode, 0, run.stderr)
        import json
        with open(self.values, encoding="utf-8") as f:
            summary = json.load(f)["summary"]
        files = [os.path.join(folder, name) for part in ("metaData", "VST3 64bit/Corvane.vst3", "ContentLibrary")
                 for folder, _, names in os.walk(os.path.join(self.product, part)) for name in names]
        size = sum(os.path.getsize(f) for f in files)
        self.assertRegex(summary, r"^the payload passes its check: ContentLibrary, VST3 32bit/Corvane.vst3 \(the build "
                                  r"makes it\), VST3 64bit/Corvane.vst3, metaData; %d files, " % len(files))
        self.assertTrue(summary.endswith("%.1f KB" % (size / 1000) if size >= 1000 else "%d bytes" % size), summary)
        self.assertNotIn("\n", summary)

    def test_pending_items_count_as_there_and_nothing_is_judged_of_their_bytes(self):
        for pending in [["VST3 32bit/Corvane.vst3"], ["VST 64bit/Corvane.dll", "VST 32bit/Corvane.dll"],
                        ["AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin"]]:
            with self.subTest(pending=pending):
                run = self.check([("metaData", "metaData")], pending)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))

    def test_a_part_not_there_yet_is_pending_and_a_missing_library_is_left_out(self):
        run = self.check([("metaData", "metaData"), ("VST3 64bit/Corvane.vst3", "not built yet"),
                          ("ContentLibrary", "no library")])
        self.assertEqual((run.returncode, run.stderr), (0, ""))

    def test_without_any_item_the_payload_is_refused(self):
        run = self.check([("metaData", "metaData")])
        self.assertEqual(run.returncode, 1)
        self.assertIn("it holds no plug-in", run.stderr)

    def test_refusals_and_warnings_name_the_makers_own_files(self):
        os.remove(os.path.join(self.product, "metaData", "productNameAdd.txt"))
        linux = os.path.join(self.product, "VST3 64bit", "Corvane.vst3", "Contents")
        os.rename(os.path.join(linux, "x86_64-win"), os.path.join(linux, "x86_64-linux"))
        write(os.path.join(self.product, "ContentLibrary", "kick.wav"))
        run = self.check([("metaData", "metaData"), ("VST3 64bit/Corvane.vst3", "VST3 64bit/Corvane.vst3"),
                          ("ContentLibrary", "ContentLibrary")], ["VST3 32bit/Corvane.vst3"])
        self.assertEqual(run.returncode, 1)
        self.assertIn("  - entry: 'metaData/productNameAdd.txt' (%s)\n    rule:  the edition suffix is missing"
                      % os.path.join(self.product, "metaData", "productNameAdd.txt"), run.stderr)
        self.assertIn("  - entry: 'VST3 64bit/Corvane.vst3/' (%s)\n    rule:  the bundle has no binary"
                      % os.path.join(self.product, "VST3 64bit", "Corvane.vst3", ""), run.stderr)
        self.assertIn("'ContentLibrary/kick.wav' (%s)" % os.path.join(self.product, "ContentLibrary", "kick.wav"),
                      run.stdout)
        self.assertTrue(run.stderr.endswith("Correct the payload, then configure again.\n"), run.stderr)
        self.assertNotIn("CHECK", run.stderr)
        self.assertFalse(os.path.exists(self.values))

    def test_the_product_values_are_written_as_the_installer_reads_them(self):
        meta = os.path.join(self.product, "metaData")
        cases = [
            # (FullName.txt or None, version bytes, expected values)
            (None, b"2.0.1", {"product": P, "fullName": P, "version": "2.0.1"}),
            ("Corvane \u2013 Tape Echo", b"\xef\xbb\xbf1.6.047",
             {"product": P, "fullName": "Corvane \u2013 Tape Echo", "version": "1.6.047"}),
            ("", "3.0 beta".encode("utf-16"), {"product": P, "fullName": P, "version": "3.0 beta"}),
        ]
        for full_name, version, expected in cases:
            with self.subTest(full_name=full_name):
                if full_name is None:
                    if os.path.exists(os.path.join(meta, "FullName.txt")):
                        os.remove(os.path.join(meta, "FullName.txt"))
                else:
                    write(os.path.join(meta, "FullName.txt"), full_name)
                write(os.path.join(meta, "version.txt"), version)
                run = self.check([("metaData", "metaData")], ["VST3 32bit/Corvane.vst3"])
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(self.read_values(), expected)

    def test_unchecked_payloads_give_what_values_they_can_and_never_fail(self):
        broken = os.path.join(self.dir, "broken.zip")
        write(broken, b"PK not an archive")
        for source, expected in [(self.product, {"product": P, "fullName": P, "version": "1.0"}),
                                 (broken, {"product": "", "fullName": "", "version": ""})]:
            with self.subTest(source=source):
                run = subprocess.run([sys.executable, PACKER, source, "--check-only", "--no-check",
                                      "--values", self.values], capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertEqual(self.read_values(), expected)


class Sizes(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.limit = pack_payload.MOST_BYTES

    def tearDown(self):
        pack_payload.MOST_BYTES = self.limit
        self.tmp.cleanup()

    def test_the_archive_is_refused_at_the_first_entry_that_takes_it_past_the_limit(self):
        folder = os.path.join(self.dir, "product")
        make_product(folder)
        for name in ["a.wav", "b.wav", "c.wav"]:
            write(os.path.join(folder, "ContentLibrary", name), os.urandom(40000))
        entries, _ = pack_payload.folder_entries(folder)
        pack_payload.MOST_BYTES = 70000
        with self.assertRaises(pack_payload.PayloadError) as refused:
            pack_payload.write_canonical(entries, os.path.join(self.dir, "out.zip"))
        self.assertEqual([r.entry for r in refused.exception.refusals], ["'ContentLibrary/b.wav'"])

    def test_an_entry_that_inflates_past_the_limit_is_refused_before_it_is_read(self):
        folder = os.path.join(self.dir, "product")
        make_product(folder)
        write(os.path.join(folder, "ContentLibrary", "big.wav"), bytes(5000))
        entries, _ = pack_payload.folder_entries(folder)
        pack_payload.MOST_BYTES = 4000
        verdict = pack_payload.judge_payload(entries)
        self.assertIn("'ContentLibrary/big.wav'", [r.entry for r in verdict.refusals])


class Rebuilds(unittest.TestCase):
    """The outputs follow the payload's bytes, never its files' times."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.folder = os.path.join(self.dir, "product")
        make_product(self.folder)

    def tearDown(self):
        self.tmp.cleanup()

    def pack(self):
        out = os.path.join(self.dir, "out")
        run = subprocess.run([sys.executable, PACKER, self.folder, "--zip", out + ".zip", "--asm", out + ".S"],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with zipfile.ZipFile(out + ".zip") as zf:
            return zf.read("VST 64bit/Corvane.dll"), os.stat(out + ".zip").st_mtime_ns, os.stat(out + ".S").st_mtime_ns

    def test_an_older_file_copied_over_a_newer_one_is_packed_and_an_unchanged_payload_is_not_rewritten(self):
        first = self.pack()
        # Same size, older time: as cp -p, rsync -t or an unzip of an older build leave it.
        dll = os.path.join(self.folder, "VST 64bit", "Corvane.dll")
        older = os.path.join(self.dir, "older.dll")
        write(older, pe(X64)[:-1] + b"!")
        os.utime(older, ns=(1_000_000_000, 1_000_000_000))
        subprocess.run(["cp", "-p", older, dll], check=True)
        second = self.pack()
        self.assertEqual(second[0], pe(X64)[:-1] + b"!")
        # Packed again without a change, nothing is written: what depends on it is not built again.
        os.utime(dll)
        third = self.pack()
        self.assertEqual(third, second)


class Encodings(unittest.TestCase):
    """The check and the installer read every product value the same way."""

    ROWS = [
        # (encoding, bytes of productNameAdd.txt, what the installer shows, what the check says or None)
        ("UTF-8", "Caf\u00e9 Cr\u00e8me".encode("utf-8"), "Caf\u00e9 Cr\u00e8me", None),
        ("UTF-8 with BOM", b"\xef\xbb\xbf" + "Caf\u00e9".encode("utf-8"), "Caf\u00e9", None),
        ("UTF-16 LE with BOM", b"\xff\xfe" + "Caf\u00e9 \u20ac".encode("utf-16-le"), "Caf\u00e9 \u20ac", None),
        ("UTF-16 BE with BOM", b"\xfe\xff" + "Caf\u00e9".encode("utf-16-be"), "Caf\u00e9", None),
        ("UTF-16 with an odd last byte", b"\xff\xfe" + "Caf\u00e9".encode("utf-16-le") + b"!", "Caf\u00e9", None),
        ("Windows-1252", b"Caf\xe9 \x80", "Caf\u00e9 \u20ac", None),
        ("Windows-1252 byte it leaves undefined", b"Caf\x81", "Caf\x07", "holds control characters"),
        ("one byte", b"\xe9", "\u00e9", None),
        ("a line break", b"Studio\r\n", "Studio\r\n", "holds a line break"),
        ("UTF-16 with a line break", b"\xff\xfe" + "Studio\n".encode("utf-16-le"), "Studio\n", "holds a line break"),
        ("a null character", b"Stu\0dio", "Stu", None),
        ("UTF-16 LE without BOM", "Studio".encode("utf-16-le"), "S",
         "is read by the installer as UTF-8: it looks like UTF-16 (little-endian) without a byte-order mark"),
        ("empty", b"", "", "is missing or empty"),
    ]

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_the_check_reads_each_encoding_as_the_installer_does(self):
        for encoding, data, shown, said in self.ROWS:
            with self.subTest(encoding):
                folder = os.path.join(self.dir, encoding)
                make_product(folder)
                write(os.path.join(folder, "metaData", "productNameAdd.txt"), data)
                text = os.path.join(folder, "metaData", "productNameAdd.txt")
                check = subprocess.run([sys.executable, PACKER, text, "--text"], capture_output=True, text=True)
                self.assertEqual(check.stdout.split(), ["%04x" % ord(c) for c in shown])

                out = os.path.join(self.dir, encoding)
                run = subprocess.run([sys.executable, PACKER, folder, "--zip", out + ".zip"], capture_output=True,
                                     text=True)
                if said is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                else:
                    self.assertEqual(run.returncode, 1)
                    self.assertIn("  - entry: 'metaData/productNameAdd.txt'\n    rule:  the edition suffix " + said,
                                  run.stderr)
                if LISTER:
                    subprocess.run([sys.executable, PACKER, folder, "--zip", out + ".zip", "--no-check"], check=True)
                    installer = subprocess.run([LISTER, out + ".zip", "--text", "metaData/productNameAdd.txt"],
                                               capture_output=True, text=True)
                    self.assertEqual(installer.stdout, check.stdout)

    def test_the_product_name_names_the_items_as_the_installer_reads_it(self):
        for data, name in [(b"Caf\xe9", "Caf\u00e9"), (b"\xff\xfeC\0a\0f\0\xe9\0", "Caf\u00e9"),
                           (b"\xef\xbb\xbfCaf\xc3\xa9", "Caf\u00e9")]:
            with self.subTest(data=data):
                path = os.path.join(self.dir, "productName.txt")
                write(path, data)
                run = subprocess.run([sys.executable, PACKER, path, "--product-name"], capture_output=True)
                self.assertEqual((run.returncode, run.stdout.decode("utf-8")), (0, name))
        write(path, b"Corvane\r\n")
        run = subprocess.run([sys.executable, PACKER, path, "--product-name"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn("it holds a line break", run.stderr)


if __name__ == "__main__":
    unittest.main()
