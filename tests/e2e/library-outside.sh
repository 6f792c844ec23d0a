#!/usr/bin/env bash
# The real installer whose content library travels in data files beside it (Marquill_LibraryOutside:
# data files of 3 MB, "Marquill Library-1.bin", ...), started from a download folder whose name holds
# blanks and letters beyond ASCII: it installs the library byte for byte from its data files and
# uninstalls it; a data file missing, cut short or with one byte changed ends the run with 3001 (the
# shell sees its low byte) and the log line, and nothing on the machine changes. Unattended runs: the
# boxes' texts are the in-process tests' (LibraryOutside.*). Arguments: the build folder, the product.
source "$(dirname "$0")/lib.sh"
build=$1
product=$2
here=$(dirname "$0")
files=5
size=2500000
damaged=$((3001 & 255))
C=$MARQUILL_SYSTEM_ROOT

python3 "$here/../bench/library_payload.py" "$product" "$build/library-outside/payload" $files $size
cmake --build "$build" --target Marquill_LibraryOutside > "$E2E_ROOT/build.log" 2>&1 || { cat "$E2E_ROOT/build.log"; fail "the build failed"; }
folder="$E2E_ROOT/Zoë's downloads/Mes téléchargements"
mkdir -p "$folder"
exe="$folder/Marquill Library"
cp "$build/Marquill Library" "$exe"
cp "$build"/"Marquill Library"-*.bin "$folder/"
count=$(ls "$folder" | grep -c '\.bin$')
[ "$count" -ge 4 ] || fail "the library spans $count data files, not several"
library="$C/ProgramData/Orvessa/Corvane/Library.Corvane"

# run LOG ARGS...: an unattended run to its end; RUN_CODE is its exit code.
run() {
    local log=$1
    shift
    set +e
    (cd / && timeout 120 "$exe" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$log" "$@") > "$E2E_ROOT/output.log" 2>&1
    RUN_CODE=$?
    set -e
}

# What the machine holds, file by file with its bytes' hash (the lock file aside).
machine() {
    (cd "$C" && find . -path ./Marquill\ Locks -prune -o -print0 | sort -z |
        xargs -0 -I{} sh -c 'if [ -f "{}" ]; then echo "{} $(sha256sum < "{}" | cut -c1-64)"; else echo "{}"; fi')
}

run "$E2E_ROOT/install.log"
[ "$RUN_CODE" = 0 ] || { cat "$E2E_ROOT/install.log"; fail "the installation ended with $RUN_CODE"; }
differs=$(diff -r "$build/library-outside/payload/ContentLibrary" "$library" 2>&1) || fail "the library differs: $differs"
[ "$(find "$library" -type f | wc -l)" = $((files + 1)) ] || fail "the library holds other files"
before=$(machine)

# Each spoilt data file in turn: the run ends with its code before anything changes, and says which.
for spoil in missing short damaged; do
    bin="$folder/Marquill Library-2.bin"
    cp "$bin" "$E2E_ROOT/good.bin"
    case $spoil in
        missing) rm "$bin" ;;
        short) truncate -s -1 "$bin" ;;
        damaged) printf 'X' | dd of="$bin" bs=1 seek=1000000 conv=notrunc status=none ;;
    esac
    run "$E2E_ROOT/$spoil.log"
    [ "$RUN_CODE" = $damaged ] || { cat "$E2E_ROOT/$spoil.log"; fail "a $spoil data file ended the run with $RUN_CODE, not $damaged"; }
    grep -qF "Marquill Library-2.bin is missing or damaged. Download it again and keep it in the same folder as Marquill Library." \
        "$E2E_ROOT/$spoil.log" || { cat "$E2E_ROOT/$spoil.log"; fail "the log of a $spoil data file does not name it"; }
    [ "$(machine)" = "$before" ] || fail "a $spoil data file changed the machine: $(diff <(echo "$before") <(machine))"
    mv "$E2E_ROOT/good.bin" "$bin"
    echo "a $spoil data file: $RUN_CODE, nothing changed"
done

run "$E2E_ROOT/uninstall.log" /UNINSTALL
[ "$RUN_CODE" = 0 ] || { cat "$E2E_ROOT/uninstall.log"; fail "the uninstallation ended with $RUN_CODE"; }
[ ! -e "$library" ] || fail "the library is still there: $(find "$library")"
rm -rf "$build/library-outside"
echo "library outside: passed"
