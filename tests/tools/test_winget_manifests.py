"""The winget manifests' description says what the payload ships: the plug-in formats, the standalone
program beside them, or the program alone."""

import os
import shutil
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import winget_manifests  # noqa: E402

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


if __name__ == "__main__":
    unittest.main()
