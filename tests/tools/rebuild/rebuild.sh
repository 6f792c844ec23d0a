#!/usr/bin/env bash
# What a build embeds follows the payload's bytes: a file copied in with an older time (cp -p, rsync -t,
# an unzip of an older build) is embedded at the next build, an unchanged payload relinks nothing, and
# names that once broke the build folder either pack or are refused, the next build working again.
# Arguments: this repository, a Python interpreter.
set -euo pipefail
repo=$1
python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
payload=$work/payload
build=$work/build

fail() { echo "FAIL: $*" >&2; exit 1; }

# The product: metaData, a 64-bit VST 2 and a content library.
mkdir -p "$payload/metaData" "$payload/VST 64bit" "$payload/ContentLibrary"
printf 'Quire' > "$payload/metaData/productName.txt"
printf 'Studio' > "$payload/metaData/productNameAdd.txt"
printf '1.0' > "$payload/metaData/version.txt"
printf 'Licence' > "$payload/metaData/license.txt"
printf '<svg/>' > "$payload/metaData/logo.svg"
printf 'first build' > "$payload/VST 64bit/Quire.dll"
printf 'preset' > "$payload/ContentLibrary/Warm.orv3"

build() { cmake --build "$build" 2>&1; }
embedded() { "$build/payload_bytes" > "$work/embedded.zip"; "$python" - "$work/embedded.zip" "$1" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as zf:
    names = zf.namelist()
    sys.stdout.write(zf.read(sys.argv[2]).decode() if sys.argv[2] in names else "(none)")
PY
}

cmake -S "$repo/tests/tools/rebuild" -B "$build" -G Ninja -DMARQUILL="$repo" -DPAYLOAD="$payload" \
      -DPython3_EXECUTABLE="$python" > /dev/null
build > /dev/null
[ "$(embedded "VST 64bit/Quire.dll")" = "first build" ] || fail "the first build embeds the plug-in"

# An older file of the same size copied over the plug-in, keeping its time.
printf 'older build' > "$work/Quire.dll"
touch -d '2001-01-01' "$work/Quire.dll"
cp -p "$work/Quire.dll" "$payload/VST 64bit/Quire.dll"
build > /dev/null
[ "$(embedded "VST 64bit/Quire.dll")" = "older build" ] || fail "a file copied with cp -p is embedded"

# Nothing changed: the payload is looked at, but nothing is linked again.
output=$(build)
[[ $output != *Linking* ]] || fail "an unchanged payload relinks: $output"

# A ';' in a name (valid on Windows) packs, and the build goes on working.
printf 'semicolon' > "$payload/ContentLibrary/Dry;Wet.orv3"
build > /dev/null || fail "a ';' in a name breaks the build"
[ "$(embedded "ContentLibrary/Dry;Wet.orv3")" = "semicolon" ] || fail "a ';' in a name is embedded"
rm "$payload/ContentLibrary/Dry;Wet.orv3"

# A '"' and a dangling link are refused by name; once they are gone the same build folder builds.
for bad in quote link; do
    if [ $bad = quote ]; then printf 'q' > "$payload/ContentLibrary/Take \"1\".orv3"; name='Take "1".orv3'
    else ln -s Missing.orv3 "$payload/ContentLibrary/Gone.orv3"; name=Gone.orv3; fi
    if output=$(build); then fail "the payload with $bad was embedded"; fi
    [[ $output == *"  - entry: 'ContentLibrary/$name'"* ]] || fail "the refusal names the $bad entry: $output"
    rm "$payload/ContentLibrary/$name"
    build > /dev/null || fail "the build folder builds again after the $bad is gone"
done
[ "$(embedded "ContentLibrary/Warm.orv3")" = "preset" ] || fail "the library is embedded"
echo "rebuild: passed"
