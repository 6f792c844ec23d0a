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
