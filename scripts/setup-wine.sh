#!/usr/bin/env bash
# Makes Wine able to run the 32-bit installer: Debian's Wine 8 with its 32-bit parts, and, on a
# kernel without 32-bit support, qemu-user (from bookworm-backports: bookworm's 7.2 hangs) as the
# kernel's handler for 32-bit programs. Exits non-zero, saying why, when this machine cannot.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

if ! installed wine32:i386 || ! installed qemu-user || ! installed libgl1-mesa-dri:i386; then
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
    if ! grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
        printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            | $sudo tee /etc/apt/sources.list.d/marquill-backports.sources >/dev/null
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends -o APT::Keep-Downloaded-Packages=false \
        wine wine32:i386 wine64 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 xdotool xvfb >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends -o APT::Keep-Downloaded-Packages=false -t bookworm-backports qemu-user >/dev/null
fi

if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    # The kernel cannot run 32-bit programs itself: hand them to qemu-i386.
    binfmt=/proc/sys/fs/binfmt_misc
    [ -e "$binfmt/register" ] || $sudo mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
    if [ -e "$binfmt/register" ] && [ ! -e "$binfmt/qemu-i386" ]; then
        printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
            | $sudo tee "$binfmt/register" >/dev/null 2>&1 || true
    fi
fi

if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "This machine cannot run 32-bit Windows programs with Wine (no 32-bit support in the kernel, and no binfmt_misc for qemu-i386)." >&2
    exit 1
fi
