#!/usr/bin/env bash
# A product with a standalone program (Tessel's 64-bit stand-in bundle and a small Windows program
# of our own, tests/wine/StandaloneProgram.c, as Marquill_Standalone.exe carries them) under Wine,
# in a fresh 64-bit prefix: installed unattended with /DESKTOPICON, the program in
# C:\Program Files\Orvessa\Tessel; the Start menu's and the desktop's shortcuts read back through
# the shell's IShellLinkW (tests/wine/ShortcutTarget.c) lead to it, start in its folder and show
# its icon; the program started from the shortcut's target shows its window; the installed-apps
# entry shows the program's icon; the QuietUninstallString leaves no program, shortcut or empty
# folder. Arguments: the Windows build folder.
source "$(dirname "$0")/lib.sh"
build=$1
here=$(cd "$(dirname "$0")" && pwd)
started=$(date +%s)
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Tessel'
shipped="$build/tests/wine/Marquill_Standalone_assembled/Standalone 64bit/Tessel.exe"
[ -f "$shipped" ] || fail "the payload's program $shipped is missing"

value() {
    wine reg query "$key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

new_prefix win64
C=$WINEPREFIX/drive_c
cp "$build/Marquill_Standalone.exe" "$C/"
x86_64-w64-mingw32-gcc -municode -O2 -o "$C/ShortcutTarget.exe" "$here/ShortcutTarget.c" -lole32 -luuid

# 1. The unattended installation.
run_exe 'C:\Marquill_Standalone.exe /VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=standalone_64 /DESKTOPICON /LOG="C:\setup.txt"'
[ "$EXIT_CODE" = 0 ] || { tr -d '\r' < "$C/setup.txt" | tail -n 20 >&2; fail "the installation ended with $EXIT_CODE"; }
folder="$C/Program Files/Orvessa/Tessel"
cmp -s "$shipped" "$folder/Tessel.exe" || fail "$folder/Tessel.exe is not the payload's program"
[ ! -e "$C/Program Files/Common Files/VST3/Orvessa" ] || fail "the VST 3 was installed though /COMPONENTS left it out"

# Where Wine's shell keeps the folders for all users, as the installer asked it.
menu=$(find "$C" -ipath '*/start menu/programs/orvessa' -type d | head -n 1)
[ -n "$menu" ] || fail "no Orvessa folder in the Start menu's programs: $(tr -d '\r' < "$C/setup.txt" | grep -i shortcut)"
start_link="$menu/Tessel Granular Mosaic.lnk"
desktop_link=$(find "$C/users" -ipath '*/public/desktop/Tessel Granular Mosaic.lnk' | head -n 1)
[ -f "$start_link" ] || fail "no Start-menu shortcut in $menu: $(ls "$menu")"
[ -n "$desktop_link" ] || fail "no desktop shortcut below $C/users"

# 2. The shortcuts as the shell reads them.
windows_path() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }
expected='C:\Program Files\Orvessa\Tessel\Tessel.exe|C:\Program Files\Orvessa\Tessel|C:\Program Files\Orvessa\Tessel\Tessel.exe,0'
for link in "$start_link" "$desktop_link"; do
    read_back=$(wine 'C:\ShortcutTarget.exe' "$(windows_path "$link")" 2>/dev/null | tr -d '\r')
    echo "$(basename "$(dirname "$link")")/$(basename "$link"): $read_back"
    [ "$read_back" = "$expected" ] || fail "the shortcut $link leads to '$read_back', not '$expected'"
done
[ "$(value DisplayIcon)" = 'C:\Program Files\Orvessa\Tessel\Tessel.exe,0' ] \
    || fail "the entry's DisplayIcon is '$(value DisplayIcon)'"

# 3. The program the shortcut names starts and shows its window.
target=${read_back%%|*}
rm -f "$C/shown.txt"
(cd "$folder" && wine "$target" 'C:\shown.txt' 20 >"$E2E_ROOT/program.log" 2>&1 &)
shown=no
for _ in $(seq 120); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Tessel Standalone"' && [ -s "$C/shown.txt" ]; then
        shown=yes
        break
    fi
    sleep 0.5
done
[ $shown = yes ] || fail "the program showed no window 'Tessel Standalone' (it wrote: '$(cat "$C/shown.txt" 2>/dev/null)')"
[ "$(tr -d '\r\n' < "$C/shown.txt")" = "Tessel Standalone visible" ] || fail "the program says '$(cat "$C/shown.txt")'"
echo "the program's window: $(xwininfo -root -tree | grep '"Tessel Standalone"' | head -n 1 | sed 's/^ *//')"
for _ in $(seq 60); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Tessel Standalone"' || break
    sleep 0.5
done

# 4. The quiet uninstallation: no program, shortcut or empty folder is left.
quiet=$(value QuietUninstallString)
[ -n "$quiet" ] || fail "the entry has no QuietUninstallString"
run_exe "$quiet"
[ "$EXIT_CODE" = 0 ] || fail "the QuietUninstallString ended with $EXIT_CODE"
for gone in "$folder" "$C/Program Files/Orvessa" "$start_link" "$menu" "$desktop_link" "$C/ProgramData/Orvessa/Tessel"; do
    [ ! -e "$gone" ] || fail "the uninstallation left $gone"
done
[ -d "$(dirname "$menu")" ] || fail "the uninstallation removed the Start menu's programs folder"
[ -z "$(value DisplayName)" ] || fail "the entry is still listed"
echo "Wine.Standalone: $(($(date +%s) - started)) s"
