#!/usr/bin/env python3
"""Writes the three manifests of a winget package (version, installer and default locale, the
multi-file form of manifest schema 1.6) for an installer the build has made:

    winget_manifests.py --check-identifier ID [--installer-url URL]
    winget_manifests.py --identifier ID --installer-url URL --installer EXE --payload-zip ZIP
                        --maker MAKER --exit-codes HEADER --out FOLDER

The first form, run when the build is configured, judges the identifier and the address by winget's
own rules and says the rule a value breaks. The second, run by the build once the installer is signed,
takes every value from the payload the installer embeds (its names and version, read as the installer
reads them), the maker, the installer's own bytes (InstallerSha256) and the exit codes the program
defines, and writes <ID>.yaml, <ID>.installer.yaml and <ID>.locale.en-US.yaml into FOLDER.
"""

import argparse
import hashlib
import json
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from marquill_payload.commands import read_payload  # noqa: E402
from marquill_payload.refusals import PayloadError  # noqa: E402
from marquill_payload.texts import product_values, read_values  # noqa: E402

MANIFEST_VERSION = "1.6.0"
LOCALE = "en-US"

# winget's rules (its manifest schema 1.6), with the words a maker is told when a value breaks one.
# Each is matched against the whole value (fullmatch): "$" would let a final line break through, as
# a value read from a file with its last line's end carries, and name a file with it.
IDENTIFIER_RULE = re.compile(r'[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}')
IDENTIFIER_MOST = 128
IDENTIFIER_WORDS = ("2 to 8 parts separated by '.' (as <Maker>.<Product>, e.g. BrightwaterAudio.Lumen), "
                    "each of 1 to 32 characters, none of them a blank, a control character or one of "
                    "\\ / : * ? \" < > |; at most 128 characters in all")
VERSION_RULE = re.compile(r'[^\\/:*?"<>|\x01-\x1f]+')
VERSION_MOST = 128
URL_RULE = re.compile(r"([Hh][Tt][Tt][Pp][Ss]?)://.+")
URL_MOST = 2048
TEXT_MOST = {"Publisher": 256, "PackageName": 256, "ShortDescription": 256}

# The switches of an unattended run (README, "Unattended installation"): silent without a box that
# waits for an answer, and the log where winget asks for it.
SWITCHES = [("Silent", "/VERYSILENT /SUPPRESSMSGBOXES"),
            ("SilentWithProgress", "/SILENT /SUPPRESSMSGBOXES"),
            ("Log", '/LOG="<LOGPATH>"')]

# What winget is to make of each exit code the program defines, by the code's name. Success needs no
# entry, and neither does a plain failure (1603), which winget reports as one by itself.
RESPONSES = [(re.compile(r"^success$"), None),
             (re.compile(r"^failed$"), None),
             (re.compile(r"^cancelled$"), "cancelledByUser"),
             (re.compile(r"^notEnoughSpace$"), "diskFull"),
             (re.compile(r"^anotherRunInProgress$"), "installInProgress"),
             (re.compile(r"^invalidSwitch$"), "invalidParameter"),
             (re.compile(r"^newerVersionInstalled$"), "downgrade"),
             # The installer itself is broken (a product value or an item missing): only its maker can help.
             (re.compile(r"^missing"), "contactSupport"),
             # A data file of the library beside the installer is missing or damaged: a package manager
             # fetches the installer alone, so only the maker can mend such a package.
             (re.compile(r"^libraryFile"), "contactSupport")]

# The payload's item folders, as the description names the formats it ships.
FORMATS = [(re.compile(r"^VST [0-9]+bit/"), "VST 2"), (re.compile(r"^VST3 [0-9]+bit/"), "VST 3"),
           (re.compile(r"^CLAP"), "CLAP"), (re.compile(r"^AAX/"), "AAX")]
# The standalone program's folders (either width): a product may ship it beside the plug-ins, or alone.
PROGRAM = re.compile(r"^Standalone [0-9]+bit/")


class ManifestError(Exception):
    pass


def identifier_problem(identifier):
    if len(identifier) > IDENTIFIER_MOST or not IDENTIFIER_RULE.fullmatch(identifier):
        return ("the winget identifier '%s' is not one winget takes: an identifier is %s"
                % (identifier, IDENTIFIER_WORDS))
    return None


def url_problem(url):
    if len(url) > URL_MOST or not URL_RULE.fullmatch(url):
        return ("the installer's address '%s' is not one winget takes: it is an http:// or https:// address "
                "(at most %d characters) where the signed installer will be downloaded from" % (url, URL_MOST))
    return None


def exit_codes(header):
    """The (code, name) pairs of the program's namespace ExitCodes, in the order the header gives them."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"namespace\s+ExitCodes\s*\{(.*?)\}", text, re.S)
    if not block:
        raise ManifestError("'%s' defines no namespace ExitCodes" % header)
    codes = [(int(value), name) for name, value in
             re.findall(r"constexpr\s+int\s+(\w+)\s*=\s*([0-9]+)\s*;", block.group(1))]
    if not codes:
        raise ManifestError("'%s' defines no exit code in its namespace ExitCodes" % header)
    return codes


def expected_return_codes(codes):
    entries = []
    for code, name in codes:
        response = next((r for rule, r in RESPONSES if rule.search(name)), "")
        if response == "":
            raise ManifestError("the exit code %s (%d) has no winget response: add one to RESPONSES in %s"
                                % (name, code, os.path.basename(__file__)))
        if response:
            entries.append((code, response))
    return entries


def quoted(value):
    """VALUE as a YAML scalar that no YAML reader takes for a number, a date or a truth value."""
    return json.dumps(value, ensure_ascii=False)


def payload_facts(payload_zip):
    """The product values as the installer reads them, and the formats its items are in."""
    try:
        entries, _, zf = read_payload(payload_zip)
    except PayloadError as e:
        raise ManifestError("the payload '%s' cannot be read: %s" % (payload_zip, e))
    try:
        values = product_values(read_values(entries))
        names = [e.name for e in entries]
    finally:
        if zf is not None:
            zf.close()
    formats = [label for rule, label in FORMATS if any(rule.match(n) for n in names)]
    return values, formats, any(PROGRAM.match(n) for n in names)


def description(full_name, formats, has_program, maker):
    """What the package is, in one sentence: the plug-in and its formats, the standalone program with
    them, or the program alone."""
    if has_program and not formats:
        return "%s, a standalone audio program by %s." % (full_name, maker)
    plugin = "%s, an audio plug-in%s" % (full_name, " (%s)" % ", ".join(formats) if formats else "")
    return "%s and its standalone program, by %s." % (plugin, maker) if has_program else "%s by %s." % (plugin, maker)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest().upper()


def manifests(args):
    values, formats, has_program = payload_facts(args.payload_zip)
    product, full_name, version = values["product"], values["fullName"], values["version"]
    if not product:
        raise ManifestError("the payload '%s' names no product (metaData/productName.txt)" % args.payload_zip)
    if len(version) > VERSION_MOST or not VERSION_RULE.fullmatch(version):
        raise ManifestError("the version '%s' (metaData/version.txt) is not one winget takes: at most %d "
                            "characters, none of them a control character or one of \\ / : * ? \" < > |"
                            % (version, VERSION_MOST))
    described = description(full_name, formats, has_program, args.maker)
    for field, value in (("Publisher", args.maker), ("PackageName", full_name), ("ShortDescription", described)):
        if len(value) > TEXT_MOST[field]:
            raise ManifestError("the manifest's %s '%s' is longer than the %d characters winget takes"
                                % (field, value, TEXT_MOST[field]))

    head = ["# Written by the build from the installer %s and its payload; winget validate checks it."
            % os.path.basename(args.installer)]
    # Quoted as every other value: an identifier winget takes may still read as a number ("1.2") or
    # begin with a character YAML gives a meaning to ("!", "&", "@", ...).
    identity = ["PackageIdentifier: %s" % quoted(args.identifier), "PackageVersion: %s" % quoted(version)]

    version_manifest = [
        "# yaml-language-server: $schema=https://aka.ms/winget-manifest.version.%s.schema.json" % MANIFEST_VERSION,
        *head,
        *identity,
        "DefaultLocale: %s" % LOCALE,
        "ManifestType: version",
        "ManifestVersion: %s" % MANIFEST_VERSION]

    installer = [
        "# yaml-language-server: $schema=https://aka.ms/winget-manifest.installer.%s.schema.json" % MANIFEST_VERSION,
        *head,
        *identity,
        "InstallerType: exe",
        "Scope: machine",
        # The installer's own manifest asks for administrator rights (requireAdministrator): started
        # without them, it has Windows ask for them itself. elevationRequired would say that it must be
        # started from an elevated context, which it need not be.
        "ElevationRequirement: elevatesSelf",
        "InstallModes:",
        "  - interactive",
        "  - silent",
        "  - silentWithProgress",
        "InstallerSwitches:"]
    installer += ["  %s: %s" % (name, quoted(value)) for name, value in SWITCHES]
    installer += ["ExpectedReturnCodes:"]
    for code, response in expected_return_codes(exit_codes(args.exit_codes)):
        installer += ["  - InstallerReturnCode: %d" % code, "    ReturnResponse: %s" % response]
    installer += [
        "UpgradeBehavior: install",
        # What the installation writes to the installed-apps list; winget finds the product by it.
        "AppsAndFeaturesEntries:",
        "  - DisplayName: %s" % quoted(full_name),
        "    Publisher: %s" % quoted(args.maker),
        "    DisplayVersion: %s" % quoted(version),
        "    ProductCode: %s" % quoted("%s %s" % (args.maker, product)),
        "Installers:",
        "  - Architecture: x86",
        "    InstallerUrl: %s" % quoted(args.installer_url),
        "    InstallerSha256: %s" % quoted(sha256_of(args.installer)),
        "ManifestType: installer",
        "ManifestVersion: %s" % MANIFEST_VERSION]

    locale = [
        "# yaml-language-server: $schema=https://aka.ms/winget-manifest.defaultLocale.%s.schema.json"
        % MANIFEST_VERSION,
        *head,
        *identity,
        "PackageLocale: %s" % LOCALE,
        "Publisher: %s" % quoted(args.maker),
        "PackageName: %s" % quoted(full_name),
        "License: Proprietary",
        "ShortDescription: %s" % quoted(described),
        "ManifestType: defaultLocale",
        "ManifestVersion: %s" % MANIFEST_VERSION]

    os.makedirs(args.out, exist_ok=True)
    for suffix, lines in (("", version_manifest), (".installer", installer), (".locale.%s" % LOCALE, locale)):
        path = os.path.join(args.out, "%s%s.yaml" % (args.identifier, suffix))
        with open(path + ".tmp", "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
        os.replace(path + ".tmp", path)
    print("winget manifests of %s %s: %s" % (args.identifier, version,
                                            os.path.join(args.out, args.identifier + "*.yaml")))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check-identifier", metavar="ID")
    parser.add_argument("--identifier")
    parser.add_argument("--installer-url")
    parser.add_argument("--installer")
    parser.add_argument("--payload-zip")
    parser.add_argument("--maker")
    parser.add_argument("--exit-codes")
    parser.add_argument("--out")
    args = parser.parse_args(argv)

    if args.check_identifier is not None:
        problems = [identifier_problem(args.check_identifier)]
        if args.installer_url is not None:
            problems.append(url_problem(args.installer_url))
        problems = [p for p in problems if p]
        for p in problems:
            sys.stderr.write(p + "\n")
        return 1 if problems else 0

    missing = [n for n in ("identifier", "installer_url", "installer", "payload_zip", "maker", "exit_codes", "out")
               if getattr(args, n) is None]
    if missing:
        parser.error("missing: " + ", ".join("--" + n.replace("_", "-") for n in missing))
    try:
        for problem in (identifier_problem(args.identifier), url_problem(args.installer_url)):
            if problem:
                raise ManifestError(problem)
        manifests(args)
    except ManifestError as e:
        # A manifest that could not be written whole must not be left looking finished.
        for suffix in ("", ".installer", ".locale.%s" % LOCALE):
            path = os.path.join(args.out, "%s%s.yaml" % (args.identifier, suffix))
            if os.path.exists(path):
                os.remove(path)
        sys.stderr.write("Marquill: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
