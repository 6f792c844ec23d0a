#!/usr/bin/env bash
# The signed sample installer (made by tests/signing/signing.sh) under Wine: the signature, which
# the signer appends after the image, leaves the payload inside the image where the installer
# finds it, and a fresh 64-bit system gets every item byte for byte, and the uninstaller signed for
# this product. Argument: the signing test's work folder.
source "$(dirname "$0")/lib.sh"
work=$1
started=$(date +%s)
osslsigncode verify -CAfile "$work/authority/ca.crt" -TSA-CAfile "$work/authority/ca.crt" \
    -in "$work/Marquill-signed.exe" >/dev/null 2>&1 || fail "the installer under test is not signed by the test's CA"
payload=$E2E_ROOT/payload
mkdir -p "$payload"
python3 "$(dirname "$0")/../tools/extract_payload.py" "$work/Marquill-payload.zip" "$payload"

new_prefix win64
C=$WINEPREFIX/drive_c
pf64="$C/Program Files" pf32="$C/Program Files (x86)"
mkdir -p "$pf64/Common Files/Avid/Audio/Plug-Ins"
cp "$work/Marquill-signed.exe" "$C/Marquill.exe"
start_wine_window 'C:\Marquill.exe'
sleep 2
client_origin "$window"
click_in "$window" 597 550             # "I Agree"
await_pages "$window" win64 signed
click_until_box "$window" 597 550 "Please confirm the installation settings:"   # "Install Now!"
click_button 1 "Please confirm the installation settings:"
click_button 1 "Installation has finished!"
wait_exit 120
[ "$EXIT_CODE" = 0 ] || fail "the signed installer's installation ended with $EXIT_CODE"

same() { cmp -s "$payload/$1" "$2" || fail "$2 is not the payload's $1"; }
same "VST 64bit/Corvane.dll" "$pf64/VSTPlugins/Orvessa/Corvane.dll"
same "VST 32bit/Corvane.dll" "$pf32/VSTPlugins/Orvessa/Corvane.dll"
same "VST3 64bit/Corvane.vst3" "$pf64/Common Files/VST3/Orvessa/Corvane.vst3"
same "VST3 32bit/Corvane.vst3" "$pf32/Common Files/VST3/Orvessa/Corvane.vst3"
diff -r "$payload/AAX/Corvane.aaxplugin" "$pf64/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin" >/dev/null \
    || fail "the AAX bundle differs from the payload"
# The uninstaller the installation leaves is the copy the build signed for this product.
uninstaller="$C/ProgramData/Orvessa/Corvane/Uninstall.exe"
cmp -s "$work/Uninstall-signed.exe" "$uninstaller" || fail "the installed uninstaller is not the signed copy the build embedded"
verification=$(osslsigncode verify -CAfile "$work/authority/ca.crt" -TSA-CAfile "$work/authority/ca.crt" \
                -in "$uninstaller" 2>&1) || fail "the installed uninstaller's signature does not verify"
grep -qF "Text description: Corvane" <<< "$verification" || fail "the installed uninstaller's signature does not name the product"
wineserver -k 2>/dev/null || true
echo "wine signed installer: passed in $(($(date +%s) - started)) s"
