"""What the installer offers and where it puts it: the top-level folders it knows, the plug-in items and their
layouts, the architecture each place is for, and the default folders items are installed below."""

import struct

# The installer offers a page when any entry name starts with its folder's name.
PAGE_FOLDERS = ["ContentLibrary", "VST 32bit", "VST 64bit", "VST3 32bit", "VST3 64bit", "CLAP 32bit", "CLAP 64bit",
                "AAX"]
# A standalone program's folder, installed whole as the folder '<product>' below the maker's folder in Program
# Files, with the machine its program '<product>.exe' must be built for.
PROGRAM_FOLDERS = {"Standalone 32bit": 0x14c, "Standalone 64bit": 0x8664}
PAGE_FOLDERS += list(PROGRAM_FOLDERS)
KNOWN_FOLDERS = ["metaData"] + PAGE_FOLDERS
MACHINES = {0x14c: "32-bit (x86, machine 0x14c)", 0x8664: "64-bit (x64, machine 0x8664)",
            0xaa64: "ARM64 (machine 0xaa64)", 0x1c4: "ARM (machine 0x1c4)"}


def default_roots(maker, product):
    """The longest default folder of each top-level folder on a 64-bit Windows, with the maker's folder."""
    pf, pf86 = "C:\\Program Files", "C:\\Program Files (x86)"
    return {
        "VST 64bit": pf + "\\Common Files\\Steinberg\\VST2\\" + maker,
        "VST 32bit": pf86 + "\\Common Files\\Steinberg\\VST2\\" + maker,
        "VST3 64bit": pf + "\\Common Files\\VST3\\" + maker,
        "VST3 32bit": pf86 + "\\Common Files\\VST3\\" + maker,
        "CLAP 64bit": pf + "\\Common Files\\CLAP\\" + maker,
        "CLAP 32bit": pf86 + "\\Common Files\\CLAP\\" + maker,
        "AAX": pf + "\\Common Files\\Avid\\Audio\\Plug-Ins\\" + maker,
        "ContentLibrary": "C:\\ProgramData\\%s\\%s\\Library.%s" % (maker, product, product),
        "Standalone 64bit": pf + "\\" + maker + "\\" + product,
        "Standalone 32bit": pf86 + "\\" + maker + "\\" + product,
    }


def plugin_items(product):
    """The plug-in items as (folder, item, bundle binary, binary folders): the installer offers an item
    when the payload has an entry starting with its folder. A VST 3 is a single file or a bundle folder that
    keeps its binary below 'Contents/<architecture>/', as JUCE builds it for Windows; an AAX is a bundle
    with its binary in 'Contents/x64/'; a CLAP is a single file."""
    def vst3(folder, architecture):
        item = "%s/%s.vst3" % (folder, product)
        return folder, item, "%s/Contents/%s/%s.vst3" % (item, architecture, product)

    return [("VST 64bit", "VST 64bit/%s.dll" % product, None), ("VST 32bit", "VST 32bit/%s.dll" % product, None),
            vst3("VST3 64bit", "x86_64-win"), vst3("VST3 32bit", "x86-win"),
            ("CLAP 64bit", "CLAP 64bit/%s.clap" % product, None), ("CLAP 32bit", "CLAP 32bit/%s.clap" % product, None),
            ("AAX", "AAX/%s.aaxplugin/" % product, "AAX/%s.aaxplugin/Contents/x64/%s.aaxplugin" % (product, product))]


def program_items(product):
    """The standalone programs as (folder, program, machine): the folder is installed whole, and the shortcuts
    start the program in it."""
    return [(folder, "%s/%s.exe" % (folder, product), machine) for folder, machine in PROGRAM_FOLDERS.items()]


def layouts(item, binary):
    if item.endswith("/"):
        return "the bundle folder '%s' holding '%s'" % (item, binary[len(item):])
    if binary:
        return "the file '%s' or the bundle folder '%s/' holding '%s'" % (item, item, binary[len(item) + 1:])
    return "the file '%s'" % item


def expected_machine(name, product):
    """The architecture a plug-in binary at NAME must be built for, as (machine, place), or None."""
    binaries = {
        "VST 64bit/%s.dll" % product: 0x8664, "VST 32bit/%s.dll" % product: 0x14c,
        "VST3 64bit/%s.vst3" % product: 0x8664, "VST3 32bit/%s.vst3" % product: 0x14c,
        "CLAP 64bit/%s.clap" % product: 0x8664, "CLAP 32bit/%s.clap" % product: 0x14c,
    }
    if name in binaries:
        return binaries[name]
    parts = name.split("/")
    if len(parts) == 5 and parts[0] in ("VST3 64bit", "VST3 32bit") and parts[1] == product + ".vst3" \
            and parts[2] == "Contents" and parts[4] == product + ".vst3":
        return {"x86_64-win": 0x8664, "x86-win": 0x14c}.get(parts[3])
    if len(parts) == 5 and parts[0] == "AAX" and parts[1] == product + ".aaxplugin" and parts[2] == "Contents" \
            and parts[4] == product + ".aaxplugin":
        return {"x64": 0x8664, "Win32": 0x14c}.get(parts[3])
    return None


def pe_machine(entry):
    """The machine field of a PE binary's header, or None when the entry is no PE binary."""
    head = entry.read(4096)
    if len(head) < 0x40 or head[:2] != b"MZ":
        return None
    offset = struct.unpack_from("<I", head, 0x3c)[0]
    if offset + 6 > len(head):
        head = entry.read(min(offset + 6, 1 << 16))
    if offset + 6 > len(head) or head[offset:offset + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", head, offset + 4)[0]


# The symbols a host looks a plug-in item up by, where the format has one.
ENTRY_SYMBOLS = {"CLAP 64bit": "clap_entry", "CLAP 32bit": "clap_entry"}
# The most of a section that is read to find the export table's names.
MOST_EXPORT_SECTION = 1 << 26


def required_export(name, product):
    """The symbol the plug-in binary at NAME must export for its host to load it, or None."""
    folder = name.split("/")[0]
    if folder in ENTRY_SYMBOLS and name == "%s/%s.clap" % (folder, product):
        return ENTRY_SYMBOLS[folder]
    return None


def skip_to(stream, at, position):
    """Reads STREAM forward from AT to POSITION (an entry's stream cannot seek); False when it ends first."""
    while at < position:
        piece = stream.read(min(position - at, 1 << 20))
        if not piece:
            return False
        at += len(piece)
    return True


def pe_exports(entry):
    """The names a PE binary's export table holds (an empty set where it has none), or None when the
    headers cannot be read as a PE binary's. Read forward once: the headers, then the one section that
    holds the export directory."""
    with entry.opener() as stream:
        head = stream.read(1 << 16)
        if len(head) < 0x40 or head[:2] != b"MZ":
            return None
        pe = struct.unpack_from("<I", head, 0x3c)[0]
        if pe + 24 > len(head) or head[pe:pe + 4] != b"PE\0\0":
            return None
        sections, optional_size = struct.unpack_from("<H", head, pe + 6)[0], struct.unpack_from("<H", head, pe + 20)[0]
        optional = pe + 24
        if optional + 2 > len(head):
            return None
        magic = struct.unpack_from("<H", head, optional)[0]
        directories = {0x10b: 96, 0x20b: 112}.get(magic)
        table = optional + optional_size
        if directories is None or optional_size < directories + 8 or table + 40 * sections > len(head):
            return None
        if struct.unpack_from("<I", head, optional + directories - 4)[0] < 1:
            return set()
        rva, size = struct.unpack_from("<II", head, optional + directories)
        if rva == 0 or size == 0:
            return set()
        for i in range(sections):
            virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", head, table + 40 * i + 8)
            if address <= rva < address + max(virtual_size, raw_size):
                break
        else:
            return None
        raw_size = min(raw_size, MOST_EXPORT_SECTION)
        if raw < len(head):
            data = head[raw:raw + raw_size]
            data += stream.read(max(0, raw_size - len(data)))
        elif skip_to(stream, len(head), raw):
            data = stream.read(raw_size)
        else:
            return None

    def at(section_rva, length):
        offset = section_rva - address
        return data[offset:offset + length] if 0 <= offset and offset + length <= len(data) else None

    directory = at(rva, 40)
    if directory is None:
        return None
    count, names_rva = struct.unpack_from("<I", directory, 24)[0], struct.unpack_from("<I", directory, 32)[0]
    pointers = at(names_rva, 4 * count)
    if pointers is None:
        return None
    names = set()
    for (name_rva,) in struct.iter_unpack("<I", pointers):
        start = name_rva - address
        end = data.find(b"\0", start) if 0 <= start < len(data) else -1
        if end < 0:
            return None
        names.add(data[start:end].decode("latin-1"))
    return names


def machine_name(machine):
    return MACHINES.get(machine, "machine 0x%x" % machine)


def item_folder_of(name):
    """The top folder an entry is installed below: the bundles 'AAX/X.aaxplugin/' and 'VST3 64bit/X.vst3/'
    (or 32bit) keep two levels."""
    parts = name.split("/")
    if len(parts) > 2 and (parts[0] == "AAX"
                           or (parts[0] in ("VST3 64bit", "VST3 32bit") and parts[1].lower().endswith(".vst3"))):
        return "/".join(parts[:2])
    return parts[0]
