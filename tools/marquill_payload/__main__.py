"""python3 -m marquill_payload COMMAND ... (or this file run as a script): the packer's commands."""

import os
import sys

if not __package__:
    # Run as a file: the package is the folder this file lies in, and none of its modules stands alone.
    sys.path[0] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from marquill_payload.cli import main  # noqa: E402

sys.exit(main())
