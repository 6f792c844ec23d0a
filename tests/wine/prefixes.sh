#!/usr/bin/env bash
# Makes the cached 64-bit and 32-bit Wine prefix templates that every Wine test copies, once,
# before those tests start (they require it as a fixture). Creating a prefix takes minutes on a
# cold machine under qemu; nothing else may use Wine meanwhile.
source "$(dirname "$0")/lib.sh"
started=$(date +%s)
for arch in win64 win32; do
    s=$(date +%s)
    make_template "$arch"
    if [ "$TEMPLATE_MADE" = yes ]; then
        echo "$arch: template made in $(($(date +%s) - s)) s"
    else
        echo "$arch: template already there"
    fi
done
echo "wine prefixes: ready in $(($(date +%s) - started)) s"
