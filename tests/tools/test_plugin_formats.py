"""The installer's table of formats (discovery/PluginFormats.cpp), the packer's known folders and the maker's CMake
keywords name the same formats: one added to one of them and not to the others is offered by one and refused, or never
looked for, by another."""

import glob
import json
import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from marquill_payload import items  # noqa: E402

PRODUCT = "Corvane"
MAKER = "Orvessa"
MACHINES = {64: 0x8664, 32: 0x14c}
# Where each lookup proposes the maker's folder, below the Program Files of the item's width (the longest there is).
STANDARD_FOLDERS = {"vst2": "Common Files\\Steinberg\\VST2", "vst3": "Common Files\\VST3",
                    "clap": "Common Files\\CLAP", "aax": "Common Files\\Avid\\Audio\\Plug-Ins"}


def installer_formats():
    printer = os.environ.get("MARQUILL_PRINT_FORMATS")
    if not printer:
        raise RuntimeError("MARQUILL_PRINT_FORMATS must name the program that prints the table (ctest sets it)")
    return json.loads(subprocess.run([printer, PRODUCT], check=True, capture_output=True, text=True).stdout)


def cmake_text():
    """Every CMake file of the maker's API, wherever below cmake/ it is kept."""
    texts = []
    for name in sorted(glob.glob(os.path.join(ROOT, "cmake", "**", "*.cmake"), recursive=True)):
        with open(name, encoding="utf-8") as f:
            texts.append(f.read())
    return "\n".join(texts)


class PluginFormats(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.formats = installer_formats()
        cls.plugins = [f for f in cls.formats if f["shape"] not in ("library", "program")]
        cls.programs = [f for f in cls.formats if f["shape"] == "program"]
        cls.by_folder = {f["payloadFolder"]: f for f in cls.formats}

    def format_of(self, folder):
        self.assertTrue(folder in self.by_folder, "the packer knows '%s/', which is no format of the installer's" % folder)
        return self.by_folder[folder]

    def test_the_packer_knows_the_pages_folders_in_their_order(self):
        self.assertEqual(items.PAGE_FOLDERS, [f["payloadFolder"] for f in self.formats])
        self.assertEqual(items.KNOWN_FOLDERS, ["metaData"] + items.PAGE_FOLDERS)

    def test_the_packer_looks_for_each_plugin_where_the_installer_takes_it_from(self):
        found = items.plugin_items(PRODUCT)
        self.assertEqual(sorted(folder for folder, _, _ in found), sorted(f["payloadFolder"] for f in self.plugins))
        for folder, item, binary in found:
            with self.subTest(folder=folder):
                f = self.format_of(folder)
                path = f["itemPath"]
                # A bundle is named as a folder; a file-or-bundle item as the file it may be.
                self.assertEqual(item, path + "/" if f["shape"] == "bundle" else path)
                if f["shape"] == "file":
                    self.assertIsNone(binary)
                else:
                    self.assertRegex(binary, "^%s/Contents/[^/]+/%s$" % (re.escape(path), re.escape(f["itemName"])))

    def test_the_packer_expects_binaries_of_each_formats_width(self):
        for folder, item, binary in items.plugin_items(PRODUCT):
            with self.subTest(folder=folder):
                f = self.format_of(folder)
                if f["shape"] != "bundle":
                    self.assertEqual(items.expected_machine(item, PRODUCT), MACHINES[f["bits"]])
                if binary:
                    self.assertEqual(items.expected_machine(binary, PRODUCT), MACHINES[f["bits"]])
                    self.assertEqual(items.item_folder_of(binary), f["itemPath"])
                else:
                    self.assertEqual(items.item_folder_of(item), folder)
        self.assertIsNone(items.expected_machine("ContentLibrary/%s.dll" % PRODUCT, PRODUCT))

    def test_the_packers_default_folders_are_those_of_each_formats_lookup_and_width(self):
        roots = items.default_roots(MAKER, PRODUCT)
        self.assertEqual(sorted(roots), sorted(self.by_folder))
        program_files = {64: "C:\\Program Files\\", 32: "C:\\Program Files (x86)\\"}
        for f in self.formats:
            with self.subTest(folder=f["payloadFolder"]):
                if f["lookup"] == "library":
                    self.assertEqual(roots[f["payloadFolder"]],
                                     "C:\\ProgramData\\%s\\%s\\%s" % (MAKER, PRODUCT, f["itemName"]))
                elif f["lookup"] == "program":
                    # The folder's files go into the item, named after the product, in the maker's folder.
                    self.assertEqual(roots[f["payloadFolder"]],
                                     program_files[f["bits"]] + MAKER + "\\" + f["itemName"])
                else:
                    self.assertEqual(roots[f["payloadFolder"]],
                                     program_files[f["bits"]] + STANDARD_FOLDERS[f["lookup"]] + "\\" + MAKER)

    def test_the_maker_names_each_format_by_its_keyword(self):
        text = cmake_text()
        item_keywords = re.search(r"set \(item_keywords ([^)]*)\)", text).group(1).split()
        loop = re.search(r"foreach \(keyword IN LISTS item_keywords ITEMS ([^)]*)\)", text).group(1).split()
        self.assertEqual(sorted(item_keywords), sorted(f["cmakeKeyword"] for f in self.plugins + self.programs))
        self.assertEqual(sorted(item_keywords + loop), sorted(f["cmakeKeyword"] for f in self.formats))
        for f in self.plugins:
            # A JUCE target given for the keyword must be of the kind its name says.
            self.assertEqual(re.sub("_(32|64)$", "", f["cmakeKeyword"]), f["formatName"])

    def test_the_packer_judges_each_program_where_the_installer_takes_it_from(self):
        found = items.program_items(PRODUCT)
        self.assertEqual(sorted(folder for folder, _, _ in found), sorted(f["payloadFolder"] for f in self.programs))
        for folder, program, machine in found:
            with self.subTest(folder=folder):
                f = self.format_of(folder)
                self.assertEqual(program, f["itemPath"] + "/" + PRODUCT + ".exe")
                self.assertEqual(machine, MACHINES[f["bits"]])

    def test_the_maker_puts_each_item_where_the_installer_takes_it_from(self):
        text = cmake_text()
        archives = {k: v.strip('"').replace("${product}", PRODUCT)
                    for k, v in re.findall(r"set \(archive_(\w+) ([^)]*)\)", text)}
        self.assertEqual(archives, {f["cmakeKeyword"]: f["itemPath"] for f in self.formats})


if __name__ == "__main__":
    unittest.main()
