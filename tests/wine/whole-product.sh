#!/usr/bin/env bash
# The whole product as a maker ships it today, with the real Windows executables under Wine on a
# fresh 64-bit system: Tessel's VST 3 bundles (stand-ins) and our own CLAP test plug-in (tests/clap)
# in both widths, and a small 64-bit program of our own (tests/wine/StandaloneProgram.c) as its
# standalone program. Installed through the pages (with "Desktop shortcut" ticked) and removed with
# "Uninstall" on the second run's pages, then installed unattended with /DESKTOPICON and removed by
# the QuietUninstallString, and once more removed by the uninstaller through its window. After each
# installation the CLAP test hosts of both widths scan their Common Files\CLAP folders as hosts do
# and read the plug-in's descriptor, the Start menu's and the desktop's shortcuts read back through
# the shell's IShellLinkW (tests/wine/ShortcutTarget.c) lead to the installed program, start in its
# folder and show its icon, and the program they name starts and shows its window. After each removal no CLAP file, program, shortcut, empty maker folder or
# Common Files\CLAP folder that the installation made is left.
# Arguments: the Windows build folder.
source "$(dirname "$0")/lib.sh"
build=$1
here=$(cd "$(dirname "$0")" && pwd)
product=$build/tests/wine/Marquill_TesselClap_assembled
started=$(date +%s)
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa Tessel'
[ -f "$product/CLAP 64bit/Tessel.clap" ] || fail "no assembled product at $product (is the Windows build done?)"
[ -f "$product/Standalone 64bit/Tessel.exe" ] || fail "the assembled product at $product carries no program"

value() {
    wine reg query "$key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
windows_path() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }

new_prefix win64
C=$WINEPREFIX/drive_c
pf64="$C/Program Files" pf32="$C/Program Files (x86)"
clap64="$pf64/Common Files/CLAP/Orvessa" clap32="$pf32/Common Files/CLAP/Orvessa"
program="$pf64/Orvessa/Tessel"
cp "$build/Marquill_TesselClap.exe" "$build/ClapHost64.exe" "$build/ClapHost32.exe" "$C/"
x86_64-w64-mingw32-gcc -municode -O2 -o "$C/ShortcutTarget.exe" "$here/ShortcutTarget.c" -lole32 -luuid
# A fresh system has no CLAP folders: the installation makes them, and the removal takes them away.
[ ! -e "$pf64/Common Files/CLAP" ] && [ ! -e "$pf32/Common Files/CLAP" ] || fail "the fresh prefix has a CLAP folder"

# The five pages in the client area, in the table's order: name, left, top, width (each 123 high;
# a format to a row, the program alone across the third).
PAGES=("VST3 32bit" 10 110 385 "VST3 64bit" 405 110 385 "CLAP 32bit" 10 243 385 "CLAP 64bit" 405 243 385
       "Standalone 64bit" 10 376 780)
# The program page's "Desktop shortcut" box, in its switch row left of the status (client area).
DESKTOP_BOX=(560 386 130 20)

# product_pages_problem PICTURE: what differs from the five prepared pages, or nothing: each with
# its panel, its label and its proposed folder, and nothing but the header blue between the rows.
product_pages_problem() {
    local shot=$1 i name x y w c
    c=$(mean_colour "$shot" 10 235 780 6)
    near "$c" "$HEADER_BLUE" 12 || { echo "the gap between the pages' rows is not the header blue (colour $c): the licence is still shown"; return; }
    for ((i = 0; i < ${#PAGES[@]}; i += 4)); do
        name=${PAGES[i]} x=${PAGES[i + 1]} y=${PAGES[i + 2]} w=${PAGES[i + 3]}
        c=$(mean_colour "$shot" $((x + w - 85)) $((y + 50)) 70 20)
        near "$c" "$PAGE_COLOUR" 12 || { echo "the $name page's panel has colour $c, not $PAGE_COLOUR"; return; }
        [ "$(ink_width "$shot" $((x + 22)) $((y + 8)) 200 26 light)" -ge 40 ] || { echo "the $name page has no label"; return; }
        [ "$(ink_width "$shot" $((x + 8)) $((y + 90)) 285 24 dark)" -ge 150 ] || { echo "the $name page proposes no folder yet"; return; }
    done
    [ "$(ink_width "$shot" "${DESKTOP_BOX[@]}" light)" -ge 80 ] || echo "the program's page shows no \"Desktop shortcut\" box"
}

# start_pages NAME: starts the installer, accepts the licence and waits for the five prepared pages.
start_pages() {
    local shot=$E2E_ROOT/pages.png problem
    start_wine_window 'C:\Marquill_TesselClap.exe'
    sleep 2
    client_origin "$window"
    click_in "$window" 597 550             # "I Agree"
    for _ in $(seq 120); do
        shoot "$shot"
        problem=$(product_pages_problem "$shot")
        [ -z "$problem" ] && return 0
        sleep 1
    done
    fail "$1: after \"I Agree\", $problem (picture: $(keep_picture "$shot" "whole-product-$1"))"
}

# scan HOST FOLDER: what the CLAP test host prints of every plug-in in or below FOLDER.
scan() {
    wine "C:\\$1" /scan "$2" 2>"$E2E_ROOT/host.err" | tr -d '\r' || true
}

# hosts_find_the_plugins WHEN: the hosts of both widths find the one plug-in in the maker's folder
# of their width, and read its descriptor.
hosts_find_the_plugins() {
    local seen want
    for width in 64 32; do
        if [ $width = 64 ]; then
            seen=$(scan ClapHost64.exe 'C:\Program Files\Common Files\CLAP')
            want='C:\Program Files\Common Files\CLAP\Orvessa\Tessel.clap: com.orvessa.tessel | Tessel | Orvessa | 2.0.11'
        else
            seen=$(scan ClapHost32.exe 'C:\Program Files (x86)\Common Files\CLAP')
            want='C:\Program Files (x86)\Common Files\CLAP\Orvessa\Tessel.clap: com.orvessa.tessel | Tessel | Orvessa | 2.0.11'
        fi
        [ "$seen" = "$want" ] || fail "$1: the $width-bit CLAP host found '$seen' ($(cat "$E2E_ROOT/host.err")), not '$want'"
        echo "$1, the $width-bit host: $seen"
    done
}

installed_as_built() {
    cmp -s "$product/CLAP 64bit/Tessel.clap" "$clap64/Tessel.clap" || fail "$1: the 64-bit CLAP is not the product's"
    cmp -s "$product/CLAP 32bit/Tessel.clap" "$clap32/Tessel.clap" || fail "$1: the 32-bit CLAP is not the product's"
    diff -rq "$product/VST3 64bit/Tessel.vst3" "$pf64/Common Files/VST3/Orvessa/Tessel.vst3" >/dev/null \
        || fail "$1: the 64-bit VST 3 bundle differs from the product's"
    diff -rq "$product/VST3 32bit/Tessel.vst3" "$pf32/Common Files/VST3/Orvessa/Tessel.vst3" >/dev/null \
        || fail "$1: the 32-bit VST 3 bundle differs from the product's"
    diff -rq "$product/Standalone 64bit" "$program" >/dev/null || fail "$1: $program differs from the product's program folder"
}

# shortcuts_lead_to_the_program WHEN: both shortcuts, read back by the shell, name the installed
# program, its folder and its icon; the installed-apps entry shows the program's icon. Sets
# start_link, desktop_link and menu.
shortcuts_lead_to_the_program() {
    local link read_back
    menu=$(find "$C" -ipath '*/start menu/programs/orvessa' -type d | head -n 1)
    [ -n "$menu" ] || fail "$1: no Orvessa folder in the Start menu's programs"
    start_link="$menu/Tessel Granular Mosaic.lnk"
    desktop_link=$(find "$C/users" -ipath '*/public/desktop/Tessel Granular Mosaic.lnk' | head -n 1)
    [ -f "$start_link" ] || fail "$1: no Start-menu shortcut in $menu: $(ls "$menu")"
    [ -n "$desktop_link" ] || fail "$1: no desktop shortcut below $C/users"
    local expected='C:\Program Files\Orvessa\Tessel\Tessel.exe|C:\Program Files\Orvessa\Tessel|C:\Program Files\Orvessa\Tessel\Tessel.exe,0'
    for link in "$start_link" "$desktop_link"; do
        read_back=$(wine 'C:\ShortcutTarget.exe' "$(windows_path "$link")" 2>/dev/null | tr -d '\r')
        echo "$1, $(basename "$(dirname "$link")")/$(basename "$link"): $read_back"
        [ "$read_back" = "$expected" ] || fail "$1: the shortcut $link leads to '$read_back', not '$expected'"
    done
    [ "$(value DisplayIcon)" = 'C:\Program Files\Orvessa\Tessel\Tessel.exe,0' ] \
        || fail "$1: the entry's DisplayIcon is '$(value DisplayIcon)'"
    target=${read_back%%|*}
}

# the_program_shows_its_window WHEN: the program the shortcuts name, started from its folder as
# the shortcut starts it, shows its window "Tessel Standalone"; it ends by itself seconds later.
the_program_shows_its_window() {
    local shown=no
    rm -f "$C/shown.txt"
    (cd "$program" && wine "$target" 'C:\shown.txt' 4 >"$E2E_ROOT/program.log" 2>&1 &)
    for _ in $(seq 120); do
        if xwininfo -root -tree 2>/dev/null | grep -q '"Tessel Standalone"' && [ -s "$C/shown.txt" ]; then
            shown=yes
            break
        fi
        sleep 0.5
    done
    [ $shown = yes ] || fail "$1: the program showed no window 'Tessel Standalone' (it wrote: '$(cat "$C/shown.txt" 2>/dev/null)')"
    [ "$(tr -d '\r\n' < "$C/shown.txt")" = "Tessel Standalone visible" ] || fail "$1: the program says '$(cat "$C/shown.txt")'"
    echo "$1, the program's window: $(xwininfo -root -tree | grep '"Tessel Standalone"' | head -n 1 | sed 's/^ *//')"
    for _ in $(seq 60); do
        xwininfo -root -tree 2>/dev/null | grep -q '"Tessel Standalone"' || return 0
        sleep 0.5
    done
    fail "$1: the program's window did not close by itself"
}

all_gone() {
    local found="" folder
    for folder in "$pf64/Common Files/CLAP" "$pf32/Common Files/CLAP" "$pf64/Common Files/VST3/Orvessa" \
                  "$pf32/Common Files/VST3/Orvessa" "$pf64/Orvessa" "$menu" "$desktop_link" "$C/ProgramData/Orvessa/Tessel"; do
        [ ! -e "$folder" ] || found+=" '${folder#$C/}' (holding '$(ls -A "$folder" 2>/dev/null)')"
    done
    [ -z "$found" ] || fail "$1: left behind:$found"
    [ -d "$(dirname "$menu")" ] || fail "$1: the Start menu's programs folder was removed"
    found=$(find "$C" \( -iname '*.clap' -o -iname 'Tessel*.lnk' -o -iname 'Tessel.exe' \) -not -path "$C/windows/*" 2>/dev/null || true)
    [ -z "$found" ] || fail "$1: files are left: $found"
    found=$(scan ClapHost64.exe 'C:\Program Files\Common Files')
    [ -z "$found" ] || fail "$1: the 64-bit host still finds a plug-in: $found"
    [ -z "$(value DisplayName)" ] || fail "$1: the entry is still listed"
}

# 1. Through the pages: the five pages, "Desktop shortcut" ticked with the mouse, "Install Now!",
# the confirmation.
s=$(date +%s)
start_pages install
shoot "$E2E_ROOT/before.png"
before=$(mean_colour "$E2E_ROOT/before.png" 555 386 24 20)
click_in "$window" 600 396             # "Desktop shortcut"
sleep 1
shoot "$E2E_ROOT/after.png"
after=$(mean_colour "$E2E_ROOT/after.png" 555 386 24 20)
! near "$before" "$after" 3 || fail "the \"Desktop shortcut\" box looks the same after the click ($before)"
click_until_box "$window" 597 550 "Please confirm the installation settings:"
click_button 1 "Please confirm the installation settings:"
click_button 1 "Installation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the installation through the pages ended with $EXIT_CODE"
installed_as_built "through the pages"
echo "install through the pages: $(($(date +%s) - s)) s"
hosts_find_the_plugins "through the pages"
shortcuts_lead_to_the_program "through the pages"
the_program_shows_its_window "through the pages"
grep -q 'Tessel.clap' "$C/ProgramData/Orvessa/Tessel/Uninstall.xml" || fail "the record names no CLAP item"

# 2. A second run proposes the installed folders and removes everything with "Uninstall".
s=$(date +%s)
start_pages uninstall
click_until_box "$window" 745 90 "Uninstalling: "   # only an enabled "Uninstall" opens the box
click_button 1 "Uninstalling: "
click_button 1 "Uninstallation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the uninstallation through the pages ended with $EXIT_CODE"
all_gone "after \"Uninstall\""
echo "uninstall through the pages: $(($(date +%s) - s)) s"

# 3. Unattended with /DESKTOPICON, then the quiet uninstallation as the installed-apps list starts it.
s=$(date +%s)
run_exe 'C:\Marquill_TesselClap.exe /VERYSILENT /SUPPRESSMSGBOXES /DESKTOPICON /LOG="C:\setup.txt"'
[ "$EXIT_CODE" = 0 ] || fail "the silent installation ended with $EXIT_CODE: $(tr -d '\r' < "$C/setup.txt" | tail -n 5)"
installed_as_built "unattended"
hosts_find_the_plugins "unattended"
shortcuts_lead_to_the_program "unattended"
the_program_shows_its_window "unattended"
# A repeat installation as a package manager's upgrade runs it (no /DESKTOPICON), with a file of the
# user's in the program's folder: the desktop shortcut and that file stay, and the uninstallation
# leaves only that file.
printf 'mine' > "$program/user-preset.xml"
run_exe 'C:\Marquill_TesselClap.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG="C:\setup2.txt"'
[ "$EXIT_CODE" = 0 ] || fail "the repeat installation ended with $EXIT_CODE: $(tr -d '\r' < "$C/setup2.txt" | tail -n 5)"
cmp -s "$product/Standalone 64bit/Tessel.exe" "$program/Tessel.exe" || fail "the repeat installation left another program"
[ -f "$desktop_link" ] || fail "the repeat installation without /DESKTOPICON took the desktop shortcut away"
[ "$(cat "$program/user-preset.xml" 2>/dev/null)" = mine ] || fail "the repeat installation removed the user's file"
quiet=$(value QuietUninstallString)
[ -n "$quiet" ] || fail "no QuietUninstallString"
run_exe "$quiet"
[ "$EXIT_CODE" = 0 ] || fail "the QuietUninstallString ended with $EXIT_CODE"
[ "$(ls -A "$program" 2>/dev/null)" = user-preset.xml ] ||
    fail "the uninstallation left in the program's folder: '$(ls -A "$program" 2>/dev/null)'"
rm -r "$C/Program Files/Orvessa"
all_gone "after the quiet uninstallation"
echo "unattended install and quiet uninstall: $(($(date +%s) - s)) s"

# 4. Once more unattended, removed by the uninstaller through its window, as the installed-apps list
# starts it with the UninstallString.
s=$(date +%s)
run_exe 'C:\Marquill_TesselClap.exe /VERYSILENT /SUPPRESSMSGBOXES /DESKTOPICON'
[ "$EXIT_CODE" = 0 ] || fail "the second silent installation ended with $EXIT_CODE"
installed_as_built "unattended once more"
[ -f "$start_link" ] && [ -f "$desktop_link" ] || fail "the second silent installation made no shortcuts"
uninstaller=$(value UninstallString)
[ -n "$uninstaller" ] || fail "no UninstallString"
uninstaller=${uninstaller#\"} uninstaller=${uninstaller%\"}
start_installer wine "$uninstaller"
click_button 1 "Uninstalling: "
click_button 1 "Uninstallation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the uninstaller through its window ended with $EXIT_CODE"
all_gone "after the uninstaller's window"
echo "unattended install and the uninstaller's window: $(($(date +%s) - s)) s"

# 5. Only the CLAP components, one of them in a folder of the user's choosing: no bundle, no
# program, no shortcut.
s=$(date +%s)
run_exe 'C:\Marquill_TesselClap.exe /VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=clap_64,clap_32 "/DIR_CLAP_64=C:\Audio\CLAP"'
[ "$EXIT_CODE" = 0 ] || fail "the silent installation of the CLAP components ended with $EXIT_CODE"
cmp -s "$product/CLAP 64bit/Tessel.clap" "$C/Audio/CLAP/Tessel.clap" || fail "/DIR_CLAP_64 did not place the 64-bit CLAP"
cmp -s "$product/CLAP 32bit/Tessel.clap" "$clap32/Tessel.clap" || fail "the 32-bit CLAP is not in its default folder"
[ ! -e "$pf64/Common Files/VST3/Orvessa" ] || fail "/COMPONENTS=clap_64,clap_32 installed a VST 3 bundle"
[ ! -e "$program" ] || fail "/COMPONENTS=clap_64,clap_32 installed the program"
[ -z "$(find "$C" -iname 'Tessel*.lnk' 2>/dev/null)" ] || fail "/COMPONENTS=clap_64,clap_32 made a shortcut"
[ "$(scan ClapHost64.exe 'C:\Audio')" = 'C:\Audio\CLAP\Tessel.clap: com.orvessa.tessel | Tessel | Orvessa | 2.0.11' ] \
    || fail "the 64-bit host does not read the plug-in in C:\\Audio\\CLAP"
run_exe "$(value QuietUninstallString)"
[ "$EXIT_CODE" = 0 ] || fail "the quiet uninstallation of the CLAP components ended with $EXIT_CODE"
[ ! -e "$C/Audio/CLAP/Tessel.clap" ] && [ ! -e "$clap32" ] || fail "the CLAP components were not removed"
echo "CLAP components alone: $(($(date +%s) - s)) s"

wineserver -k 2>/dev/null || true
echo "Wine.WholeProduct: passed in $(($(date +%s) - started)) s"
