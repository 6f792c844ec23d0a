#!/usr/bin/env bash
# The real Windows installer whose content library travels in data files beside it ("Marquill
# Library.exe" with "Marquill Library-1.bin", ... of 3 MB each, tests/bench/CMakeLists.txt), copied
# with them into a download folder whose name holds blanks and letters beyond ASCII, in a fresh 64-bit
# prefix: it installs the library byte for byte from the data files and uninstalls it (unattended, the
# full exit codes read inside Wine); a data file missing, cut short or with one byte changed ends the
# run with 3001 and the log line, nothing changed; with a person at the screen a missing one shows the
# box that names it; started from another drive, it finds them there too. Only the payload and the link are built: the rest of the Windows build is there.
# With MARQUILL_LIBRARY_ZIP64=1 the library is one of more than 4 GB, a file over 4 GB among more than
# 65,535 entries (zip64).
# Arguments: the Windows build folder, the product.
source "$(dirname "$0")/lib.sh"
build=$1
product=$2
here=$(dirname "$0")
started=$(date +%s)
files=${MARQUILL_LIBRARY_FILES:-5}
size=${MARQUILL_LIBRARY_FILE_BYTES:-2500000}
trap 'rm -rf "$build/library-outside" "$build"/"Marquill Library"*; for p in "$E2E_ROOT"/prefix-*; do forget_server "$p"; done
      chmod -R u+rwX "$E2E_ROOT" 2>/dev/null || true; rm -rf "$E2E_ROOT"' EXIT

# MARQUILL_LIBRARY_ZIP64=1: the library past the classic format (Wine.LibraryOutsideZip64).
if [ -n "${MARQUILL_LIBRARY_ZIP64:-}" ]; then
    python3 "$here/../bench/library_payload.py" "$product" "$build/library-outside/payload" --zip64
else
    python3 "$here/../bench/library_payload.py" "$product" "$build/library-outside/payload" "$files" "$size"
fi
cmake --build "$build" --target Marquill_LibraryOutside > "$E2E_ROOT/build.log" 2>&1 ||
    { cat "$E2E_ROOT/build.log"; fail "the build failed"; }

# The library as the payload has it, to compare with what was installed: a file past 4 GB is not
# kept twice but made again from its key stream (library_payload.py's), as it is compared.
big="Samples 00 Ü/Bank 0000.orv3"
if [ -n "${MARQUILL_LIBRARY_ZIP64:-}" ]; then
    rm "$build/library-outside/payload/ContentLibrary/$big"
fi
same_library() {
    if [ -n "${MARQUILL_LIBRARY_ZIP64:-}" ]; then
        (openssl enc -aes-128-ctr -K "$(printf '%032x' 1)" -iv "$(printf '%032d' 0)" < /dev/zero 2>/dev/null || true) |
            head -c 4400000000 | cmp -s - "$1/$big" || { echo "$1/$big differs"; return 1; }
        diff -r -x "Bank 0000.orv3" "$build/library-outside/payload/ContentLibrary" "$1" 2>&1
    else
        diff -r "$build/library-outside/payload/ContentLibrary" "$1" 2>&1
    fi
}

new_prefix win64
C=$WINEPREFIX/drive_c
folder="$C/users/Public/Downloads/Zoë's téléchargements"
mkdir -p "$folder"
cp "$build/Marquill Library.exe" "$build"/"Marquill Library"-*.bin "$folder/"
count=$(ls "$folder" | grep -c '\.bin$')
[ "$count" -ge 4 ] || fail "the library spans $count data files, not several"
library="$C/ProgramData/Orvessa/Corvane/Library.Corvane"
message="Marquill Library-2.bin is missing or damaged. Download it again and keep it in the same folder as Marquill Library.exe."

# run LOG ARGS: the installer started from its folder, whose name the batch file never spells (cmd
# reads a batch file in the OEM code page): the wildcard finds it. EXIT_CODE is the full code.
run() {
    printf 'for /d %%%%d in (C:\\users\\Public\\Downloads\\Zo*) do start /wait "" "%%%%d\\Marquill Library.exe" /VERYSILENT /SUPPRESSMSGBOXES /LOG="C:\\%s" %s\r\necho %%ERRORLEVEL%% > C:\\exitcode.txt\r\n' \
        "$1" "${2:-}" > "$C/run.bat"
    rm -f "$C/exitcode.txt"
    start_installer wine cmd /c 'C:\run.bat'
    # 65,600 files are staged, checked, renamed into place and recorded one by one: minutes under Wine.
    wait_exit "$([ -n "${MARQUILL_LIBRARY_ZIP64:-}" ] && echo 2400 || echo 600)"
    EXIT_CODE=$(tr -d '\r\n ' < "$C/exitcode.txt" 2>/dev/null || echo none)
}

# What the prefix's program and data folders hold, each file with its bytes' hash (a zip64 library's
# 65,600 files with their sizes, times and inodes: a file written again is a new one).
machine() {
    if [ -n "${MARQUILL_LIBRARY_ZIP64:-}" ]; then
        (cd "$C" && find ProgramData "Program Files" "Program Files (x86)" -printf '%p %s %T@ %i\n' 2>/dev/null | sort)
        return
    fi
    (cd "$C" && find ProgramData "Program Files" "Program Files (x86)" -print0 2>/dev/null | sort -z |
        xargs -0 -I{} sh -c 'if [ -f "{}" ]; then echo "{} $(sha256sum < "{}" | cut -c1-64)"; else echo "{}"; fi')
}

s=$(date +%s)
run install.log
[ "$EXIT_CODE" = 0 ] || { cat "$C/install.log" || true; fail "the installation ended with $EXIT_CODE"; }
echo "the installation from $count data files: $(($(date +%s) - s)) s"
differs=$(same_library "$library") || fail "the library differs: $differs"
cmp -s "$product/VST3 64bit/Corvane.vst3" "$C/Program Files/Common Files/VST3/Orvessa/Corvane.vst3" ||
    fail "the VST 3 differs from the payload's"
before=$(machine)

# The zip64 library is installed and removed only: its spoilt data files would be the same as the small
# library's, and a run that stages a second copy beside the first needs 9 GB more.
if [ -z "${MARQUILL_LIBRARY_ZIP64:-}" ]; then
for spoil in missing short damaged; do
    bin="$folder/Marquill Library-2.bin"
    cp "$bin" "$E2E_ROOT/good.bin"
    case $spoil in
        missing) rm "$bin" ;;
        short) truncate -s -1 "$bin" ;;
        damaged) printf 'X' | dd of="$bin" bs=1 seek=1000000 conv=notrunc status=none ;;
    esac
    run "$spoil.log"
    [ "$EXIT_CODE" = 3001 ] || { cat "$C/$spoil.log" || true; fail "a $spoil data file ended the run with $EXIT_CODE, not 3001"; }
    tr -d '\r' < "$C/$spoil.log" | grep -qF "$message" || { cat "$C/$spoil.log" || true; fail "the log of a $spoil data file does not name it"; }
    [ "$(machine)" = "$before" ] || fail "a $spoil data file changed the machine: $(diff <(echo "$before") <(machine))"
    echo "a $spoil data file: $EXIT_CODE, nothing changed"
    mv "$E2E_ROOT/good.bin" "$bin"
done

# With a person at the screen the missing file is named in a box, and the run ends with its code.
mv "$folder/Marquill Library-2.bin" "$E2E_ROOT/good.bin"
start_installer wine "$folder/Marquill Library.exe"
wait_window "A data file is missing or damaged" "" 300 > /dev/null
click_ok "A data file is missing or damaged" > /dev/null
wait_exit 60
[ "$EXIT_CODE" = $((3001 & 255)) ] || fail "the installer with a missing data file ended with $EXIT_CODE"
[ "$(machine)" = "$before" ] || fail "the box about a missing data file came after a change"
mv "$E2E_ROOT/good.bin" "$folder/Marquill Library-2.bin"
fi

run uninstall.log /UNINSTALL
[ "$EXIT_CODE" = 0 ] || { cat "$C/uninstall.log" || true; fail "the uninstallation ended with $EXIT_CODE"; }
[ ! -e "$library" ] || fail "the library is still there"
# From another drive (Z:, where Wine shows the Linux root): found there as well.
[ -z "${MARQUILL_LIBRARY_ZIP64:-}" ] || { echo "wine zip64 library outside: passed in $(($(date +%s) - started)) s"; exit 0; }
elsewhere="$E2E_ROOT/Other drive/Setups ü"
mkdir -p "$elsewhere"
mv "$folder"/* "$elsewhere/"
start_installer wine "$elsewhere/Marquill Library.exe" /VERYSILENT /SUPPRESSMSGBOXES
wait_exit 600
[ "$EXIT_CODE" = 0 ] || fail "the installation from drive Z: ended with $EXIT_CODE"
differs=$(same_library "$library") || fail "the library from Z: differs: $differs"
echo "wine library outside: passed in $(($(date +%s) - started)) s"
