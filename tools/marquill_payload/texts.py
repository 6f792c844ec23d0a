"""The metaData texts, read exactly as the installer reads them (juce::String::createStringFromData), and
the rule for the product name, which names every item."""

from .limits import PIECE
from .names import is_safe_file_name, windows_name_problem

REQUIRED_TEXTS = [
    ("metaData/productName.txt", "product name"),
    ("metaData/productNameAdd.txt", "edition suffix"),
    ("metaData/version.txt", "version"),
    ("metaData/license.txt", "licence text"),
]
REQUIRED_TEXTS_NAMES = {name for name, _ in REQUIRED_TEXTS}
# What the installer reads of the product, the full name a Windows file's details show besides.
PRODUCT_TEXTS = REQUIRED_TEXTS + [("metaData/FullName.txt", "full name")]
# Shown in one line of the header or the setup log: a line break clips them.
ONE_LINE_TEXTS = ["metaData/productName.txt", "metaData/productNameAdd.txt", "metaData/version.txt",
                  "metaData/FullName.txt"]
# The Windows-1252 code page as JUCE maps it; the five bytes that code page leaves undefined become U+0007.
WINDOWS_1252_HIGH = [0x20AC, 0x0007, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0007, 0x017D, 0x0007,
                     0x0007, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0007, 0x017E, 0x0178]


def juce_accepts_utf8(data):
    """Whether JUCE takes the bytes for UTF-8 (CharPointer_UTF8::isValidString, up to a null)."""
    pos, left = 0, len(data)
    while True:
        left -= 1
        if left < 0 or data[pos] == 0:
            return True
        byte = data[pos]
        pos += 1
        if byte < 0x80:
            continue
        bit, extra = 0x40, 0
        while byte & bit:
            if bit < 8:
                return False
            extra += 1
            bit >>= 1
            if bit == 8 and extra > left:
                return False
        if extra == 0:
            return False
        left -= extra
        if left < 0:
            return False
        for _ in range(extra):
            if data[pos] & 0xc0 != 0x80:
                return False
            pos += 1


class TextReading:
    """A text entry as the installer reads it: the value, and what the check must say about the
    reading (None when it is plain UTF-8 or UTF-16)."""

    def __init__(self, value, encoding, doubt=None):
        self.value, self.encoding, self.doubt = value, encoding, doubt


def read_text(data):
    """Reads a text entry's bytes as the installer does: UTF-16 with a byte-order mark, else UTF-8
    (a UTF-8 byte-order mark skipped), else Windows-1252; a single byte is that character, and the
    value ends at its first null character."""
    if len(data) == 0:
        return TextReading("", "empty")
    if len(data) == 1:
        return TextReading(chr(data[0]) if data[0] else "", "one byte")
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        units = data[2:2 + (len(data) // 2 - 1) * 2]
        value = units.decode("utf-16-le" if data[:2] == b"\xff\xfe" else "utf-16-be", "surrogatepass")
        return TextReading(value.split("\0")[0], "UTF-16")
    body = data[3:] if data[:3] == b"\xef\xbb\xbf" else data
    reading = read_without_mark(body)
    order = utf16_without_mark(data)
    if order:
        # Read as the installer reads it (it stops at the first zero byte), and said for what it is.
        reading.doubt = ("it looks like UTF-16 (%s) without a byte-order mark (a zero byte at every other place), "
                         "which the installer does not take for UTF-16" % order)
    return reading


def utf16_without_mark(data):
    """'little-endian' or 'big-endian' when DATA, which has no byte-order mark, looks like UTF-16: zero bytes
    in half the places of one parity or more and next to none in the other (as Latin text saved as UTF-16 has);
    else None."""
    even, odd = data[0::2], data[1::2]
    units = len(data) // 2
    if units < 2:
        return None
    zeros_even, zeros_odd = even.count(0), odd.count(0)
    if zeros_odd >= units * 0.5 and zeros_even <= units * 0.05:
        return "little-endian"
    if zeros_even >= units * 0.5 and zeros_odd <= units * 0.05:
        return "big-endian"
    return None


def read_without_mark(body):
    """BODY, which has no UTF-16 byte-order mark, as the installer reads it: UTF-8, else Windows-1252."""
    if juce_accepts_utf8(body):
        try:
            return TextReading(body.decode("utf-8").split("\0")[0], "UTF-8")
        except UnicodeDecodeError:
            # Overlong forms or encoded surrogates: JUCE reads them its own way, no tool the same.
            return TextReading(body.decode("utf-8", "replace").split("\0")[0], "UTF-8",
                               "it is not valid UTF-8 (overlong or surrogate sequences)")
    value = "".join(chr(b) if b < 0x80 or b >= 0xa0 else chr(WINDOWS_1252_HIGH[b - 0x80]) for b in body)
    return TextReading(value.split("\0")[0], "Windows-1252")


def read_entry_text(entry):
    """The text ENTRY as the installer reads it; no entry, or one that is no file, reads as empty."""
    return read_text(entry.read(PIECE * 16) if entry is not None and entry.kind == "file" else b"")


def product_name_problem(product):
    if "\r" in product or "\n" in product:
        return "it holds a line break"
    if not is_safe_file_name(product):
        return "it cannot be a Windows file name"
    return windows_name_problem(product)


def read_values(entries):
    """The product values as the installer reads them, judging nothing."""
    values = {}
    for name, _ in PRODUCT_TEXTS:
        e = next((e for e in entries if e.name.lower() == name.lower() and e.kind == "file"), None)
        values[name] = read_entry_text(e).value
    return values


def product_values(values):
    """What a Windows file's details show of the product: its name, full name and version."""
    product = values.get("metaData/productName.txt", "")
    return {"product": product, "fullName": values.get("metaData/FullName.txt", "") or product,
            "version": values.get("metaData/version.txt", "")}
