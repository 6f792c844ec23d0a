#!/usr/bin/env bash
# Installs what building and testing Marquill needs on Debian 12; does nothing when all is there.
set -euo pipefail

packages=(
    cmake g++ ninja-build ccache python3 pkg-config
    juce-modules-source libgtest-dev
    xvfb xauth xdotool imagemagick
    inotify-tools                    # inotifywait: the tests that stop a run the moment a file appears
    zip p7zip-full libarchive-tools  # the archivers whose zips the packer tests read
    fonts-ipafont-gothic             # a Japanese font: the tests of a licence in another script (12 MB)
)

# "mingw": also what cross-building the Windows installer and 32-bit and 64-bit plug-ins needs (a
# maker's MinGW configure asks for this much); "windows": that and what the Windows checks and
# signing need.
if [ "${1:-}" = mingw ] || [ "${1:-}" = windows ]; then
    packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev mingw-w64-tools dpkg-dev)
fi
if [ "${1:-}" = windows ]; then
    packages+=(icoutils unzip
               python3-yaml  # the winget manifests read as YAML
               osslsigncode openssl  # signing (and the signing test's throwaway authority)
               softhsm2 libengine-pkcs11-openssl opensc)  # the signing test's PKCS#11 token
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends -o APT::Keep-Downloaded-Packages=false "${missing[@]}" >/dev/null
fi

# Debian 12's osslsigncode 2.5 cannot timestamp with an offline authority (-TSA-certs), which the
# signing test uses; bookworm-backports has 2.9.
if [ "${1:-}" = windows ] && ! dpkg --compare-versions "$(dpkg-query -W -f='${Version}' osslsigncode)" ge 2.9; then
    if ! grep -qx 'VERSION_CODENAME=bookworm' /etc/os-release; then
        echo "osslsigncode 2.9 or later is needed for the signing test; please install it" >&2
        exit 1
    fi
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if ! grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
        printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            | $sudo tee /etc/apt/sources.list.d/marquill-backports.sources >/dev/null
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends -o APT::Keep-Downloaded-Packages=false -t bookworm-backports osslsigncode >/dev/null
fi
