"""The check: a payload judged as the installer and Windows will take it, one rule at a time, and refused
when an installer built from it would fail, install what no host loads, or could never be updated or removed.
Every refusal names the entry, the rule and the fix."""

import posixpath
import re
import unicodedata

from . import limits
from .entries import PendingEntry
from .items import (KNOWN_FOLDERS, PAGE_FOLDERS, default_roots, expected_machine, item_folder_of, layouts,
                    machine_name, pe_exports, pe_machine, plugin_items, program_items, required_export)
from .limits import PIECE
from .names import (is_safe_file_name, library_patterns, matches_library_pattern, unsafe_name_reason,
                    utf16_length, windows_name_problem)
from .refusals import Refusal, quoted
from .texts import ONE_LINE_TEXTS, PRODUCT_TEXTS, REQUIRED_TEXTS_NAMES, read_entry_text

DEFAULT_MAKER = "Orvessa"
DEFAULT_LIBRARY_PATTERN = "*.orv3;*.orv3_relocated;*.txt"
# The library files no update replaces and no uninstallation removes, named at most this many at a time.
MOST_NAMED = 10


class Verdict:
    def __init__(self):
        self.refusals, self.warnings, self.values = [], [], {}

    def refuse(self, entry, rule, fix):
        self.refusals.append(Refusal(entry, rule, fix))

    def warn(self, entry, text):
        self.warnings.append("%s: %s" % (entry, text))


def judge_payload(entries, maker=DEFAULT_MAKER, library_pattern=DEFAULT_LIBRARY_PATTERN, outside=False):
    """Judges a payload's entries (sorted by name) as the installer and Windows will take them; returns a
    Verdict whose refusals say what an installer built from it would get wrong, and how to fix it. An
    archive OUTSIDE the executable (in data files beside it) holds entries of any size."""
    verdict = Verdict()
    first_by_lower = {}
    for e in entries:
        first_by_lower.setdefault(e.name.lower(), e)

    judge_entry_count(entries, verdict)
    if not outside:
        judge_entry_sizes(entries, verdict)
    judge_unsafe_names(entries, verdict)
    # Nothing else is judged of a name that could write outside the installer's folders.
    entries = [e for e in entries if not unsafe_name_reason(e.name)]
    by_name = {e.name: e for e in entries}
    judge_windows_names(entries, verdict)
    judge_same_names(entries, verdict)
    judge_top_level(entries, verdict)
    judge_texts(first_by_lower, verdict)
    judge_logo(first_by_lower, verdict)
    product = judge_product_name(verdict)

    judge_links(entries, by_name, verdict)
    if product:
        judge_items(entries, by_name, product, verdict)
        judge_programs(entries, by_name, product, verdict)
        judge_something_offered(entries, product, verdict)
        judge_architectures(entries, product, verdict)
        judge_bundle_removal_counts(entries, by_name, product, verdict)
        judge_library_removal_count(entries, by_name, library_pattern, verdict)
        judge_library_reach(entries, by_name, library_pattern, verdict)
        judge_path_lengths(entries, maker, product, verdict)
    return verdict


# The sizes the installer can hold (the written archive is measured as it is written): entries, as it keeps
# a record of each in memory, and within the executable's image the bytes.

def judge_entry_count(entries, verdict):
    if len(entries) > limits.MOST_ENTRIES:
        verdict.refuse("the whole payload (%d entries)" % len(entries),
                       "an installer can carry at most %d entries" % limits.MOST_ENTRIES,
                       "ship fewer files, for example by packing a content library's small files into larger ones")


def judge_entry_sizes(entries, verdict):
    """The first entry too large to hold, before anything reads it."""
    for e in entries:
        if e.size > limits.MOST_BYTES:
            verdict.refuse(quoted(e.name), "the entry inflates to %d bytes, more than the %d an installer can hold"
                           % (e.size, limits.MOST_BYTES), "ship it in smaller files")
            break


def judge_unsafe_names(entries, verdict):
    """Names that could write outside the installer's folders."""
    for e in entries:
        reason = unsafe_name_reason(e.name)
        if reason:
            verdict.refuse(quoted(e.name), "the name %s: it would be written outside its folder" % reason,
                           "name it relative to the payload, without '..'")


def judge_windows_names(entries, verdict):
    """Names that Windows cannot create, or creates as something else."""
    for e in entries:
        component = e.name.rstrip("/").split("/")[-1]
        problem = windows_name_problem(component)
        if problem:
            fix = "leave it out (a macOS folder icon)" if component == "Icon\r" else "rename it"
            verdict.refuse(quoted(e.name), problem, fix)


def judge_same_names(entries, verdict):
    """Two names Windows takes for one: letter case by Unicode's simple mappings, and normalisation."""
    seen = {}
    for e in entries:
        name = e.name.rstrip("/")
        key = "".join(c.upper() if len(c.upper()) == 1 else c for c in unicodedata.normalize("NFC", name))
        other = seen.setdefault(key, e.name)
        if other.rstrip("/") != name:
            if unicodedata.normalize("NFC", other.rstrip("/")) == unicodedata.normalize("NFC", name):
                rule = ("the two names differ only in Unicode normalisation (composed against decomposed "
                        "letters, as macOS writes them)")
            else:
                rule = "the two names differ only in letter case, which Windows takes for one name"
            verdict.refuse("%s and %s" % (quoted(other), quoted(e.name)), rule, "keep one of them, or rename one")


def judge_top_level(entries, verdict):
    """The top level: what the installer knows, and names it mistakes for a page's folder."""
    tops = {}
    for e in entries:
        top, _, rest = e.name.partition("/")
        tops.setdefault(top, "dir" if rest or e.kind == "dir" else e.kind)
    known = ", ".join("'%s/'" % f for f in KNOWN_FOLDERS)
    for top, kind in sorted(tops.items()):
        page = next((p for p in PAGE_FOLDERS if top.startswith(p)), None)
        if kind == "dir" and top in KNOWN_FOLDERS:
            continue
        if kind == "dir":
            near = next((f for f in KNOWN_FOLDERS if re.sub(r"[\s_-]", "", f).lower()
                         == re.sub(r"[\s_-]", "", top).lower()), None)
            verdict.refuse(quoted(top + "/"), "a top-level folder the installer does not know%s; it knows %s"
                           % (" (it begins with '%s', so the installer offers that page and then finds no '%s/')"
                              % (page, page) if page else ", so nothing in it is installed", known),
                           "rename it '%s/'" % near if near else "rename it to one of those, or leave it out")
        elif page:
            verdict.refuse(quoted(top), "a top-level %s whose name begins with the page folder name '%s': the "
                           "installer offers that page and then finds no '%s/' (\"Internal Error\" for every user)"
                           % ("link" if kind == "link" else "file", page, page),
                           "rename it so that it does not begin with '%s', or put what it holds into '%s/'"
                           % (page, page))


def judge_texts(first_by_lower, verdict):
    for entry_name, label in PRODUCT_TEXTS:
        judge_text(first_by_lower.get(entry_name.lower()), entry_name, label, verdict)


def judge_text(e, entry_name, label, verdict):
    """A product value, as the installer reads it from the entry E (None where there is none), goes into
    the verdict's values."""
    reading = read_entry_text(e)
    verdict.values[entry_name] = reading.value
    if e is not None and e.kind != "file":
        verdict.refuse(quoted(e.name), "the %s must be a file" % label, "put the text itself there")
        return
    if reading.doubt:
        verdict.refuse(quoted(entry_name), "the %s is read by the installer as %s: %s"
                       % (label, reading.encoding, reading.doubt), "save it as UTF-8")
    elif reading.encoding == "Windows-1252":
        verdict.warn(quoted(entry_name), "not UTF-8, read as Windows-1252: %r" % reading.value)
    if entry_name in REQUIRED_TEXTS_NAMES and reading.value == "":
        verdict.refuse(quoted(entry_name), "the %s is missing or empty: the installer stops at start-up" % label,
                       "write the %s into '%s'" % (label, entry_name))
    elif entry_name in ONE_LINE_TEXTS and ("\r" in reading.value or "\n" in reading.value):
        verdict.refuse(quoted(entry_name), "the %s holds a line break, and the installer shows it in one line "
                       "(clipped) as it is stored" % label, "save it as one line, without a final line break")
    elif entry_name in ONE_LINE_TEXTS and any(ord(c) < 0x20 for c in reading.value):
        verdict.refuse(quoted(entry_name), "the %s holds control characters" % label,
                       "save it as UTF-8 without them")


def judge_logo(first_by_lower, verdict):
    if "metaData/logo.svg".lower() not in first_by_lower:
        verdict.refuse("'metaData/logo.svg'", "the logo is missing: the installer stops at start-up",
                       "add the logo (SVG, PNG or JPEG data)")


def judge_product_name(verdict):
    """The product name that names every item, or '' when there is none to judge them by."""
    product = verdict.values["metaData/productName.txt"]
    if product and not is_safe_file_name(product):
        verdict.refuse("'metaData/productName.txt'", "the product name %r cannot be a Windows file name, and it "
                       "names every item" % product,
                       "name the product without < > : \" / \\ | ? * and control characters")
        return ""
    return product


def link_on_the_way(name, target, link_names):
    """The first link entry that the path from the link NAME to TARGET passes through before its end, or None."""
    parts = []
    steps = posixpath.dirname(name).split("/") + target.replace("\\", "/").split("/")
    for i, step in enumerate(steps):
        if step in ("", "."):
            continue
        if step == "..":
            if parts:
                parts.pop()
            continue
        parts.append(step)
        if i >= len(posixpath.dirname(name).split("/")) and i < len(steps) - 1 and "/".join(parts) in link_names:
            return "/".join(parts)
    return None


def judge_links(entries, by_name, verdict):
    link_names = {e.name for e in entries if e.kind == "link"}
    for e in entries:
        if e.kind != "link" or unsafe_name_reason(e.name):
            continue
        target = e.read(PIECE).decode("utf-8", errors="replace")
        folder = item_folder_of(e.name)
        if target.startswith("/") or target.startswith("\\") or (len(target) >= 2 and target[1] == ":"):
            verdict.refuse(quoted(e.name), "the link points to the absolute path '%s', outside the payload" % target,
                           "make it point to a place inside its item, relative to the link")
            continue
        resolved = posixpath.normpath(posixpath.join(posixpath.dirname(e.name), target.replace("\\", "/")))
        if not (resolved == folder or resolved.startswith(folder + "/")):
            verdict.refuse(quoted(e.name), "the link points to '%s', outside its item '%s'" % (target, folder + "/"),
                           "make it point inside '%s/', or put the file itself there" % folder)
            continue
        # Read as text the path stays inside, but a link on the way could lead anywhere.
        through = link_on_the_way(e.name, target, link_names)
        if through:
            verdict.refuse(quoted(e.name), "the link points to '%s' through the link '%s'" % (target, through),
                           "make it point to the place itself")
            continue
        if resolved not in by_name and resolved + "/" not in by_name and resolved != folder:
            verdict.refuse(quoted(e.name), "the link points to '%s', which the payload does not hold (%s)"
                           % (target, resolved), "add what it points to, or leave the link out")


def any_starts_with(names, prefix):
    return any(n.startswith(prefix) for n in names)


def judge_items(entries, by_name, product, verdict):
    """Every item the installer would offer must be there in a layout it installs."""
    names = [e.name for e in entries]
    for folder, item, binary in plugin_items(product):
        if any_starts_with(names, folder):
            judge_item(names, by_name, product, folder, item, binary, verdict)
            judge_beside_item(names, folder, item, verdict)


def judge_item(names, by_name, product, folder, item, binary, verdict):
    if item.endswith("/"):
        present = binary in by_name and by_name[binary].kind != "dir"
        file = binary if present else None
    else:
        # A bundle's binary is a file entry of its own, so a bundle with nothing in it has none.
        file = item if item in by_name else binary if binary in by_name else None
        present = file is not None
    if present and by_name[file].kind == "link":
        verdict.refuse(quoted(file), "%s is a link: a plug-in binary must be the file itself"
                       % ("the item" if file == item else "the bundle's binary"),
                       "put the binary itself there")
    bundle = item.rstrip("/")
    if not present and binary and any_starts_with(names, bundle + "/"):
        # JUCE names the binary after the plug-in's PRODUCT_NAME, and the bundle may be another system's.
        inside = sorted(n[len(bundle) + 1:] for n in names if n.startswith(bundle + "/") and not n.endswith("/"))
        verdict.refuse("'%s/'" % bundle, "the bundle has no binary '%s'; it holds: %s"
                       % (binary[len(bundle) + 1:], ", ".join(inside[:5]) or "nothing"),
                       "give the Windows bundle of this product (a plug-in's product name must be the "
                       "product's, '%s')" % product)
    elif not present:
        verdict.refuse(quoted(bundle), "the item is missing, but the folder '%s' is there, so the "
                       "installer offers it; expected %s" % (folder + "/", layouts(item, binary)),
                       "add the item, or leave the folder '%s/' out" % folder)


def judge_beside_item(names, folder, item, verdict):
    """What lies in an item's folder beside the item is never installed."""
    bundle = item.rstrip("/")
    for n in names:
        if n.startswith(folder + "/") and n != folder + "/" and n != bundle and not n.startswith(bundle + "/"):
            verdict.refuse(quoted(n), "the installer installs only '%s' from '%s/', so this entry is never "
                           "installed" % (item, folder), "leave it out")


def judge_programs(entries, by_name, product, verdict):
    """A standalone folder is installed whole; its shortcuts start '<product>.exe' in it, which must be a program
    for the folder's Windows."""
    names = [e.name for e in entries]
    for folder, program, machine in program_items(product):
        if not any_starts_with(names, folder):
            continue
        e = by_name.get(program) or by_name.get(program + "/")
        if e is None or e.kind != "file":
            inside = sorted(n[len(folder) + 1:] for n in names if n.startswith(folder + "/") and not n.endswith("/"))
            verdict.refuse(quoted(folder + "/"), "the folder is there, so the installer offers it, but it has no "
                           "program '%s.exe'%s, which its shortcuts start; it holds: %s"
                           % (product, " (the entry is a %s)" % ("link" if e.kind == "link" else "folder") if e else "",
                              ", ".join(inside[:5]) or "nothing"),
                           "put the program, named after the product, at '%s'" % program)
        elif not isinstance(e, PendingEntry):
            found = pe_machine(e)
            if found is None:
                verdict.warn(quoted(program), "no Windows program (no PE header): Windows will not start it")
            elif found != machine:
                verdict.refuse(quoted(program), "the program is %s, but this folder is for %s programs"
                               % (machine_name(found), machine_name(machine)),
                               "put the %s build here" % machine_name(machine).split(" (")[0])
        count = len(counted_files(entries, by_name, folder + "/"))
        if count > limits.REMOVAL_LIMIT:
            verdict.warn(quoted(folder + "/"), "the program's folder holds %d files, more than the %d that an update "
                         "or removal deletes from an earlier copy that no record of an installation describes: there "
                         "it stops with \"Internal Error\" 82468" % (count, limits.REMOVAL_LIMIT))


def judge_something_offered(entries, product, verdict):
    names = [e.name for e in entries]
    items = plugin_items(product)
    # A product may be a program alone.
    if any(any_starts_with(names, folder + "/") for folder, _, _ in program_items(product)):
        return
    if not any(any_starts_with(names, folder) for folder, _, _ in items):
        verdict.refuse("the whole payload", "it holds no plug-in, so the installer has nothing to offer",
                       "add at least one of: " + "; ".join(layouts(item, binary) for _, item, binary in items))


def judge_architectures(entries, product, verdict):
    """Binaries of the wrong architecture: hosts will not load them."""
    for e in entries:
        if isinstance(e, PendingEntry):
            continue
        machine = expected_machine(e.name, product) if e.kind == "file" else None
        if machine is None:
            continue
        found = pe_machine(e)
        if found is None:
            verdict.warn(quoted(e.name), "no Windows binary (no PE header): no host will load it")
        elif found != machine:
            verdict.refuse(quoted(e.name), "the binary is %s, but this place is for %s binaries: hosts will not "
                           "load it" % (machine_name(found), machine_name(machine)),
                           "put the %s build here" % machine_name(machine).split(" (")[0])
        else:
            judge_entry_symbol(e, required_export(e.name, product), verdict)


def judge_entry_symbol(e, symbol, verdict):
    """A host finds a plug-in through the one symbol its format names: a DLL without it is no plug-in."""
    if symbol is None:
        return
    exports = pe_exports(e)
    if exports is None:
        verdict.refuse(quoted(e.name), "its export table cannot be read, so no host can find '%s' in it" % symbol,
                       "put the plug-in's own build here")
    elif symbol not in exports:
        verdict.refuse(quoted(e.name), "the binary does not export '%s', which every host looks the plug-in up "
                       "by: it is no plug-in of this format (%s)" % (symbol, "it exports nothing" if not exports else
                                                                    "it exports " + ", ".join(sorted(exports)[:5])),
                       "put the plug-in build here (a DLL that exports '%s' with C linkage, undecorated)" % symbol)


def counted_files(entries, by_name, prefix):
    """The files below PREFIX that a removal's search counts: files, and links that are no folders."""
    counted = []
    for e in entries:
        if not e.name.startswith(prefix) or e.kind == "dir":
            continue
        if e.kind == "link":
            target = e.read(PIECE).decode("utf-8", errors="replace")
            resolved = posixpath.normpath(posixpath.join(posixpath.dirname(e.name), target))
            if resolved + "/" in by_name:
                continue
        counted.append(e)
    return counted


def judge_bundle_removal_counts(entries, by_name, product, verdict):
    """An update or removal deletes a bundle's files only up to the installer's limit; past it every later
    installation stops with "Internal Error"."""
    for bundle in [item.rstrip("/") + "/" for _, item, binary in plugin_items(product) if binary]:
        count = len(counted_files(entries, by_name, bundle))
        if count > limits.REMOVAL_LIMIT:
            verdict.warn("'%s'" % bundle, "the bundle holds %d files, more than the %d that an update or removal "
                         "deletes from an earlier copy that no record of an installation describes (one installed "
                         "by hand or by an installer without records): there it stops with \"Internal Error\" 82468; "
                         "copies this installer put there are replaced and removed through its record"
                         % (count, limits.REMOVAL_LIMIT))


def judge_library_removal_count(entries, by_name, library_pattern, verdict):
    """The same limit holds for a library's files of the library pattern."""
    patterns = library_patterns(library_pattern)
    matching = [e for e in counted_files(entries, by_name, "ContentLibrary/")
                if matches_library_pattern(e.name.split("/")[-1], patterns)]
    if len(matching) > limits.REMOVAL_LIMIT:
        verdict.warn("'ContentLibrary/'", "the content library holds %d files matching the library pattern '%s', "
                     "more than the %d that an update or removal deletes from an earlier library that no record of "
                     "an installation describes (one installed by hand or by an installer without records): there "
                     "it stops with \"Internal Error\" 57846; libraries this installer put there are replaced and "
                     "removed through its record" % (len(matching), library_pattern, limits.REMOVAL_LIMIT))


def judge_library_reach(entries, by_name, library_pattern, verdict):
    """An update replaces, and an uninstallation removes, only the library files that match the library
    pattern: the others stay on the machine for good, though the confirmation lists the library as removed."""
    patterns = library_patterns(library_pattern)
    if not patterns:
        return
    missed = [e.name for e in counted_files(entries, by_name, "ContentLibrary/")
              if not matches_library_pattern(e.name.split("/")[-1], patterns)]
    if not missed:
        return
    named = ", ".join(quoted(n) for n in missed[:MOST_NAMED])
    if len(missed) > MOST_NAMED:
        named += " and %d more" % (len(missed) - MOST_NAMED)
    verdict.warn("'ContentLibrary/'", "%d file%s match%s none of the library pattern '%s', so no update replaces "
                 "%s and no uninstallation removes %s: %s (give LIBRARY_PATTERN, or "
                 "-DMARQUILL_LIBRARY_PATTERN, a pattern for every kind of file the library holds)"
                 % (len(missed), "" if len(missed) == 1 else "s", "es" if len(missed) == 1 else "", library_pattern,
                    "it" if len(missed) == 1 else "them", "it" if len(missed) == 1 else "them", named))


def judge_path_lengths(entries, maker, product, verdict):
    """Installed paths below the default folders must fit Windows' 259 characters."""
    roots = default_roots(maker, product)
    for e in entries:
        top, _, rest = e.name.rstrip("/").partition("/")
        if top not in roots or not rest:
            continue
        path = roots[top] + "\\" + rest.replace("/", "\\")
        length = utf16_length(path)
        if length > limits.LONGEST_PATH:
            verdict.refuse(quoted(e.name), "installed as '%s' (%d characters) below the default folder, longer "
                           "than the %d characters Windows allows" % (path, length, limits.LONGEST_PATH),
                           "shorten its names by at least %d characters" % (length - limits.LONGEST_PATH))


def judge_identity(maker, library_pattern):
    """The maker's name becomes a folder name below every default folder."""
    problems = []
    if not is_safe_file_name(maker) or windows_name_problem(maker):
        problems.append(Refusal("the maker name %r" % maker, windows_name_problem(maker)
                                or "it cannot be a Windows folder name",
                                "give MAKER (or -DMARQUILL_MAKER) a plain folder name"))
    if not library_patterns(library_pattern):
        problems.append(Refusal("the library pattern %r" % library_pattern, "it holds no pattern",
                                "give LIBRARY_PATTERN (or -DMARQUILL_LIBRARY_PATTERN) such as '*.wav;*.txt'"))
    return problems
