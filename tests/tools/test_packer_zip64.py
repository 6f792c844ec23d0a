"""The packer's archive past the classic zip limits (zip64 records, written where they are needed and read
by the installer's own reader) and its stored entries for what deflate does not shrink."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

PACKER = os.environ.get("MARQUILL_PACKER") or os.path.join(os.path.dirname(__file__), "..", "..", "tools", "pack_payload.py")
LISTER = os.environ.get("MARQUILL_LIST_PAYLOAD")

sys.path.insert(0, os.path.dirname(os.path.abspath(PACKER)))
import pack_payload  # noqa: E402  (the packer's own functions, for what no command line reaches)

ZIP64_END = b"PK\x06\x06"
ZIP64_LOCATOR = b"PK\x06\x07"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_product(root, name="Corvane"):
    write(os.path.join(root, "metaData", "productName.txt"), name.encode())
    write(os.path.join(root, "metaData", "productNameAdd.txt"), b"Studio")
    write(os.path.join(root, "metaData", "version.txt"), b"1.0")
    write(os.path.join(root, "metaData", "license.txt"), b"Licence")
    write(os.path.join(root, "metaData", "logo.svg"), b"<svg xmlns='http://www.w3.org/2000/svg'/>")
    write(os.path.join(root, "VST 64bit", name + ".dll"), b"MZ" + b"\0" * 5000)
    write(os.path.join(root, "VST3 64bit", name + ".vst3"), b"MZ" + b"\0" * 5000)
    write(os.path.join(root, "AAX", name + ".aaxplugin", "Contents", "x64", name + ".aaxplugin"), b"MZ" + b"\0" * 5000)


def zip64_fields(path):
    """What the archive says of itself in zip64 terms: (has a zip64 end record, central records with a zip64
    field, local headers with a zip64 field)."""
    with open(path, "rb") as f:
        data = f.read()
    with zipfile.ZipFile(path) as zf:
        infos = zf.infolist()
    central = sum(1 for i in infos if any(eid == 1 for eid, _ in extra_fields(i.extra)))
    local = 0
    for i in infos:
        name_length, extra_length = struct.unpack("<HH", data[i.header_offset + 26:i.header_offset + 30])
        start = i.header_offset + 30 + name_length
        local += any(eid == 1 for eid, _ in extra_fields(data[start:start + extra_length]))
    return ZIP64_END in data[-200:] and ZIP64_LOCATOR in data[-200:], central, local


def extra_fields(extra):
    at = 0
    while at + 4 <= len(extra):
        eid, length = struct.unpack("<HH", extra[at:at + 4])
        yield eid, extra[at + 4:at + 4 + length]
        at += 4 + length


class Zip64(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.folder = os.path.join(self.dir, "product")
        make_product(self.folder)
        self.limits = (zipfile.ZIP64_LIMIT, pack_payload.MOST_BYTES, pack_payload.MOST_ENTRIES)

    def tearDown(self):
        zipfile.ZIP64_LIMIT, pack_payload.MOST_BYTES, pack_payload.MOST_ENTRIES = self.limits
        self.tmp.cleanup()

    def listed(self, path):
        """The archive as the installer's reader lists it: kind, size and name per entry."""
        run = subprocess.run([LISTER, path], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        return [tuple(line.split("\t")) for line in run.stdout.splitlines()]

    def expected_listing(self, path):
        with zipfile.ZipFile(path) as zf:
            return [("dir" if i.is_dir() else "file", str(i.file_size), i.filename) for i in zf.infolist()]

    @unittest.skipUnless(LISTER, "MARQUILL_LIST_PAYLOAD names the installer's listing program (ctest sets it)")
    def test_past_65535_entries_the_archive_carries_a_zip64_end_record_the_installer_reads(self):
        # A ready zip of the product and the many small files, which the packer writes out canonical.
        ready = os.path.join(self.dir, "ready.zip")
        with zipfile.ZipFile(ready, "w") as zf:
            for current, _, files in os.walk(self.folder):
                for name in files:
                    path = os.path.join(current, name)
                    zf.write(path, os.path.relpath(path, self.folder))
            for i in range(65540):
                zf.writestr("ContentLibrary/Many/%05d.txt" % i, b"%d" % i)
        out = os.path.join(self.dir, "many.zip")
        run = subprocess.run([sys.executable, PACKER, ready, "--zip", out], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        has_end, _, _ = zip64_fields(out)
        self.assertTrue(has_end)
        listing = self.listed(out)
        self.assertGreater(len(listing), 65535)
        self.assertEqual(listing, self.expected_listing(out))

    @unittest.skipUnless(LISTER, "MARQUILL_LIST_PAYLOAD names the installer's listing program (ctest sets it)")
    def test_offsets_and_sizes_past_the_zip64_limit_get_zip64_fields_the_installer_reads(self):
        # The zip64 limit lowered to a few kilobytes stands for 2 GB: the records are the same.
        write(os.path.join(self.folder, "ContentLibrary", "a.orv3"), os.urandom(3000))
        write(os.path.join(self.folder, "ContentLibrary", "b.orv3"), b"piano " * 3000)
        write(os.path.join(self.folder, "ContentLibrary", "c.orv3"), os.urandom(9000))
        entries, _ = pack_payload.folder_entries(self.folder)
        zipfile.ZIP64_LIMIT = 4000
        outputs = []
        for name in ("one.zip", "two.zip"):
            outputs.append(os.path.join(self.dir, name))
            pack_payload.write_canonical(entries, outputs[-1])
        with open(outputs[0], "rb") as a, open(outputs[1], "rb") as b:
            self.assertEqual(a.read(), b.read(), "the same input gives the same bytes")
        has_end, central, local = zip64_fields(outputs[0])
        self.assertTrue(has_end, "the directory starts past the limit")
        self.assertGreater(central, 3, "entries past the limit, and one larger than it")
        self.assertGreaterEqual(local, 1, "the entry larger than the limit")
        self.assertEqual(self.listed(outputs[0]), self.expected_listing(outputs[0]))

    def test_an_archive_outside_the_executable_holds_what_an_embedded_one_cannot(self):
        write(os.path.join(self.folder, "ContentLibrary", "big.orv3"), os.urandom(9000))
        entries, _ = pack_payload.folder_entries(self.folder)
        pack_payload.MOST_BYTES = 8000
        refused = [r.entry for r in pack_payload.judge_payload(entries).refusals]
        self.assertIn("'ContentLibrary/big.orv3'", refused)
        self.assertEqual(pack_payload.judge_payload(entries, outside=True).refusals, [])
        with self.assertRaises(pack_payload.PayloadError):
            pack_payload.write_canonical(entries, os.path.join(self.dir, "inside.zip"))
        pack_payload.write_canonical(entries, os.path.join(self.dir, "outside.zip"), outside=True)
        with zipfile.ZipFile(os.path.join(self.dir, "outside.zip")) as zf:
            self.assertIsNone(zf.testzip())

    def test_more_entries_than_an_installer_keeps_are_refused(self):
        entries, _ = pack_payload.folder_entries(self.folder)
        pack_payload.MOST_ENTRIES = len(entries) - 1
        verdict = pack_payload.judge_payload(entries)
        self.assertIn("an installer can carry at most %d entries" % (len(entries) - 1),
                      "\n".join(str(r) for r in verdict.refusals))


class Stored(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.folder = os.path.join(self.dir, "product")
        make_product(self.folder)

    def tearDown(self):
        self.tmp.cleanup()

    def test_what_deflate_does_not_shrink_is_stored_and_the_rest_deflated(self):
        library = os.path.join(self.folder, "ContentLibrary")
        write(os.path.join(library, "noise.orv3"), os.urandom(300000))
        write(os.path.join(library, "recorded.orv3"), zipfile_deflated(os.urandom(100000)))
        write(os.path.join(library, "pattern.orv3"), b"sampled piano " * 20000)
        write(os.path.join(library, "one.txt"), b"x")
        write(os.path.join(library, "empty.txt"), b"")
        zips = []
        for name in ("one", "two"):
            zips.append(os.path.join(self.dir, name + ".zip"))
            run = subprocess.run([sys.executable, PACKER, self.folder, "--zip", zips[-1]], capture_output=True,
                                 text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
        with open(zips[0], "rb") as a, open(zips[1], "rb") as b:
            self.assertEqual(a.read(), b.read(), "the same input gives the same bytes")
        with zipfile.ZipFile(zips[0]) as zf:
            self.assertIsNone(zf.testzip())
            methods = {i.filename: i.compress_type for i in zf.infolist()}
            names = [i.filename for i in zf.infolist()]
        self.assertEqual(names, sorted(names), "nothing taken back and written again is out of order")
        for name, method in [("noise.orv3", zipfile.ZIP_STORED), ("recorded.orv3", zipfile.ZIP_STORED),
                             ("one.txt", zipfile.ZIP_STORED), ("empty.txt", zipfile.ZIP_STORED),
                             ("pattern.orv3", zipfile.ZIP_DEFLATED)]:
            self.assertEqual(methods["ContentLibrary/" + name], method, name)
        self.assertEqual(methods["VST 64bit/Corvane.dll"], zipfile.ZIP_DEFLATED)
        self.assertEqual(methods["metaData/productName.txt"], zipfile.ZIP_STORED)
        if LISTER:
            run = subprocess.run([LISTER, zips[0]], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertNotIn("unreadable", run.stdout)
            self.assertIn("file\t300000\tContentLibrary/noise.orv3", run.stdout)


def zipfile_deflated(data):
    """Data as a compressed audio file holds it: already deflated, so deflating it again gains nothing."""
    import zlib
    return zlib.compress(data, 9)


if __name__ == "__main__":
    unittest.main()
