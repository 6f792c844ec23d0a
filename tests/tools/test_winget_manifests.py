"""The winget manifests' writer: winget's rules judge the whole value, the manifests read back, as
YAML, as the values they were written from, and the description says what the payload ships: the
plug-in formats, the standalone program beside them, or the program alone."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import winget_manifests  # noqa: E402

WRITER = os.path.join(ROOT, "tools", "winget_manifests.py")
PACKER = os.path.join(ROOT, "tools", "pack_payload.py")
EXIT_CODES = os.path.join(ROOT, "session", "CommandLineOptions.h")
URL = "https://downloads.example.com/lumen/Lumen-Setup.exe"
IDENTIFIER = "Orvessa.Corvane"


class Description(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="marquill-winget-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def described(self, name, files):
        payload = os.path.join(self.dir, name, "payload")
        for path, text in [("metaData/productName.txt", "Corvane"), ("metaData/FullName.txt", "Corvane Synth"),
                           ("metaData/version.txt", "1.2.0")] + [(f, "x") for f in files]:
            os.makedirs(os.path.dirname(os.path.join(payload, path)), exist_ok=True)
            with open(os.path.join(payload, path), "w", encoding="utf-8") as f:
                f.write(text)
        installer = os.path.join(self.dir, name, "Corvane-Setup.exe")
        with open(installer, "wb") as f:
            f.write(b"MZ")
        out = os.path.join(self.dir, name, "out")
        code = winget_manifests.main(["--identifier", IDENTIFIER, "--installer-url", "https://example.com/setup.exe",
                                      "--installer", installer, "--payload-zip", payload, "--maker", "Orvessa",
                                      "--exit-codes", os.path.join(ROOT, "session", "CommandLineOptions.h"),
                                      "--out", out])
        self.assertEqual(code, 0)
        with open(os.path.join(out, IDENTIFIER + ".locale.en-US.yaml"), encoding="utf-8") as f:
            lines = [line for line in f.read().splitlines() if line.startswith("ShortDescription: ")]
        self.assertEqual(len(lines), 1)
        return lines[0][len("ShortDescription: "):]

    def test_the_description_names_what_the_payload_ships(self):
        cases = [
            ("plug-ins", ["VST3 64bit/Corvane.vst3", "CLAP 64bit/Corvane.clap"],
             '"Corvane Synth, an audio plug-in (VST 3, CLAP) by Orvessa."'),
            ("plug-ins and the program", ["VST3 64bit/Corvane.vst3", "CLAP 64bit/Corvane.clap",
                                          "Standalone 64bit/Corvane.exe"],
             '"Corvane Synth, an audio plug-in (VST 3, CLAP) and its standalone program, by Orvessa."'),
            ("the program alone, both widths", ["Standalone 64bit/Corvane.exe", "Standalone 32bit/Corvane.exe"],
             '"Corvane Synth, a standalone audio program by Orvessa."'),
            ("the 32-bit program and a library", ["Standalone 32bit/Corvane.exe", "ContentLibrary/a.wav"],
             '"Corvane Synth, a standalone audio program by Orvessa."'),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.described(name, files), expected)



def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def run(*arguments):
    return subprocess.run([sys.executable, "-B", *arguments], capture_output=True, text=True)


class Rules(unittest.TestCase):
    def test_a_value_that_ends_in_a_line_break_is_refused(self):
        # A value read from a file keeps its last line's end; "$" would let it through, and the
        # manifests would be named with it.
        for identifier, url, refused in [
                ("BrightwaterAudio.Lumen", URL, None),
                ("BrightwaterAudio.Lumen\n", URL, "the winget identifier"),
                ("BrightwaterAudio.Lumen\r\n", URL, "the winget identifier"),
                ("BrightwaterAudio.Lumen", URL + "\n", "the installer's address"),
                ("BrightwaterAudio.Lumen", "https://\n", "the installer's address")]:
            with self.subTest(identifier=identifier, url=url):
                checked = run(WRITER, "--check-identifier=" + identifier, "--installer-url=" + url)
                if refused:
                    self.assertEqual(checked.returncode, 1, checked.stderr)
                    self.assertIn(refused, checked.stderr)
                    self.assertIn("is not one winget takes", checked.stderr)
                else:
                    self.assertEqual(checked.returncode, 0, checked.stderr)


class Manifests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.installer = os.path.join(self.dir, "Lumen Setup.exe")
        write(self.installer, b"MZ signed installer")

    def tearDown(self):
        self.tmp.cleanup()

    def payload(self, version="3.2.1"):
        source = os.path.join(self.dir, "payload")
        for entry, value in [("productName.txt", "Lumen"), ("FullName.txt", "Lumen Pro Reverb"),
                             ("version.txt", version), ("license.txt", "Licence"), ("logo.svg", "<svg/>")]:
            write(os.path.join(source, "metaData", entry), value)
        write(os.path.join(source, "VST3 64bit", "Lumen.vst3"), b"\0" * 100)
        archive = os.path.join(self.dir, "payload.zip")
        packed = run(PACKER, source, "--zip", archive, "--asm", os.path.join(self.dir, "payload.S"), "--no-check")
        self.assertEqual(packed.returncode, 0, packed.stderr)
        return archive

    def write_manifests(self, identifier, payload):
        out = os.path.join(self.dir, "out")
        # "=" as the build gives it: an identifier may begin with "-".
        written = run(WRITER, "--identifier=" + identifier, "--installer-url=" + URL, "--installer", self.installer,
                      "--payload-zip", payload, "--maker", "Brightwater Audio", "--exit-codes", EXIT_CODES,
                      "--out", out)
        return written, out

    def test_every_identifier_winget_takes_reads_back_as_that_text(self):
        # Identifiers winget takes that YAML, unquoted, reads as a number or as its own syntax
        # (a tag, an anchor, a reserved character, a comment).
        payload = self.payload()
        for identifier in ["BrightwaterAudio.Lumen", "1.2", "0x1.0o7", "!Brightwater.Lumen", "&Brightwater.Lumen",
                           "@Brightwater.Lumen", "`Brightwater.Lumen", "%Brightwater.Lumen", "Brightwater.#Lumen",
                           "true.false", "null.~", "-Brightwater.Lumen", "Bright'water.Lumen", "[a].{b}"]:
            with self.subTest(identifier=identifier):
                written, out = self.write_manifests(identifier, payload)
                self.assertEqual(written.returncode, 0, written.stderr)
                for suffix, kind in [("", "version"), (".installer", "installer"), (".locale.en-US", "defaultLocale")]:
                    with open(os.path.join(out, identifier + suffix + ".yaml"), encoding="utf-8") as f:
                        manifest = yaml.safe_load(f)
                    self.assertEqual(manifest["PackageIdentifier"], identifier)
                    self.assertEqual(manifest["PackageVersion"], "3.2.1")
                    self.assertEqual(manifest["ManifestType"], kind)

    def test_the_installer_manifest_says_the_installer_asks_for_its_rights_itself(self):
        # Its own manifest resource asks for requireAdministrator: Windows prompts when winget starts
        # it without those rights, which is what elevatesSelf tells winget.
        written, out = self.write_manifests("BrightwaterAudio.Lumen", self.payload())
        self.assertEqual(written.returncode, 0, written.stderr)
        with open(os.path.join(out, "BrightwaterAudio.Lumen.installer.yaml"), encoding="utf-8") as f:
            manifest = yaml.safe_load(f)
        self.assertEqual(manifest["ElevationRequirement"], "elevatesSelf")
        self.assertEqual(manifest["Scope"], "machine")
        with open(os.path.join(ROOT, "resources", "Marquill.manifest.in"), encoding="utf-8") as f:
            self.assertIn('level="requireAdministrator"', f.read())

    def test_a_version_that_ends_in_a_line_break_is_refused_and_nothing_is_written(self):
        written, out = self.write_manifests("BrightwaterAudio.Lumen", self.payload(version="3.2.1\n"))
        self.assertEqual(self.read_version(), "3.2.1\n")
        self.assertEqual(written.returncode, 1, written.stdout)
        self.assertIn("is not one winget takes", written.stderr)
        self.assertEqual(os.listdir(out) if os.path.isdir(out) else [], [])

    def read_version(self):
        from marquill_payload.commands import read_payload
        from marquill_payload.texts import product_values, read_values
        entries, _, zf = read_payload(os.path.join(self.dir, "payload.zip"))
        try:
            return product_values(read_values(entries))["version"]
        finally:
            if zf is not None:
                zf.close()


if __name__ == "__main__":
    unittest.main()
