"""Builds the installer's payload archive and the assembler file that embeds it.

A folder is zipped deterministically: entries sorted by name, fixed times,
folders as folder entries, symbolic links as link entries, "metaData/" stored
and everything else deflated, unless deflating does not make it smaller (then
stored), with zip64 records where the classic ones run out. That canonical
archive is the only kind the installer's reader is sure to read as this packer
does.

A ready .zip is read as the tools that write them mean it (folders implied by
file names, code page 437 or UTF-8 names, stored, deflated, bzip2 or LZMA data,
zip64 records, a prefix, a comment or trailing bytes, macOS resource entries)
and written out as the same canonical archive that its folder would give. What
cannot be read is refused, naming the entry and the reason.

Unless --no-check is given, the payload is judged as the installer and Windows
will take it (judge_payload), and refused when an installer built from it would
fail, install what no host loads, or could never be updated or removed. Every
refusal names the entry, the rule and the fix. With --no-check a ready .zip is
embedded byte for byte, unread.

Entries are read and written in bounded pieces, never whole. The archive and
the assembler file are written only when their bytes change, and the packer
runs at every build: what is embedded follows the payload's bytes, whatever
their files' times say.
"""

from .assembler import write_assembler
from .canonical_zip import write_canonical
from .entries import Entry, PendingEntry, folder_entries, part_entries
from .ready_zip import open_ready_zip, ready_zip_entries
from .refusals import PayloadError, Refusal
from .rules import DEFAULT_LIBRARY_PATTERN, DEFAULT_MAKER, Verdict, judge_identity, judge_payload
from .texts import TextReading, read_text

__all__ = ["DEFAULT_LIBRARY_PATTERN", "DEFAULT_MAKER", "Entry", "PayloadError", "PendingEntry", "Refusal",
           "TextReading", "Verdict", "folder_entries", "judge_identity", "judge_payload", "open_ready_zip",
           "part_entries", "read_text", "ready_zip_entries", "write_assembler", "write_canonical"]
