"""Ready .zip payloads: one product archived by real tools in every shape they write, and what the packer makes of each.

A shape is either written out as exactly the archive that the product's folder gives, or refused
with a message naming the cause; and the installer's own reading of what the packer approved
(the list_payload program, MARQUILL_LIST_PAYLOAD) lists the same entries, kinds and sizes.
"""

import os
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

import zip_corpus

HERE = os.path.dirname(os.path.abspath(__file__))
PACKER = os.environ.get("MARQUILL_PACKER") or os.path.join(HERE, "..", "..", "tools", "pack_payload.py")
LISTER = os.environ.get("MARQUILL_LIST_PAYLOAD")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def local_extra_ids(data, info):
    """The extra field ids of an entry's local header."""
    pos = info.header_offset
    name_length = int.from_bytes(data[pos + 26:pos + 28], "little")
    extra_length = int.from_bytes(data[pos + 28:pos + 30], "little")
    extra = data[pos + 30 + name_length:pos + 30 + name_length + extra_length]
    ids, i = set(), 0
    while i + 4 <= len(extra):
        ids.add(int.from_bytes(extra[i:i + 2], "little"))
        i += 4 + int.from_bytes(extra[i + 2:i + 4], "little")
    return ids


def raw_name(info):
    """The name's bytes as the archive holds them (zipfile decodes names without the UTF-8 flag as code page 437)."""
    return info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")


def is_utf8(raw):
    try:
        raw.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def features(path):
    """What an archive is made of, from its raw bytes: the corpus must really have each shape."""
    data = read(path)
    with zipfile.ZipFile(path) as zf:
        infos = zf.infolist()
    end = data.rfind(b"PK\x05\x06")
    comment = int.from_bytes(data[end + 20:end + 22], "little")
    recorded_directory = int.from_bytes(data[end + 16:end + 20], "little")
    directory = data.find(b"PK\x01\x02")
    raw_names = [raw_name(i) for i in infos]
    files = [i for i in infos if not i.filename.endswith("/")]
    return {
        "folder entries": any(i.filename.endswith("/") for i in infos),
        "data descriptors": all(i.flag_bits & 0x8 for i in files),
        "zip64 end record": b"PK\x06\x06" in data,
        "zip64 local sizes": all(1 in local_extra_ids(data, i) for i in files),
        "prefix": not data.startswith(b"PK\x03\x04"),
        "offsets fixed": recorded_directory in (directory, 0xFFFFFFFF),
        "comment": comment > 0,
        "trailing bytes": end + 22 + comment < len(data),
        "macOS companions": any(i.filename.startswith("__MACOSX/") for i in infos),
        "methods": {i.compress_type for i in files if i.file_size > 0},
        "UTF-8 flag": any(i.flag_bits & 0x800 for i in infos),
        "raw UTF-8 names": any(not (i.flag_bits & 0x800) and not n.isascii() and is_utf8(n)
                               for i, n in zip(infos, raw_names)),
        "raw CP437 names": any(not (i.flag_bits & 0x800) and b"\x94" in n for i, n in zip(infos, raw_names)),
        "backslashes": any("\\" in i.filename for i in infos),
        "dot names": any(i.filename.startswith("./") for i in infos),
    }


# What each shape must show in its bytes, so that the corpus tests what it claims to.
SHAPE_FEATURES = {
    "infozip": lambda f: f["folder entries"] and f["methods"] == {0, 8},
    "infozip-no-folders": lambda f: not f["folder entries"],
    "streamed": lambda f: f["data descriptors"],
    "zip64-python": lambda f: f["zip64 local sizes"],
    "zip64-infozip": lambda f: f["zip64 end record"],
    "prefix-fixed": lambda f: f["prefix"] and f["offsets fixed"],
    "prefix": lambda f: f["prefix"] and not f["offsets fixed"],
    "comment": lambda f: f["comment"] and not f["trailing bytes"],
    "trailing": lambda f: f["trailing bytes"] and not f["comment"],
    "macos": lambda f: f["macOS companions"] and f["data descriptors"],
    "stored": lambda f: f["methods"] == {0},
    "bzip2": lambda f: 12 in f["methods"],
    "utf8-flag": lambda f: f["UTF-8 flag"],
    "utf8-no-flag": lambda f: f["raw UTF-8 names"] and not f["UTF-8 flag"],
    "cp437": lambda f: f["raw CP437 names"] and not f["UTF-8 flag"],
    "backslashes": lambda f: f["backslashes"],
    "lzma": lambda f: 14 in f["methods"],
    "deflate64": lambda f: 9 in f["methods"],
    "bsdtar-dot": lambda f: f["dot names"] and f["data descriptors"],
}


def pack(source, out_dir, name, *extra):
    paths = {k: os.path.join(out_dir, name + ext) for k, ext in [("zip", ".zip"), ("asm", ".S"), ("list", ".list")]}
    run = subprocess.run([sys.executable, PACKER, source, "--zip", paths["zip"], "--asm", paths["asm"],
                          "--list", paths["list"], *extra], capture_output=True, text=True)
    return run, paths


def installer_listing(archive):
    run = subprocess.run([LISTER, archive], capture_output=True)
    assert run.returncode == 0, run.stderr
    return run.stdout.decode("utf-8")


class Corpus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.product = os.path.join(cls.dir, "product")
        zip_corpus.make_product(cls.product)
        run, cls.folder = pack(cls.product, cls.dir, "folder")
        assert run.returncode == 0, run.stderr
        cls.archives, cls.missing = {}, {}
        for shape in zip_corpus.SHAPES:
            path = os.path.join(cls.dir, shape + ".zip")
            try:
                zip_corpus.make_archive(shape, cls.product, path)
                cls.archives[shape] = path
            except zip_corpus.ToolMissing as e:
                cls.missing[shape] = str(e)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def shapes(self, test):
        """Runs test (shape, archive, refusal) per shape as a sub-test; a shape whose tool is missing is skipped."""
        for shape, (how, _, refusal) in zip_corpus.SHAPES.items():
            with self.subTest(shape=shape, how=how):
                if shape in self.missing:
                    self.skipTest(self.missing[shape])
                test(shape, self.archives[shape], refusal)

    def test_each_shape_is_written_as_its_folder_would_be_or_refused_naming_the_cause(self):
        folder_bytes = read(self.folder["zip"])

        def test(shape, archive, refusal):
            self.assertTrue(SHAPE_FEATURES[shape](features(archive)), "%s: %s" % (shape, features(archive)))
            run, out = pack(archive, self.dir, shape + ".packed")
            if refusal is None:
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(read(out["zip"]), folder_bytes, "the canonical archive equals the folder's")
            else:
                self.assertEqual(run.returncode, 1)
                self.assertIn(refusal, run.stderr)
                self.assertNotIn("is missing", run.stderr, "no misleading consequences of the cause")
                self.assertFalse(os.path.exists(out["asm"]))

        self.shapes(test)

    def test_without_the_check_a_ready_zip_is_embedded_as_it_is(self):
        def test(shape, archive, _):
            run, out = pack(archive, self.dir, shape + ".unchecked", "--no-check")
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(read(out["zip"]), read(archive))

        self.shapes(test)

    @unittest.skipUnless(LISTER, "MARQUILL_LIST_PAYLOAD names the installer's listing program (ctest sets it)")
    def test_the_installer_reads_the_entries_kinds_and_sizes_that_the_packer_approved(self):
        approved = read(self.folder["list"]).decode("utf-8")
        self.assertIn("file\t0\tContentLibrary/Presets/Empty.orv3\n", approved)
        self.assertIn("dir\t0\tContentLibrary/Gr\u00f6\u00dfe/\n", approved)
        self.assertEqual(installer_listing(self.folder["zip"]), approved)

        def test(shape, archive, refusal):
            if refusal is None:
                run, out = pack(archive, self.dir, shape + ".listed")
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(installer_listing(out["zip"]), read(out["list"]).decode("utf-8"))

        self.shapes(test)

    @unittest.skipUnless(LISTER, "MARQUILL_LIST_PAYLOAD names the installer's listing program (ctest sets it)")
    def test_the_installer_never_reads_an_entry_it_cannot_inflate_as_good(self):
        # Embedded unchecked, the bzip2 entries are unreadable to the installer, not empty files.
        if "bzip2" in self.missing:
            self.skipTest(self.missing["bzip2"])
        with zipfile.ZipFile(self.archives["bzip2"]) as zf:
            # By the names' bytes as the installer decodes them, UTF-8 (Info-ZIP sets no flag).
            methods = {raw_name(i).decode("utf-8"): i.compress_type for i in zf.infolist()}
        seen = [line.split("\t") for line in installer_listing(self.archives["bzip2"]).splitlines()]
        self.assertEqual(len(seen), len(methods))
        for kind, size, name in seen:
            self.assertEqual(size == "unreadable", methods[name] == zipfile.ZIP_BZIP2, name)


class Reading(unittest.TestCase):
    """Archives with one oddity each, next to a complete product."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.product = os.path.join(self.dir, "product")
        zip_corpus.make_product(self.product)

    def tearDown(self):
        self.tmp.cleanup()

    def archive(self, extra=(), patch=None, name="odd.zip"):
        """The product as a Python zipfile archive plus (ZipInfo or name, data) entries; patch edits the bytes."""
        path = os.path.join(self.dir, name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as zf:
            for arc, full, is_folder in zip_corpus.files_of(self.product):
                if not is_folder:
                    zf.writestr(arc, read(full))
            for info, data in extra:
                zf.writestr(info, data)
        if patch:
            with open(path, "r+b") as f:
                data = patch(f.read())
                f.seek(0)
                f.write(data)
        return path

    def test_refuses_what_it_cannot_read_naming_the_entry_and_the_reason(self):
        def flip_inside(marker):
            def patch(data):
                at = data.index(marker) + 3
                return data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]
            return patch

        def mark_encrypted(name):
            name = name.encode()

            def patch(data):
                # The flag bits of the entry's local header and of its central directory record.
                out, at = bytearray(data), data.find(name)
                while at >= 0:
                    for header, signature, flags in ((at - 30, b"PK\x03\x04", 6), (at - 46, b"PK\x01\x02", 8)):
                        if data[header:header + 4] == signature:
                            out[header + flags] |= 0x1
                    at = data.find(name, at + 1)
                return bytes(out)
            return patch

        stored = zipfile.ZipInfo("ContentLibrary/Damaged.txt")
        cases = [
            ("damaged data", [(stored, b"some stored text")], flip_inside(b"some stored text"),
             "  - entry: 'ContentLibrary/Damaged.txt'\n    rule:  it cannot be read: Bad CRC-32"),
            ("encrypted", [("ContentLibrary/Secret.txt", b"secret")], mark_encrypted("ContentLibrary/Secret.txt"),
             "  - entry: 'ContentLibrary/Secret.txt'\n    rule:  the entry is encrypted"),
            ("twice", [("ContentLibrary/Readme.txt", b"one"), ("ContentLibrary/Readme.txt", b"two")], None,
             "  - entry: 'ContentLibrary/Readme.txt'\n    rule:  the entry appears more than once"),
            ("file and folder", [("ContentLibrary/Presets", b"a file")], None,
             "  - entry: 'ContentLibrary/Presets'\n    rule:  the entry is a file, but 'ContentLibrary/Presets/"),
            ("case", [("ContentLibrary/presets/Cold.orv3", b"cold")], None,
             "  - entry: 'ContentLibrary/Presets/' and 'ContentLibrary/presets/'\n    rule:  the two names differ only "
             "in letter case"),
        ]
        for what, extra, patch, message in cases:
            with self.subTest(what):
                run, out = pack(self.archive(extra, patch), self.dir, what.replace(" ", "-"))
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(out["asm"]))

        # The product's folder archived itself: named as such, not as five missing values.
        wrapped = os.path.join(self.dir, "wrapped.zip")
        with zipfile.ZipFile(wrapped, "w") as zf:
            for arc, full, is_folder in zip_corpus.files_of(self.product):
                if not is_folder:
                    zf.writestr("Corvane 2.4.1/" + arc, read(full))
        run, out = pack(wrapped, self.dir, "wrapped")
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn("every entry lies inside the folder 'Corvane 2.4.1/'", run.stderr)
        self.assertNotIn("is missing", run.stderr)

    def test_reads_names_and_folders_as_their_tools_meant_them(self):
        # Info-ZIP on Windows: the name in the OEM code page (850 here), a UTF-8 copy in an extra field.
        utf8_name = "ContentLibrary/Bj\u00f8rn.txt"
        oem = utf8_name.encode("cp850")
        unicode_path = zipfile.ZipInfo(oem.decode("cp437").replace("\u00a2", "X"))
        field = b"\x01" + zlib.crc32(oem).to_bytes(4, "little") + utf8_name.encode()
        unicode_path.extra = (0x7075).to_bytes(2, "little") + len(field).to_bytes(2, "little") + field
        # A folder marked by its attributes alone, and a link kept as a link.
        attribute_folder = zipfile.ZipInfo("ContentLibrary/Empty Folder")
        attribute_folder.external_attr = 0x10
        link = zipfile.ZipInfo("AAX/Corvane.aaxplugin/Contents/Current")
        link.create_system = 3
        link.external_attr = 0o120777 << 16

        def restore_oem(data):
            return data.replace("ContentLibrary/BjXrn.txt".encode("ascii"), oem)

        path = self.archive([(unicode_path, b"b"), (attribute_folder, b""), (link, b"x64")], restore_oem)
        run, out = pack(path, self.dir, "out")
        self.assertEqual(run.returncode, 0, run.stderr)
        listed = read(out["list"]).decode("utf-8")
        self.assertIn("file\t1\tContentLibrary/Bj\u00f8rn.txt\n", listed)
        self.assertIn("dir\t0\tContentLibrary/Empty Folder/\n", listed)
        self.assertIn("link\t3\tAAX/Corvane.aaxplugin/Contents/Current\n", listed)
        if LISTER:
            self.assertEqual(installer_listing(out["zip"]), listed)


if __name__ == "__main__":
    unittest.main()
