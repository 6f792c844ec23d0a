#!/usr/bin/env python3
"""Signs Windows executables and DLLs (Authenticode, SHA-256) with osslsigncode, then verifies them.

Run by the build (cmake/internal/Signing.cmake). A file is signed into a copy beside it, the copy is
verified, and only then does it take the file's place; when either step fails the unsigned file is
removed as well, so that a failed build leaves nothing that looks finished, and the next build
links and signs it again.

The password of the key (or a token's PIN) is read from the environment variable that
--password-env names and handed to osslsigncode on its standard input: it never appears on a
command line, in the build's files or in what this prints.
"""
import argparse
import os
import subprocess
import sys
import zipfile

# The repository's tools/, from cmake/internal/ where this file lies.
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPOSITORY, "tools"))
from pack_payload import read_text  # noqa: E402  (the packer's reading of metaData texts, the installer's)


class SigningError(Exception):
    pass


# ---------------------------------------------------------------------------
# The product's full name, read as the installer reads it: metaData/FullName.txt, or the product
# name when that is empty; the first entry of the name, ignoring case.

def zip_reader(path):
    with zipfile.ZipFile(path) as zf:
        infos = zf.infolist()
        texts = {}
        for wanted in ("metaData/FullName.txt", "metaData/productName.txt"):
            info = next((i for i in infos if i.filename.lower() == wanted.lower()), None)
            texts[wanted] = read_text(zf.read(info)).value if info is not None else ""
    return texts


def folder_reader(folder):
    texts = {}
    for wanted in ("metaData/FullName.txt", "metaData/productName.txt"):
        texts[wanted] = ""
        here = folder
        for part in wanted.split("/"):
            names = sorted(os.listdir(here)) if os.path.isdir(here) else []
            match = next((n for n in names if n.lower() == part.lower()), None)
            if match is None:
                here = None
                break
            here = os.path.join(here, match)
        if here and os.path.isfile(here):
            with open(here, "rb") as f:
                texts[wanted] = read_text(f.read()).value
    return texts


def full_name(texts):
    name = texts["metaData/FullName.txt"] or texts["metaData/productName.txt"]
    # A line break that ends the file is no part of a name a signature can show.
    return name.strip()


# ---------------------------------------------------------------------------
# osslsigncode

def password_of(variable):
    if not variable:
        return None
    value = os.environ.get(variable)
    if value is None:
        raise SigningError("the environment variable %s, which is to hold the signing password "
                           "(MARQUILL_SIGN_PASSWORD_ENV), is not set where the build runs" % variable)
    if value == "":
        raise SigningError("the environment variable %s, which is to hold the signing password "
                           "(MARQUILL_SIGN_PASSWORD_ENV), is empty (a CI secret that is not passed to this step?)"
                           % variable)
    return value


def check_files(args):
    named = [(args.pkcs12, "PKCS#12 file (MARQUILL_SIGN_PKCS12)"),
             (args.certificate, "signing certificate (MARQUILL_SIGN_CERTIFICATE)"),
             (args.key, "signing key (MARQUILL_SIGN_KEY)"),
             (args.pkcs11_module, "PKCS#11 module (MARQUILL_SIGN_PKCS11_MODULE)"),
             (args.tsa_certificate, "timestamp authority's certificate (MARQUILL_SIGN_TSA_CERTIFICATE)"),
             (args.tsa_key, "timestamp authority's key (MARQUILL_SIGN_TSA_KEY)"),
             (args.ca_file, "certificates to verify against (MARQUILL_SIGN_CA_FILE)")]
    for path, what in named:
        if path and not os.path.isfile(path):
            raise SigningError("the %s '%s' does not exist" % (what, path))


def key_arguments(args):
    if args.pkcs12:
        return ["-pkcs12", args.pkcs12], "the PKCS#12 file '%s'" % args.pkcs12
    if args.pkcs11_module:
        cert = ["-pkcs11cert", args.pkcs11_certificate] if args.pkcs11_certificate else ["-certs", args.certificate]
        return (["-pkcs11module", args.pkcs11_module] + cert + ["-key", args.pkcs11_key],
                "the key '%s' of the PKCS#11 module '%s'" % (args.pkcs11_key, args.pkcs11_module))
    return ["-certs", args.certificate, "-key", args.key], "the key '%s'" % args.key


def run(command, stdin=None):
    done = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, done.stdout.decode("utf-8", errors="replace")


def sign_file(path, description, args, password):
    signing = path + ".signing"
    if os.path.exists(signing):
        os.remove(signing)
    key, key_name = key_arguments(args)
    command = [args.osslsigncode, "sign"] + key + ["-h", "sha256"]
    if description:
        command += ["-n", description]
    if args.url:
        command += ["-i", args.url]
    for url in args.timestamp_url:
        command += ["-ts", url]
    if args.tsa_certificate:
        command += ["-TSA-certs", args.tsa_certificate, "-TSA-key", args.tsa_key]
    stdin = None
    if password is not None:
        # Not "-": Debian 12's osslsigncode 2.5 takes that for a file's name; both read /dev/stdin.
        command += ["-readpass", "/dev/stdin"]
        stdin = password.encode("utf-8")
    command += ["-in", path, "-out", signing]

    code, output = run(command, stdin)
    if code != 0 or not os.path.isfile(signing):
        sys.stderr.write(output)
        if os.path.exists(signing):
            os.remove(signing)
        hint = ""
        if password is not None:
            hint = " Is the password in the environment variable %s the right one?" % args.password_env
        if args.timestamp_url:
            hint += " Could the timestamp server be reached?"
        raise SigningError("could not sign '%s' with %s (osslsigncode's words above).%s" % (path, key_name, hint))

    verify = [args.osslsigncode, "verify", "-in", signing]
    if args.ca_file:
        verify += ["-CAfile", args.ca_file, "-TSA-CAfile", args.ca_file]
    code, output = run(verify)
    if code != 0:
        sys.stderr.write(output)
        os.remove(signing)
        raise SigningError("the signature of '%s' does not verify (osslsigncode's words above)%s"
                           % (path, "" if args.ca_file else
                              ": is its certificate's root missing from the system's certificates "
                              "(MARQUILL_SIGN_CA_FILE names others)?"))
    os.chmod(signing, os.stat(path).st_mode & 0o7777)
    os.replace(signing, path)


# ---------------------------------------------------------------------------
# What gets signed

VST3_BINARY_FOLDER_SUFFIX = "-win"


def plugin_binaries(folder, product):
    """The VST 2 DLLs, CLAP files and VST 3 binaries of an assembled payload folder (never its AAX
    bundle, whose own toolchain signs it)."""
    found = []
    for width in ("64bit", "32bit"):
        for dll in (os.path.join(folder, "VST %s" % width, product + ".dll"),
                    os.path.join(folder, "CLAP %s" % width, product + ".clap")):
            if os.path.isfile(dll) and not os.path.islink(dll):
                found.append(dll)
        vst3 = os.path.join(folder, "VST3 %s" % width, product + ".vst3")
        if os.path.isfile(vst3) and not os.path.islink(vst3):
            found.append(vst3)
        elif os.path.isdir(vst3) and not os.path.islink(vst3):
            contents = os.path.join(vst3, "Contents")
            for arch in sorted(os.listdir(contents)) if os.path.isdir(contents) else []:
                binaries = os.path.join(contents, arch)
                if not arch.endswith(VST3_BINARY_FOLDER_SUFFIX) or os.path.islink(binaries) \
                        or not os.path.isdir(binaries):
                    continue
                for name in sorted(os.listdir(binaries)):
                    binary = os.path.join(binaries, name)
                    if name.lower().endswith(".vst3") and os.path.isfile(binary) and not os.path.islink(binary):
                        found.append(binary)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--osslsigncode", required=True)
    parser.add_argument("--pkcs12")
    parser.add_argument("--certificate")
    parser.add_argument("--key")
    parser.add_argument("--pkcs11-module")
    parser.add_argument("--pkcs11-key")
    parser.add_argument("--pkcs11-certificate")
    parser.add_argument("--password-env")
    parser.add_argument("--timestamp-url", action="append", default=[])
    parser.add_argument("--tsa-certificate")
    parser.add_argument("--tsa-key")
    parser.add_argument("--url")
    parser.add_argument("--ca-file")
    what = parser.add_mutually_exclusive_group(required=True)
    what.add_argument("--executable", help="a program to sign; its product named by --payload-zip")
    what.add_argument("--plugins-of", metavar="FOLDER",
                      help="an assembled payload folder whose VST 2, CLAP and VST 3 binaries are signed")
    parser.add_argument("--payload-zip", help="the payload archive whose metaData names the product")
    parser.add_argument("--product", help="the product name that names the items of --plugins-of")
    args = parser.parse_args()

    try:
        if args.executable:
            try:
                check_files(args)
                password = password_of(args.password_env)
                description = full_name(zip_reader(args.payload_zip)) if args.payload_zip else ""
                sign_file(args.executable, description, args, password)
            except BaseException:
                # No unsigned program is left to be shipped by mistake.
                if os.path.exists(args.executable):
                    os.remove(args.executable)
                raise
        else:
            check_files(args)
            password = password_of(args.password_env)
            description = full_name(folder_reader(args.plugins_of))
            binaries = plugin_binaries(args.plugins_of, args.product)
            if not binaries:
                raise SigningError("the payload '%s' has no VST 2 or VST 3 binary to sign" % args.plugins_of)
            for binary in binaries:
                sign_file(binary, description, args, password)
                print("Marquill: signed %s" % os.path.relpath(binary, args.plugins_of))
    except SigningError as e:
        sys.stderr.write("Marquill: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
