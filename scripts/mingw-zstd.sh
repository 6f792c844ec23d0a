#!/usr/bin/env bash
# Makes the MinGW build of libzstd's decoder (decompression only, static: the installer reads the
# payload's Zstandard entries and never writes any), from Debian's own source package, in the folder
# given (its .complete marks it done; then nothing is done), for the target given second: i686
# (32-bit Windows, the default) or x86_64. scripts/build-windows.sh runs it, and so does a MinGW
# configure given no MARQUILL_MINGW_ZSTD (cmake/internal/Zstd.cmake). A lock keeps two builds that
# start together from making it at once.
set -euo pipefail
deps=$1
arch=${2:-i686}
root=$(cd "$(dirname "$0")/.." && pwd)
case $arch in
    i686|x86_64) ;;
    *) echo "mingw-zstd.sh: unknown target '$arch' (i686 or x86_64)" >&2; exit 2 ;;
esac

mkdir -p "$(dirname "$deps")"
exec 9>"$deps.lock"
flock 9
[ -f "$deps/.complete" ] && exit 0

bash "$root/scripts/install-deps.sh" mingw
echo "Building libzstd's decoder for MinGW ($arch) into $deps (once; under a minute)"

src=$(mktemp -d "$deps.src.XXXXXX")
trap 'rm -rf "$src"' EXIT
rm -rf "$deps"
mkdir -p "$deps/include" "$deps/lib"

# Debian's sources, from the mirror apt already uses (scripts/mingw-image-libraries.sh adds the
# deb-src entry apt needs when there is none).
if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "mingw-zstd.sh: apt has no source entries; run scripts/mingw-image-libraries.sh first" >&2
    exit 1
fi
(cd "$src" && apt-get source -qq libzstd >/dev/null 2>&1)
lib=$(echo "$src"/libzstd-*/lib)

# Only the decoder and what it shares with the encoder; no legacy formats, no assembly (the
# x86-64 one is written for ELF), no tracing hooks.
cc=$arch-w64-mingw32-gcc-posix
objects=()
for c in "$lib"/common/*.c "$lib"/decompress/*.c; do
    o="$src/$(basename "$c" .c).o"
    "$cc" -O2 -DZSTD_DISABLE_ASM=1 -DZSTD_LEGACY_SUPPORT=0 -DZSTD_TRACE=0 -DZSTD_NO_UNUSED_FUNCTIONS \
          -I"$lib" -I"$lib/common" -c "$c" -o "$o"
    objects+=("$o")
done
"$arch-w64-mingw32-ar" rcs "$deps/lib/libzstd_decoder.a" "${objects[@]}"
cp "$lib/zstd.h" "$lib/zstd_errors.h" "$deps/include/"
touch "$deps/.complete"
