"""The payload packer: deterministic archives, links kept, and payloads refused that would fail."""

import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

PACKER = os.environ.get("MARQUILL_PACKER") or os.path.join(os.path.dirname(__file__), "..", "..", "tools", "pack_payload.py")


def write(path, data=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def make_metadata(root, name):
    for entry, value in [("productName.txt", name), ("productNameAdd.txt", "Studio"), ("version.txt", "1.0"),
                         ("license.txt", "Licence"), ("logo.svg", "<svg/>")]:
        write(os.path.join(root, "metaData", entry), value)


def make_product(root, name="Corvane"):
    make_metadata(root, name)
    write(os.path.join(root, "VST 64bit", name + ".dll"), b"\0" * 5000)
    write(os.path.join(root, "VST3 64bit", name + ".vst3"), b"\0" * 5000)
    write(os.path.join(root, "AAX", name + ".aaxplugin", "Contents", "x64", name + ".aaxplugin"), b"\0" * 5000)


class Packer(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.payload = os.path.join(self.dir, "payload")
        make_product(self.payload)

    def tearDown(self):
        self.tmp.cleanup()

    def pack(self, source, *extra, name="out"):
        zip_path = os.path.join(self.dir, name + ".zip")
        asm_path = os.path.join(self.dir, name + ".S")
        run = subprocess.run([sys.executable, PACKER, source, "--zip", zip_path, "--asm", asm_path, *extra],
                             capture_output=True, text=True)
        return run, zip_path, asm_path

    def zip_of(self, entries):
        """A ready .zip with the given (name, data, is_link) entries next to a complete product."""
        path = os.path.join(self.dir, "input.zip")
        run, product_zip, _ = self.pack(self.payload, name="product")
        self.assertEqual(run.returncode, 0, run.stderr)
        with zipfile.ZipFile(product_zip) as src, zipfile.ZipFile(path, "w") as out:
            for info in src.infolist():
                out.writestr(info, src.read(info))
            for name, data, is_link in entries:
                info = zipfile.ZipInfo(name)
                info.create_system = 3
                info.external_attr = ((stat.S_IFLNK | 0o777) if is_link else (stat.S_IFREG | 0o644)) << 16
                out.writestr(info, data)
        return path

    def test_folder_archives_are_deterministic_and_keep_folders_links_and_methods(self):
        os.symlink("x64", os.path.join(self.payload, "AAX", "Corvane.aaxplugin", "Contents", "current"))
        first, zip1, _ = self.pack(self.payload, name="one")
        os.utime(os.path.join(self.payload, "metaData", "version.txt"), (0, 0))
        second, zip2, _ = self.pack(self.payload, name="two")
        self.assertEqual((first.returncode, second.returncode), (0, 0), first.stderr + second.stderr)
        with open(zip1, "rb") as a, open(zip2, "rb") as b:
            self.assertEqual(a.read(), b.read())

        with zipfile.ZipFile(zip1) as zf:
            infos = {i.filename: i for i in zf.infolist()}
            names = [i.filename for i in zf.infolist()]
            self.assertEqual(names, sorted(names))
            self.assertIn("AAX/Corvane.aaxplugin/Contents/", infos)
            self.assertEqual(infos["metaData/version.txt"].compress_type, zipfile.ZIP_STORED)
            self.assertEqual(infos["VST 64bit/Corvane.dll"].compress_type, zipfile.ZIP_DEFLATED)
            link = infos["AAX/Corvane.aaxplugin/Contents/current"]
            self.assertTrue(stat.S_ISLNK(link.external_attr >> 16))
            self.assertEqual(zf.read(link), b"x64")

    def test_chunk_table_covers_the_archive_in_million_byte_pieces(self):
        write(os.path.join(self.payload, "big.bin"), os.urandom(2500000))
        run, zip_path, asm_path = self.pack(self.payload)
        self.assertEqual(run.returncode, 0, run.stderr)
        size = os.path.getsize(zip_path)
        with open(asm_path) as f:
            pieces = [(int(a), int(b)) for a, b in re.findall(r'\.incbin "[^"]+", (\d+), (\d+)', f.read())]
        self.assertEqual(pieces, [(0, 1000000), (1000000, 1000000), (2000000, size - 2000000)])

    def test_refuses_payloads_that_could_write_outside_their_folders(self):
        cases = [
            ("AAX/Corvane.aaxplugin/../../evil.dll", b"x", False, "AAX/Corvane.aaxplugin/../../evil.dll"),
            ("/etc/evil", b"x", False, "/etc/evil"),
            ("C:/Windows/evil.dll", b"x", False, "C:/Windows/evil.dll"),
            ("AAX/Corvane.aaxplugin/Contents/out", b"../../../outside", True, "AAX/Corvane.aaxplugin/Contents/out"),
            ("ContentLibrary/abs", b"/etc", True, "ContentLibrary/abs"),
        ]
        for name, data, is_link, named in cases:
            with self.subTest(name=name):
                run, _, asm = self.pack(self.zip_of([(name, data, is_link)]))
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(named, run.stderr)
                self.assertFalse(os.path.exists(asm))

        run, _, _ = self.pack(self.zip_of([("AAX/Corvane.aaxplugin/Contents/ok", b"x64", True)]))
        self.assertEqual(run.returncode, 0, run.stderr)

    def test_refuses_payloads_the_installer_could_only_fail_on_unless_told_otherwise(self):
        os.remove(os.path.join(self.payload, "metaData", "version.txt"))
        write(os.path.join(self.payload, "metaData", "productNameAdd.txt"), "")
        os.remove(os.path.join(self.payload, "VST3 64bit", "Corvane.vst3"))
        write(os.path.join(self.payload, "VST 32bit", "Other.dll"))

        run, _, _ = self.pack(self.payload)
        self.assertNotEqual(run.returncode, 0)
        for expected in ["metaData/version.txt", "metaData/productNameAdd.txt", "VST3 64bit/Corvane.vst3",
                         "VST 32bit/Corvane.dll", "Correct the payload, then build again."]:
            self.assertIn(expected, run.stderr)
        # An installer embedded anyway fails for every user: no way round the check is offered.
        self.assertNotIn("CHECK", run.stderr)

        run, _, asm = self.pack(self.payload, "--no-check")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(os.path.exists(asm))

    def test_refuses_a_plugin_file_stored_as_a_link_and_a_product_name_that_names_another_place(self):
        plugin = os.path.join(self.payload, "VST 64bit", "Corvane.dll")
        os.rename(plugin, os.path.join(self.payload, "VST 64bit", "Real.dll"))
        os.symlink("Real.dll", plugin)
        run, _, _ = self.pack(self.payload)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("  - entry: 'VST 64bit/Corvane.dll'\n    rule:  the item is a link", run.stderr)

        for name in ["../Corvane", "Sub\\Corvane", "C:Corvane", "Corvane\n", ".."]:
            with self.subTest(name=name):
                write(os.path.join(self.payload, "metaData", "productName.txt"), name)
                run, _, _ = self.pack(self.payload)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn("  - entry: 'metaData/productName.txt'\n    rule:  the product name %r cannot be a "
                              "Windows file name" % name, run.stderr)

    def test_each_plugin_item_is_optional_and_a_vst3_is_a_file_or_a_bundle_holding_its_binary(self):
        """Entries are files, links ('-> target') or folders (a trailing '/'), in a payload of the product Tessel."""
        bin64 = "VST3 64bit/Tessel.vst3/Contents/x86_64-win/Tessel.vst3"
        bin32 = "VST3 32bit/Tessel.vst3/Contents/x86-win/Tessel.vst3"
        missing64 = ("  - entry: 'VST3 64bit/Tessel.vst3'\n    rule:  the item is missing, but the folder 'VST3 64bit/' "
                     "is there, so the installer offers it; expected the file 'VST3 64bit/Tessel.vst3' "
                     "or the bundle folder 'VST3 64bit/Tessel.vst3/' holding 'Contents/x86_64-win/Tessel.vst3'")
        no_binary64 = ("  - entry: 'VST3 64bit/Tessel.vst3/'\n    rule:  the bundle has no binary "
                       "'Contents/x86_64-win/Tessel.vst3'")
        no_binary32 = ("  - entry: 'VST3 32bit/Tessel.vst3/'\n    rule:  the bundle has no binary "
                       "'Contents/x86-win/Tessel.vst3'")
        cases = [
            ("64-bit bundle", [bin64, "VST3 64bit/Tessel.vst3/Contents/Resources/moduleinfo.json",
                               "VST3 64bit/Tessel.vst3/Contents/current -> x86_64-win"], None),
            ("32-bit bundle", [bin32, "VST3 32bit/Tessel.vst3/desktop.ini"], None),
            ("both VST 3 files", ["VST3 64bit/Tessel.vst3", "VST3 32bit/Tessel.vst3"], None),
            ("VST 2 32-bit alone", ["VST 32bit/Tessel.dll"], None),
            ("AAX alone", ["AAX/Tessel.aaxplugin/Contents/x64/Tessel.aaxplugin"], None),
            ("CLAP 32-bit alone", ["CLAP 32bit/Tessel.clap"], None),
            ("CLAP folder without its file", [bin64, "CLAP 64bit/Tessel/Tessel.clap"],
             "  - entry: 'CLAP 64bit/Tessel.clap'\n    rule:  the item is missing, but the folder 'CLAP 64bit/' is "
             "there, so the installer offers it; expected the file 'CLAP 64bit/Tessel.clap'"),
            ("empty bundle", ["VST3 64bit/Tessel.vst3/"], no_binary64 + "; it holds: nothing\n    fix:   give the "
             "Windows bundle of this product (a plug-in's product name must be the product's, 'Tessel')"),
            ("32-bit binary in the 64-bit bundle", ["VST3 64bit/Tessel.vst3/Contents/x86-win/Tessel.vst3"],
             no_binary64 + "; it holds: Contents/x86-win/Tessel.vst3"),
            ("64-bit binary in the 32-bit bundle", [bin64, "VST3 32bit/Tessel.vst3/Contents/x86_64-win/Tessel.vst3"],
             no_binary32),
            ("binary of another name", ["VST3 64bit/Tessel.vst3/Contents/x86_64-win/Other.vst3"], no_binary64),
            ("binary as a folder", [bin64 + "/Tessel.dll"], no_binary64),
            ("bundle of another name", ["VST3 64bit/Other.vst3/Contents/x86_64-win/Other.vst3"], missing64),
            ("binary as a link", ["VST3 64bit/Tessel.vst3/Contents/x86_64-win/Real.vst3", bin64 + " -> Real.vst3"],
             "  - entry: '%s'\n    rule:  the bundle's binary is a link" % bin64),
            ("link leaving the bundle", [bin64, "VST3 64bit/Other.vst3/Contents/x86_64-win/Other.vst3",
                                         "VST3 64bit/Tessel.vst3/Contents/other -> ../../Other.vst3/Contents"],
             "the link points to '../../Other.vst3/Contents', outside its item 'VST3 64bit/Tessel.vst3/'"),
            ("link leaving the bundle through another link",
             [bin64, "VST3 64bit/Tessel.vst3/Contents/x86_64-win/b -> ../..",
              "VST3 64bit/Tessel.vst3/Contents/x86_64-win/a -> b/../../../Microsoft Shared"],
             "the link points to 'b/../../../Microsoft Shared' through the link "
             "'VST3 64bit/Tessel.vst3/Contents/x86_64-win/b'"),
            ("VST 2 folder without its file", [bin64, "VST 64bit/ReadMe.txt"],
             "  - entry: 'VST 64bit/Tessel.dll'\n    rule:  the item is missing, but the folder 'VST 64bit/' is there, "
             "so the installer offers it; expected the file 'VST 64bit/Tessel.dll'"),
            ("AAX folder without its bundle", [bin64, "AAX/Other.aaxplugin/Contents/x64/Other.aaxplugin"],
             "  - entry: 'AAX/Tessel.aaxplugin'\n    rule:  the item is missing, but the folder 'AAX/' is there, so "
             "the installer offers it; expected the bundle folder 'AAX/Tessel.aaxplugin/' holding "
             "'Contents/x64/Tessel.aaxplugin'"),
            ("no plug-in", ["ContentLibrary/Presets/One.preset", "ReadMe.txt"],
             "  - entry: the whole payload\n    rule:  it holds no plug-in, so the installer has nothing to offer\n"
             "    fix:   add at least one of: the file 'VST 64bit/Tessel.dll'; the file 'VST 32bit/Tessel.dll'; "
             "the file 'VST3 64bit/Tessel.vst3' or the bundle folder 'VST3 64bit/Tessel.vst3/' holding "
             "'Contents/x86_64-win/Tessel.vst3'; "
             "the file 'VST3 32bit/Tessel.vst3' or the bundle folder 'VST3 32bit/Tessel.vst3/' holding "
             "'Contents/x86-win/Tessel.vst3'; "
             "the file 'CLAP 64bit/Tessel.clap'; the file 'CLAP 32bit/Tessel.clap'; "
             "the bundle folder 'AAX/Tessel.aaxplugin/' holding 'Contents/x64/Tessel.aaxplugin'"),
        ]
        for number, (description, entries, refusal) in enumerate(cases):
            with self.subTest(description):
                payload = os.path.join(self.dir, description)
                make_metadata(payload, "Tessel")
                for entry in entries:
                    name, _, target = entry.partition(" -> ")
                    path = os.path.join(payload, name)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    if target:
                        os.symlink(target, path)
                    elif not name.endswith("/"):
                        write(path)
                run, _, asm = self.pack(payload, name=str(number))
                if refusal is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                else:
                    self.assertNotEqual(run.returncode, 0)
                    self.assertIn(refusal, run.stderr)
                    self.assertFalse(os.path.exists(asm))

    def test_packs_more_entries_than_the_classic_end_record_can_count_with_a_zip64_one(self):
        many = [("ContentLibrary/Many/%05d.orv3" % i, b"", False) for i in range(65536)]
        run, out, _ = self.pack(self.zip_of(many))
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out, "rb") as f:
            self.assertIn(b"PK\x06\x06", f.read()[-200:])
        with zipfile.ZipFile(out) as zf:
            self.assertGreater(len(zf.infolist()), 65536)

    def test_a_file_that_is_no_zip_is_refused_by_the_check_and_embedded_without_it(self):
        junk = os.path.join(self.dir, "junk.zip")
        write(junk, "not a zip")
        self.assertIn("not a zip archive", self.pack(junk)[0].stderr)
        self.assertEqual(self.pack(junk, "--no-check")[0].returncode, 0)

    def both(self, flags, command):
        """The build's command line and the package's own command (python3 -m marquill_payload) answer alike."""
        tools = os.path.dirname(os.path.abspath(PACKER))
        door = subprocess.run([sys.executable, PACKER, *flags], capture_output=True)
        own = subprocess.run([sys.executable, "-B", "-m", "marquill_payload", *command], capture_output=True,
                             env=dict(os.environ, PYTHONPATH=tools))
        self.assertEqual((own.returncode, own.stdout, own.stderr), (door.returncode, door.stdout, door.stderr))
        return door

    def outputs_of(self, name):
        paths = [os.path.join(self.dir, name + suffix) for suffix in (".zip", ".S", ".list", ".json")]
        return ["--zip", paths[0], "--asm", paths[1], "--list", paths[2]], ["--values", paths[3]], paths

    def read_outputs(self, paths):
        """The outputs' bytes (None for one not written), with the archive's path in the assembler file left out."""
        outputs = []
        for path in paths:
            if os.path.exists(path):
                with open(path, "rb") as f:
                    outputs.append(f.read().replace(paths[0].encode(), b"ZIP"))
            else:
                outputs.append(None)
        return outputs

    def test_the_packages_own_commands_give_the_same_bytes_messages_and_exit_codes(self):
        name_file = os.path.join(self.payload, "metaData", "productName.txt")
        for case in ["complete", "no logo"]:
            with self.subTest(case):
                if case == "no logo":
                    os.remove(os.path.join(self.payload, "metaData", "logo.svg"))
                door_pack, door_values, door_paths = self.outputs_of("door " + case)
                own_pack, own_values, own_paths = self.outputs_of("own " + case)
                packed = self.both([self.payload, *door_pack], ["pack", self.payload, *own_pack])
                checked = self.both([self.payload, "--check-only", *door_values], ["check", self.payload, *own_values])
                self.assertEqual(self.read_outputs(own_paths), self.read_outputs(door_paths))
                self.assertEqual((packed.returncode, checked.returncode), (0, 0) if case == "complete" else (1, 1))
        self.both([name_file, "--product-name"], ["product-name", name_file])
        self.both([name_file, "--text"], ["text", name_file])


if __name__ == "__main__":
    unittest.main()
