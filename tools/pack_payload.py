#!/usr/bin/env python3
"""The packer's command line as the build, its scripts and its tests give it:

    pack_payload.py PAYLOAD --zip OUT.zip [--asm OUT.S] [--list OUT.txt] [--no-check]
    pack_payload.py PAYLOAD --check-only [--part NAME=PATH]... [--pending NAME]... [--values OUT.json]
    pack_payload.py FILE --product-name
    pack_payload.py FILE --text

The packer is the package marquill_payload beside this file, whose own commands (python3 -m
marquill_payload pack|check|product-name|text) take the same options; --help tells the rest. Imported,
this module offers the packer's functions and limits as it always has.
"""

import sys
import types

if __name__ == "__main__":
    # The build runs the packer from the source tree at every build, and leaves that tree as it was.
    sys.dont_write_bytecode = True

from marquill_payload import *  # noqa: E402,F401,F403
from marquill_payload import cli, limits  # noqa: E402
from marquill_payload.limits import *  # noqa: E402,F401,F403

main = cli.main_flags


class Door(types.ModuleType):
    """A limit set on this module (a test lowers MOST_BYTES to reach it with small files) is set where the
    package reads it."""

    def __setattr__(self, name, value):
        if name.isupper() and hasattr(limits, name):
            setattr(limits, name, value)
        super().__setattr__(name, value)


if __name__ == "__main__":
    sys.exit(main())
else:
    sys.modules[__name__].__class__ = Door
