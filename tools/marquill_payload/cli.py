"""The packer's two command lines: its commands (python3 -m marquill_payload pack|check|product-name|text),
and the flags that tools/pack_payload.py takes, which the build, its scripts and its tests give. Both reach
the same commands, with the same messages and exit codes."""

import argparse
import sys

from . import __doc__ as overview
from . import limits
from .commands import check_only, pack, print_product_name, print_text
from . import zstd
from .refusals import PayloadError
from .library_files import ROUTES
from .rules import DEFAULT_LIBRARY_PATTERN, DEFAULT_MAKER

FLAG_USAGE = """
    pack_payload.py PAYLOAD --zip OUT.zip --asm OUT.S   pack, check and embed
    pack_payload.py PAYLOAD --check-only                judge a folder or .zip, write nothing
    pack_payload.py PAYLOAD --check-only --part NAME=PATH... [--pending NAME]...
                                                        judge the payload a build will assemble at PAYLOAD
                                                        from its parts, before the build makes the parts
                                                        still PENDING
    pack_payload.py FILE --product-name                 the product name a productName.txt gives
    pack_payload.py FILE --text                         a text file read as the installer reads it
"""

COMMAND_USAGE = """
    pack PAYLOAD --zip OUT.zip --asm OUT.S          pack, check and embed
    check PAYLOAD                                   judge a folder or .zip, write nothing
    check PAYLOAD --part NAME=PATH... [--pending NAME]...
                                                    judge the payload a build will assemble at PAYLOAD
                                                    from its parts, before the build makes the parts
                                                    still PENDING
    product-name FILE                               the product name a productName.txt gives
    text FILE                                       a text file read as the installer reads it
"""

NO_CHECK_HELP = "embed the payload even if it would fail"
COMPRESSIONS = ("zstd", "deflate", "stored")
OUTSIDE_HELP = ("the archive travels in data files beside the installer, not inside it: no limit of the "
                "executable's size holds")


def add_outputs(parser, required=False):
    parser.add_argument("--zip", required=required, help="where the archive is written")
    parser.add_argument("--asm", help="where the assembler file is written")
    parser.add_argument("--list", help="where the checked archive's entries are listed (kind, size, name)")
    parser.add_argument("--outside", action="store_true", help=OUTSIDE_HELP)
    parser.add_argument("--compression", choices=COMPRESSIONS, default=COMPRESSIONS[0],
                        help="how file entries are compressed: zstd (the default) writes each in the smallest of "
                             "Zstandard, deflate and stored; deflate in the smaller of deflate and stored (packs "
                             "many times faster, installs slower); stored leaves every entry as it is")


def add_parts(parser, context):
    """The options of a check before the build; CONTEXT says in their help which option they go with."""
    parser.add_argument("--part", action="append", default=[], metavar="NAME=PATH",
                        help=context + "the payload is assembled later, and NAME (such as metaData or "
                             "'VST3 32bit/Product.vst3') will be the folder or file PATH")
    parser.add_argument("--pending", action="append", default=[], metavar="NAME",
                        help="with --part: an item the build makes before it assembles the payload")
    parser.add_argument("--values", help=context + "where the product's name, full name and version are "
                                                   "written (JSON)")


def part_size(text):
    size = int(text)
    if size < 1:
        raise argparse.ArgumentTypeError("a data file holds at least one byte")
    return size


def add_library(parser):
    parser.add_argument("--library-files", metavar="FOLDER",
                        help="where the content library's data files go when it lies outside the executable "
                             "(without it the library is always embedded)")
    parser.add_argument("--library-name", default="Marquill",
                        help="the data files' name before -1.bin, -2.bin, ...: the installer's (default %(default)s)")
    parser.add_argument("--library-outside", default="AUTO", type=str.upper, choices=ROUTES,
                        help="ON: the library goes into data files; OFF: it is embedded; AUTO (default): into data "
                             "files when the payload inflates to more than %d bytes" % limits.LIBRARY_OUTSIDE_ABOVE)
    parser.add_argument("--library-part-size", default=limits.LIBRARY_PART_SIZE, type=part_size, metavar="BYTES",
                        help="the largest data file (default %(default)s)")


def add_identity(parser):
    parser.add_argument("--maker", default=DEFAULT_MAKER,
                        help="the maker's folder name, below every default plug-in folder (default %(default)s)")
    parser.add_argument("--library-pattern", default=DEFAULT_LIBRARY_PATTERN,
                        help="the content library's files, patterns separated by ';' (default %(default)s)")


def judged(command, args):
    """Runs pack or check_only; a refused payload is told on stderr, and the exit code is 1."""
    try:
        command(args)
    except PayloadError as e:
        # Correcting the payload is the only way: one embedded anyway fails for every user.
        sys.stderr.write("Marquill: the payload '%s' cannot be embedded:\n%s\nCorrect the payload, then %s again.\n"
                         % (args.payload, e, "configure" if command is check_only else "build"))
        return 1
    except zstd.ZstdUnavailable as e:
        sys.stderr.write("Marquill: the payload '%s' cannot be packed: %s, or pack with --compression deflate.\n"
                         % (args.payload, e))
        return 1
    return 0


def flag_parser():
    parser = argparse.ArgumentParser(description=overview + FLAG_USAGE,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("payload", help="payload folder or .zip archive")
    add_outputs(parser)
    add_library(parser)
    parser.add_argument("--no-check", action="store_true", help=NO_CHECK_HELP)
    parser.add_argument("--check-only", action="store_true", help="only judge the payload; write nothing")
    add_parts(parser, "with --check-only: ")
    add_identity(parser)
    parser.add_argument("--product-name", action="store_true",
                        help="only print the product name that PAYLOAD, a productName.txt, gives (for a build that "
                             "names the items it assembles)")
    parser.add_argument("--text", action="store_true",
                        help="only print the code points of PAYLOAD, a text file, as the installer reads it")
    return parser


def main_flags(argv=None):
    """The flags' command line: one mode of them all, chosen by --check-only, --product-name or --text."""
    parser = flag_parser()
    args = parser.parse_args(argv)
    if args.product_name:
        return print_product_name(args.payload)
    if args.text:
        return print_text(args.payload)
    if not args.zip and not args.check_only:
        parser.error("--zip is required")
    return judged(check_only if args.check_only else pack, args)


def command_parser():
    parser = argparse.ArgumentParser(prog="python3 -m marquill_payload", description=overview + COMMAND_USAGE,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(metavar="COMMAND", required=True)

    packing = commands.add_parser("pack", help="check the payload and write its archive and assembler file")
    packing.add_argument("payload", help="payload folder or .zip archive")
    add_outputs(packing, required=True)
    add_library(packing)
    packing.add_argument("--no-check", action="store_true", help=NO_CHECK_HELP + " (a .zip is embedded unread)")
    add_identity(packing)
    packing.set_defaults(run=lambda args: judged(pack, args))

    checking = commands.add_parser("check", help="only judge the payload, before the build makes it")
    checking.add_argument("payload", help="payload folder or .zip archive, or where the build will assemble it")
    add_parts(checking, "")
    checking.add_argument("--outside", action="store_true", help=OUTSIDE_HELP)
    checking.add_argument("--no-check", action="store_true",
                          help="judge nothing: only write the product values, where they can be read")
    add_identity(checking)
    checking.set_defaults(run=lambda args: judged(check_only, args))

    naming = commands.add_parser("product-name", help="print the product name that a productName.txt gives")
    naming.add_argument("file", help="a productName.txt")
    naming.set_defaults(run=lambda args: print_product_name(args.file))

    reading = commands.add_parser("text", help="print the code points of a text file as the installer reads it")
    reading.add_argument("file", help="a text file")
    reading.set_defaults(run=lambda args: print_text(args.file))
    return parser


def main(argv=None):
    args = command_parser().parse_args(argv)
    return args.run(args)
