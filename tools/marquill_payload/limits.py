"""What an installer can hold and Windows can take, and how much the packer reads or writes at a time.

The checks and the writer read the installer's limits from this module at every call, so that a test can
lower one and reach it with small files.
"""

PIECE = 1 << 20  # what is read or written at a time
# The installer reads zip64, and keeps about 100 bytes and the name of each entry while it runs; an archive
# embedded in the executable lies in a 32-bit image.
MOST_ENTRIES = 250000
MOST_BYTES = 0x7FFFFFFF
# An update or removal refuses to delete more files than this from a bundle, or library files.
REMOVAL_LIMIT = 150
# The installer is not long-path aware: MAX_PATH less the terminating null.
LONGEST_PATH = 259
# With --library-outside AUTO the library goes into data files once the payload inflates to more than this:
# the installer reads its embedded payload where it lies in a 32-bit image, and a 1 GiB image still leaves
# the program half of the 2 GB that a 32-bit process has on 32-bit Windows.
LIBRARY_OUTSIDE_ABOVE = 1 << 30
# Each data file at most this (--library-part-size): under 2 GiB, it fits any file system and upload form.
LIBRARY_PART_SIZE = 2000000000
