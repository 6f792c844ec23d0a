#!/usr/bin/env python3
"""One product, and that product's folder archived the ways that real tools and makers do it.

    zip_corpus.py product DIR              writes the product folder
    zip_corpus.py archive SHAPE DIR OUT    archives the product folder DIR as SHAPE into OUT
    zip_corpus.py shapes                   lists the shapes

A shape whose tool is not installed ends with exit code 3 and names the package that has it.
"""

import io
import os
import random
import shutil
import subprocess
import sys
import zipfile

PRODUCT = "Corvane"
MISSING_TOOL = 3


class ToolMissing(Exception):
    pass


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def make_product(root):
    """Every page's item, names outside ASCII (all of them in code page 437 too), an empty file,
    data that compresses and data that does not, and no empty folder (an archive without folder
    entries cannot carry one)."""
    rnd = random.Random(12)

    def binary(size):
        return rnd.randbytes(size // 2) + bytes(size - size // 2)

    for name, value in [("productName.txt", PRODUCT), ("productNameAdd.txt", "Studio"), ("version.txt", "2.4.1"),
                        ("license.txt", "Licence\r\nTerms for Corvane, \u00a9 Orvessa\r\n"), ("logo.svg", "<svg/>")]:
        write(os.path.join(root, "metaData", name), value)
    write(os.path.join(root, "VST 64bit", PRODUCT + ".dll"), binary(150000))
    write(os.path.join(root, "VST 32bit", PRODUCT + ".dll"), binary(120000))
    write(os.path.join(root, "VST3 64bit", PRODUCT + ".vst3"), binary(160000))
    write(os.path.join(root, "VST3 32bit", PRODUCT + ".vst3"), binary(130000))
    bundle = os.path.join(root, "AAX", PRODUCT + ".aaxplugin")
    write(os.path.join(bundle, "desktop.ini"), "[.ShellClassInfo]\r\nIconResource=PlugIn.ico,0\r\n")
    write(os.path.join(bundle, "PlugIn.ico"), binary(3000))
    write(os.path.join(bundle, "Contents", "x64", PRODUCT + ".aaxplugin"), binary(170000))
    write(os.path.join(bundle, "Contents", "Win32", PRODUCT + ".aaxplugin"), binary(140000))
    write(os.path.join(bundle, "Contents", "Resources", "Info.txt"), "Resources\n" * 500)
    library = os.path.join(root, "ContentLibrary")
    write(os.path.join(library, "Presets", "Caf\u00e9 Cr\u00e8me.orv3"), "preset " * 2000)
    write(os.path.join(library, "Presets", "Empty.orv3"), b"")
    write(os.path.join(library, "Gr\u00f6\u00dfe", "\u00dcbung.txt"), "\u00dcbung\n")
    write(os.path.join(library, "Samples", "Noise.wav"), binary(90000))


def tool(name, package):
    path = shutil.which(name)
    if path is None:
        raise ToolMissing("'%s' is not installed (Debian package %s)" % (name, package))
    return path


def run(args, cwd, **kw):
    subprocess.run(args, cwd=cwd, check=True, stdout=kw.pop("stdout", subprocess.DEVNULL), **kw)


def top_level(product):
    return sorted(os.listdir(product))


def files_of(product):
    """(archive name, path, is folder) for everything in the product, folders first within a folder."""
    found = []
    for current, dirs, files in os.walk(product):
        dirs.sort()
        rel = os.path.relpath(current, product).replace(os.sep, "/")
        if rel != ".":
            found.append((rel + "/", current, True))
        for name in sorted(files):
            found.append(((rel + "/" if rel != "." else "") + name, os.path.join(current, name), False))
    return found


def read(path):
    with open(path, "rb") as f:
        return f.read()


def info_zip(product, out, *options, inputs=None):
    run([tool("zip", "zip"), "-q", "-r", *options, os.path.abspath(out), *(inputs or top_level(product))], product)


STUB = b"MZ" + bytes(58) + b"\x80\x00\x00\x00" + b"self-extractor stub " * 200


def shape_infozip(product, out):
    info_zip(product, out)


def shape_infozip_no_folders(product, out):
    info_zip(product, out, "-D")


def shape_streamed(product, out):
    # Written to a pipe, zip cannot go back to fill in sizes: each entry ends with a data descriptor.
    with open(out, "wb") as f:
        piped = subprocess.run([tool("zip", "zip"), "-q", "-r", "-", *top_level(product)], cwd=product,
                               check=True, stdout=subprocess.PIPE)
        f.write(piped.stdout)


def shape_zip64_python(product, out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zf:
        for name, path, is_folder in files_of(product):
            if is_folder:
                zf.write(path, name)
            else:
                with zf.open(zipfile.ZipInfo.from_file(path, name), "w", force_zip64=True) as entry:
                    entry.write(read(path))


def shape_zip64_infozip(product, out):
    info_zip(product, out, "-fz")


def shape_prefix_fixed(product, out):
    shape_prefix(product, out)
    run([tool("zip", "zip"), "-q", "-A", os.path.abspath(out)], product)


def shape_prefix(product, out):
    plain = out + ".plain"
    info_zip(product, plain)
    with open(out, "wb") as f:
        f.write(STUB + read(plain))
    os.remove(plain)


def shape_comment(product, out):
    info_zip(product, out)
    run([tool("zip", "zip"), "-q", "-z", os.path.abspath(out)], product,
        input=b"Corvane 2.4.1 for Windows, packed by Orvessa\n")


def shape_trailing(product, out):
    info_zip(product, out)
    with open(out, "ab") as f:
        f.write(b"\x00signature block\x00" * 256)


def shape_macos(product, out):
    """What the Finder's Compress writes: a data descriptor after every file, and for each file
    an AppleDouble companion with its extended attributes under "__MACOSX/"."""
    stream = io.BytesIO()

    class Unseekable(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            return stream.write(b)

    with zipfile.ZipFile(Unseekable(), "w", zipfile.ZIP_DEFLATED) as zf:
        for name, path, is_folder in files_of(product):
            if is_folder:
                zf.writestr(zipfile.ZipInfo(name), b"")
                continue
            zf.writestr(name, read(path))
            folder, base = name.rpartition("/")[0], name.rpartition("/")[2]
            companion = "__MACOSX/" + (folder + "/" if folder else "") + "._" + base
            zf.writestr(companion, b"\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        " + bytes(40))
    write(out, stream.getvalue())


def shape_stored(product, out):
    info_zip(product, out, "-0")


def shape_bzip2(product, out):
    # The product values stored, so that an installer from it starts and gets as far as the items.
    names = [n for n in top_level(product) if n != "metaData"]
    info_zip(product, out, "-Z", "bzip2", inputs=names)
    info_zip(product, out, "-0", inputs=["metaData"])


def shape_utf8_flag(product, out):
    run([tool("7z", "p7zip-full"), "a", "-tzip", os.path.abspath(out), *top_level(product)], product)


def shape_utf8_no_flag(product, out):
    # Info-ZIP on a system that uses UTF-8 stores the bytes as they are, without the flag.
    info_zip(product, out)


def shape_cp437(product, out):
    run([tool("bsdtar", "libarchive-tools"), "--format", "zip", "--options", "zip:hdrcharset=CP437",
         "-cf", os.path.abspath(out), *top_level(product)], product)


def shape_backslashes(product, out):
    # Older .NET and some Windows scripts wrote the system's separator into the names.
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zf:
        for name, path, is_folder in files_of(product):
            if not is_folder:
                info = zipfile.ZipInfo(name.replace("/", "\\"), date_time=(2020, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                zf.writestr(info, read(path))


def shape_lzma(product, out):
    run([tool("7z", "p7zip-full"), "a", "-tzip", "-mm=LZMA", os.path.abspath(out), *top_level(product)], product)


def shape_deflate64(product, out):
    run([tool("7z", "p7zip-full"), "a", "-tzip", "-mm=Deflate64", os.path.abspath(out), *top_level(product)],
        product)


def shape_bsdtar_dot(product, out):
    run([tool("bsdtar", "libarchive-tools"), "--format", "zip", "-cf", os.path.abspath(out), "."], product)


# id: (how it is made, the function, the refusal's cause when the build refuses it)
SHAPES = {
    "infozip": ("Info-ZIP zip -r", shape_infozip, None),
    "infozip-no-folders": ("Info-ZIP zip -r -D: file entries only", shape_infozip_no_folders, None),
    "streamed": ("Info-ZIP zip -r - to a pipe: data descriptors", shape_streamed, None),
    "zip64-python": ("Python zipfile, force_zip64: zip64 sizes", shape_zip64_python, None),
    "zip64-infozip": ("Info-ZIP zip -fz: zip64 end record", shape_zip64_infozip, None),
    "prefix-fixed": ("stub + zip, offsets fixed by zip -A", shape_prefix_fixed, None),
    "prefix": ("stub + zip, offsets not fixed", shape_prefix, None),
    "comment": ("Info-ZIP zip -z: archive comment", shape_comment, None),
    "trailing": ("bytes after the end record", shape_trailing, None),
    "macos": ("Finder-style: __MACOSX companions, data descriptors", shape_macos, None),
    "stored": ("Info-ZIP zip -0: stored only", shape_stored, None),
    "bzip2": ("Info-ZIP zip -Z bzip2 (metaData stored)", shape_bzip2, None),
    "utf8-flag": ("7-Zip 7z a -tzip: UTF-8 names with the flag", shape_utf8_flag, None),
    "utf8-no-flag": ("Info-ZIP on UTF-8: UTF-8 names without the flag", shape_utf8_no_flag, None),
    "cp437": ("bsdtar hdrcharset=CP437: code page 437 names", shape_cp437, None),
    "backslashes": ("Windows-style names with '\\' separators", shape_backslashes,
                    "separates its folders with backslashes"),
    "lzma": ("7-Zip -mm=LZMA", shape_lzma, None),
    "deflate64": ("7-Zip -mm=Deflate64", shape_deflate64, "method 9 (Deflate64)"),
    "bsdtar-dot": ("bsdtar -cf out.zip .: './' names, data descriptors", shape_bsdtar_dot, None),
}


def make_archive(shape, product, out):
    if os.path.exists(out):
        os.remove(out)
    SHAPES[shape][1](product, out)


def main(argv):
    if len(argv) == 3 and argv[1] == "product":
        make_product(argv[2])
    elif len(argv) == 5 and argv[1] == "archive":
        try:
            make_archive(argv[2], argv[3], argv[4])
        except ToolMissing as e:
            sys.stderr.write("%s\n" % e)
            return MISSING_TOOL
    elif len(argv) == 2 and argv[1] == "shapes":
        for shape, (how, _, refusal) in SHAPES.items():
            print("%s\t%s\t%s" % (shape, how, refusal or "accepted"))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
