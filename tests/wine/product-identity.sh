#!/usr/bin/env bash
# What a customer's Windows and winget see of a product, for the sample and for a maker's own
# branded product ("Lumen Branding Check.exe", Brightwater Audio), each installed with
# /VERYSILENT /SUPPRESSMSGBOXES in a fresh 64-bit prefix: the winget manifests the build wrote beside
# the installer name the installer's SHA-256 and the installed-apps entry the installation wrote
# (the key ProductCode names, read back from the registry: DisplayName, Publisher, DisplayVersion); the entry's
# DisplayIcon is the uninstaller the installation wrote, and that uninstaller carries the product's
# icon and a version resource naming the product, its maker and its version.
# Arguments: the Windows build folder.
source "$(dirname "$0")/lib.sh"
build=$1
here=$(cd "$(dirname "$0")/.." && pwd)
repo=$(cd "$here/.." && pwd)

# manifest_value FILE PATH...: a value of a manifest, read as YAML (winget's reader takes the file so).
manifest_value() {
    python3 - "$@" <<'EOF'
import sys
import yaml
node = yaml.safe_load(open(sys.argv[1], encoding="utf-8"))
for step in sys.argv[2:]:
    node = node[int(step)] if isinstance(node, list) else node[step]
print(node)
EOF
}

# read_entry KEY: the key's text values (64-bit view), one NAME=VALUE line each, in $E2E_ROOT/entry.txt.
# `reg export` writes them as they are; `reg query` writes them in the console's code page, where a
# maker's "–" becomes "-".
read_entry() {
    rm -f "$C/entry.reg"
    wine reg export "$1" 'C:\entry.reg' /reg:64 /y >/dev/null 2>&1 || return 1
    python3 - "$C/entry.reg" > "$E2E_ROOT/entry.txt" <<'PY'
import re
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16")
quoted = r'"((?:[^"\\]|\\.)*)"'
for name, value in re.findall("^" + quoted + "=" + quoted + r"\r?$", text, re.M):
    print("%s=%s" % tuple(re.sub(r"\\(.)", r"\1", s) for s in (name, value)))
PY
}

# value NAME: a text value of the entry that read_entry read last, or nothing.
value() {
    sed -n "s/^$1=//p" "$E2E_ROOT/entry.txt"
}

new_prefix win64
C=$WINEPREFIX/drive_c

# check INSTALLER IDENTIFIER MAKER FULL_NAME PRODUCT VERSION NUMBERS ICON
check() {
    local exe=$1 id=$2 maker=$3 full_name=$4 product=$5 version=$6 numbers=$7 icon=$8
    local installer="$build/$exe.exe" manifests="$build/$id"
    local field
    for file in "$manifests.yaml" "$manifests.installer.yaml" "$manifests.locale.en-US.yaml"; do
        [ -f "$file" ] || fail "the build wrote no $(basename "$file") beside $exe.exe"
        [ "$(manifest_value "$file" PackageIdentifier)" = "$id" ] || fail "$(basename "$file") names another package"
        [ "$(manifest_value "$file" PackageVersion)" = "$version" ] || fail "$(basename "$file") names another version"
    done
    local sha
    sha=$(sha256sum "$installer" | cut -d' ' -f1)
    [ "$(manifest_value "$manifests.installer.yaml" Installers 0 InstallerSha256)" = "${sha^^}" ] \
        || fail "$id: InstallerSha256 is not the SHA-256 of $exe.exe ($sha)"
    [ "$(manifest_value "$manifests.locale.en-US.yaml" Publisher)" = "$maker" ] || fail "$id: the locale names another publisher"
    [ "$(manifest_value "$manifests.locale.en-US.yaml" PackageName)" = "$full_name" ] || fail "$id: the locale names another package"

    cp "$installer" "$C/setup.exe"
    run_exe 'C:\setup.exe /VERYSILENT /SUPPRESSMSGBOXES'
    [ "$EXIT_CODE" = 0 ] || fail "$exe.exe's silent installation ended with $EXIT_CODE"

    # winget finds the product by ProductCode, the entry's key, and compares the values beside it.
    local key
    key="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$(manifest_value "$manifests.installer.yaml" AppsAndFeaturesEntries 0 ProductCode)"
    read_entry "$key" || fail "$id: no installed-apps entry '$key', which ProductCode names"
    for field in DisplayName Publisher DisplayVersion; do
        local written listed
        written=$(value $field)
        listed=$(manifest_value "$manifests.installer.yaml" AppsAndFeaturesEntries 0 $field)
        [ "$written" = "$listed" ] || fail "$id: the entry's $field is '$written', the manifest's '$listed'"
    done
    [ "$(value DisplayName)" = "$full_name" ] || fail "$id: the entry's DisplayName is '$(value DisplayName)'"

    # The icon the list shows is the uninstaller's first, which is the product's.
    local location icon_value uninstaller
    location=$(value InstallLocation)
    icon_value=$(value DisplayIcon)
    [ "$icon_value" = "$location\\Uninstall.exe,0" ] || fail "$id: DisplayIcon is '$icon_value'"
    uninstaller="$C/$(tr '\\' '/' <<<"${location#C:\\}")/Uninstall.exe"
    [ -f "$uninstaller" ] || fail "$id: no uninstaller at $uninstaller"
    bash "$here/windows/resources.sh" "$uninstaller" "$maker" "$full_name" "$product" "$version" "$numbers" "$icon" uninstaller \
        || fail "$id: the uninstaller the installation wrote is not the product's"

    # The product's own uninstaller is the whole program: it removes the product and its entry.
    run_exe "$(value QuietUninstallString)"
    [ "$EXIT_CODE" = 0 ] || fail "$id: the quiet uninstallation ended with $EXIT_CODE"
    ! read_entry "$key" || fail "$id: the entry is still there after the uninstallation"
    echo "$id: the manifests match $exe.exe and the entry its installation wrote; its uninstaller is the product's"
}

check Marquill Orvessa.Corvane Orvessa Corvane Corvane 1.6.047 1.6.47.0 "$repo/resources/Marquill.ico"
check "Lumen Branding Check" BrightwaterAudio.Lumen "Brightwater Audio" "Lumen – Spectral Reverb" Lumen 2.0.1 2.0.1.0 \
      "$here/windows/lumen/Lumen.ico"
echo "product identity: passed"
