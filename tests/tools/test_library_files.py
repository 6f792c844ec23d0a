"""The content library outside the executable: its own deterministic archive, cut into data files of at most
the chosen size beside the installer, named with their sizes and SHA-256 values in the embedded manifest,
and judged by the same check as an embedded library."""

import hashlib
import io
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

from test_pack_payload import PACKER, make_product, write

MANIFEST = "metaData/libraryFiles.txt"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class LibraryFiles(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.payload = os.path.join(self.dir, "payload")
        make_product(self.payload)
        for i in range(3):
            write(os.path.join(self.payload, "ContentLibrary", "Kits \u00dc", "Bank %d.orv3" % i), os.urandom(70000))
        write(os.path.join(self.payload, "ContentLibrary", "Notes.txt"), "notes")

    def tearDown(self):
        self.tmp.cleanup()

    def pack(self, *extra, name="out", env=None):
        out = os.path.join(self.dir, name)
        os.makedirs(out, exist_ok=True)
        run = subprocess.run([sys.executable, PACKER, self.payload, "--zip", os.path.join(out, "payload.zip"),
                              "--asm", os.path.join(out, "payload.S"), "--library-files", out,
                              "--library-name", "My Setup \u00fc", *extra],
                             capture_output=True, text=True, env=env)
        return run, out

    @staticmethod
    def data_files(out):
        names = sorted((n for n in os.listdir(out) if n.endswith(".bin")), key=lambda n: int(n[:-4].rsplit("-", 1)[1]))
        return [os.path.join(out, n) for n in names]

    def test_the_library_goes_into_data_files_that_the_manifest_names(self):
        run, out = self.pack("--library-outside", "ON", "--library-part-size", "50000")
        self.assertEqual(run.returncode, 0, run.stderr)
        parts = self.data_files(out)
        self.assertEqual([os.path.basename(p) for p in parts],
                         ["My Setup \u00fc-%d.bin" % n for n in range(1, len(parts) + 1)])
        self.assertGreaterEqual(len(parts), 5)
        self.assertTrue(all(os.path.getsize(p) <= 50000 for p in parts))
        self.assertTrue(all(os.path.getsize(p) == 50000 for p in parts[:-1]), "only the last is shorter")

        with zipfile.ZipFile(os.path.join(out, "payload.zip")) as embedded:
            names = embedded.namelist()
            manifest = embedded.read(MANIFEST).decode("utf-8").splitlines()
            self.assertEqual(embedded.getinfo(MANIFEST).compress_type, zipfile.ZIP_STORED)
        self.assertFalse([n for n in names if n.startswith("ContentLibrary")], "nothing of the library is embedded")
        self.assertIn("VST3 64bit/Corvane.vst3", names)

        archive = b"".join(read(p) for p in parts)
        self.assertEqual(manifest[0], "Marquill library files 1")
        self.assertEqual(manifest[1], "archive\t%d" % len(archive))
        self.assertEqual(manifest[2:], ["%d\t%s\t%s" % (os.path.getsize(p), hashlib.sha256(read(p)).hexdigest(),
                                                         os.path.basename(p)) for p in parts])
        with zipfile.ZipFile(io.BytesIO(archive)) as library:
            self.assertEqual(library.testzip(), None)
            self.assertEqual(sorted(library.namelist()),
                             ["ContentLibrary/", "ContentLibrary/Kits \u00dc/"] +
                             ["ContentLibrary/Kits \u00dc/Bank %d.orv3" % i for i in range(3)] + ["ContentLibrary/Notes.txt"])
        self.assertFalse([n for n in os.listdir(out) if "library.zip" in n], "no second copy of the library is kept")

    def test_the_data_files_are_the_canonical_archive_cut_in_pieces(self):
        # Written straight into its pieces, seeks and all, the archive is the one written whole.
        sys.path.insert(0, os.path.dirname(PACKER))
        from marquill_payload.canonical_zip import write_canonical
        from marquill_payload.entries import folder_entries
        from marquill_payload.library_files import is_library_entry, write_split_archive
        library = [e for e in folder_entries(self.payload)[0] if is_library_entry(e)]
        whole = os.path.join(self.dir, "whole.zip")
        write_canonical(library, whole, True)
        parts = write_split_archive(library, self.dir, "Pieces", 7777)
        self.assertGreater(len(parts), 20)
        self.assertEqual(b"".join(read(os.path.join(self.dir, p[0])) for p in parts), read(whole))

    def test_the_same_payload_gives_the_same_bytes(self):
        first, one = self.pack("--library-outside", "ON", "--library-part-size", "60000", name="one")
        second, two = self.pack("--library-outside", "ON", "--library-part-size", "60000", name="two")
        self.assertEqual((first.returncode, second.returncode), (0, 0), first.stderr + second.stderr)
        for a, b in zip(self.data_files(one) + [os.path.join(one, "payload.zip")],
                        self.data_files(two) + [os.path.join(two, "payload.zip")]):
            self.assertEqual(read(a), read(b), os.path.basename(a))

    def test_auto_moves_the_library_out_only_past_the_limit_and_off_takes_stale_data_files_away(self):
        run, out = self.pack()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.data_files(out), [], "a small library stays embedded")

        # The limit lowered where the packer reads it, as a test of the door can.
        code = ("import sys; sys.path.insert(0, %r); sys.argv[0] = %r; import pack_payload; "
                "pack_payload.LIBRARY_OUTSIDE_ABOVE = 100000; sys.exit(pack_payload.main(sys.argv[1:]))"
                % (os.path.dirname(PACKER), PACKER))
        low = subprocess.run([sys.executable, "-c", code, self.payload, "--zip", os.path.join(out, "payload.zip"),
                              "--library-files", out, "--library-name", "My Setup \u00fc"], capture_output=True, text=True)
        self.assertEqual(low.returncode, 0, low.stderr)
        self.assertEqual(len(self.data_files(out)), 1, "past the limit AUTO moves the library out")
        self.assertIn("goes into 1 data file", low.stdout)

        run, out = self.pack("--library-outside", "OFF")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.data_files(out), [], "an embedded library leaves no earlier data files")
        with zipfile.ZipFile(os.path.join(out, "payload.zip")) as embedded:
            self.assertIn("ContentLibrary/Notes.txt", embedded.namelist())
            self.assertNotIn(MANIFEST, embedded.namelist())

    def test_a_library_outside_is_judged_as_an_embedded_one(self):
        write(os.path.join(self.payload, "ContentLibrary", "aux.wav"), "a device name")
        run, out = self.pack("--library-outside", "ON")
        self.assertEqual(run.returncode, 1)
        self.assertIn("'ContentLibrary/aux.wav'", run.stderr)
        self.assertEqual(self.data_files(out), [], "a refused payload writes no data file")

    def test_a_part_size_must_be_a_number_of_bytes(self):
        run, _ = self.pack("--library-outside", "ON", "--library-part-size", "0")
        self.assertEqual(run.returncode, 2)


if __name__ == "__main__":
    unittest.main()
