"""What Windows and the installer make of a name: names Windows cannot create or creates as another, names
that would write outside their folder, an installed path's length, and the content library's search patterns."""

import re

RESERVED_DEVICES = {"CON", "PRN", "AUX", "NUL"} | {"%s%s" % (d, n) for d in ("COM", "LPT")
                                                   for n in list("123456789") + ["\u00b9", "\u00b2", "\u00b3"]}
WINDOWS_FORBIDDEN = '<>:"/\\|?*'


def juce_trim_is_empty(text):
    return all(c.isspace() or c in "\0" for c in text)


def is_safe_file_name(name):
    """The installer's own rule for the product name, which becomes part of every item's path."""
    if juce_trim_is_empty(name) or all(c in ". " for c in name):
        return False
    return not any(ord(c) < 0x20 or ord(c) == 0x7f or c in WINDOWS_FORBIDDEN for c in name)


def windows_name_problem(component):
    """Why Windows cannot create a file or folder of this name, or creates it under another, or None."""
    bad = sorted({c for c in component if c in WINDOWS_FORBIDDEN or ord(c) < 0x20})
    if bad:
        shown = " ".join(repr(c)[1:-1] if ord(c) < 0x20 else c for c in bad)
        return "it holds %s, which Windows does not allow in a name" % shown
    if component.endswith(".") or component.endswith(" "):
        return "it ends in a %s, which Windows strips: the file would get another name" % (
            "dot" if component.endswith(".") else "blank")
    device = component.split(".")[0].rstrip(" ").upper()
    if device in RESERVED_DEVICES:
        return "'%s' is a device name on Windows, with or without an extension" % component.split(".")[0]
    return None


def unsafe_name_reason(name):
    if name.startswith("/") or name.startswith("\\"):
        return "is absolute"
    if len(name) >= 2 and name[1] == ":":
        return "starts with a drive"
    if ".." in name.replace("\\", "/").split("/"):
        return "climbs out of its folder with '..'"
    return None


def utf16_length(text):
    return len(text.encode("utf-16-le", "surrogatepass")) // 2


def library_patterns(pattern):
    """The installer's search patterns: separated by ';' or ',', trimmed, quotes only protecting them."""
    patterns = []
    for token in re.findall(r'"[^"]*"|\'[^\']*\'|[^;,]+', pattern):
        token = token.strip()
        if len(token) >= 2 and token[0] in "\"'" and token[-1] == token[0]:
            token = token[1:-1]
        if token:
            # JUCE's wildcards: '*' and '?' only, letter case ignored.
            regex = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in token.lower())
            patterns.append(re.compile(regex + r"\Z", re.DOTALL))
    return patterns


def matches_library_pattern(file_name, patterns):
    lower = file_name.lower()
    return any(p.match(lower) for p in patterns)
