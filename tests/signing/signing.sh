#!/usr/bin/env bash
# Installers signed by the Windows build, with a throwaway authority made here by openssl (a CA, a
# code-signing certificate in a password-protected PKCS#12 file, a timestamp authority; nothing
# from the network). A maker's project (project/) adds this repository and builds the sample
# installer, signed through the cache variables, and a product's installer, signed through the
# function's keywords with its VST 2 and VST 3 binaries signed before packing. Then:
#   - both verify with that CA, timestamped, SHA-256, with the product's full name and web address,
#     and so does the uninstaller each embeds (a copy signed for its product, taken out of it);
#   - a copy changed by one byte (code, embedded payload) or with a byte appended fails;
#   - the plug-in binaries in the payload are signed, the AAX bundle and the maker's files are not
#     changed;
#   - the password is on no command line (osslsigncode's are written down), in no output of the
#     configure or the build, and in no file of the build folder (CMakeCache.txt among them);
#   - a wrong password, an unset password variable, a key gone missing and a signature that does
#     not verify fail the build with a clear message and leave no unsigned installer behind; a
#     missing key fails the configure;
#   - the same key and certificate on a PKCS#11 token (SoftHSM) sign the sample installer and its
#     uninstaller, with the PIN from the password variable; a wrong PIN fails the build.
# Arguments: this repository, the Windows build folder (whose toolchain and MinGW libraries the
# build uses), a work folder (its build folder is kept for the next run; the signed sample
# installer, its payload, its uninstaller and the CA are left there for the check under Wine).
set -euo pipefail
repo=$1
windows_build=$2
work=$3
started=$(date +%s)
mkdir -p "$work"
authority=$work/authority
product=$work/product
build=$work/build
log=$work/build-output.txt
osslsigncode=$(command -v osslsigncode)
# The offline timestamp authority needs osslsigncode 2.6 or later (Debian 12 has 2.5, its backports 2.9).
grep -q -- '-TSA-certs' <<< "$("$osslsigncode" sign --help 2>&1 || true)" \
    || { echo "FAIL: this osslsigncode cannot timestamp offline (-TSA-certs): install bookworm-backports' one" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
cache_value() { sed -n "s|^$1:[A-Z]*=||p" "$windows_build/CMakeCache.txt"; }

# 1. The authority, the signer and the timestamp authority. The password goes to openssl through
# the environment too, and holds characters a shell or CMake would trip over.
rm -rf "$authority"
mkdir -p "$authority"
export MARQUILL_TEST_SIGN_PASSWORD="Pa55 'w\"rd' \$HOME;\\ $(openssl rand -hex 8)"
cat > "$authority/openssl.cnf" <<'EOF'
[req]
distinguished_name = name
prompt = no
[name]
CN = Throwaway Test CA
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
(
    cd "$authority"
    for ca in ca other-ca; do
        openssl req -x509 -newkey rsa:2048 -nodes -keyout $ca.key -out $ca.crt -days 2 -config openssl.cnf \
            -extensions ca -subj "/CN=Throwaway $ca" 2>/dev/null
    done
    for who in signer tsa; do
        openssl req -newkey rsa:2048 -nodes -keyout $who.key -out $who.csr -subj "/CN=Orvessa test $who" 2>/dev/null
        openssl x509 -req -in $who.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out $who.crt -days 2 \
            -extfile openssl.cnf -extensions $who 2>/dev/null
    done
    openssl pkcs12 -export -inkey signer.key -in signer.crt -certfile ca.crt -out signer.p12 \
        -passout env:MARQUILL_TEST_SIGN_PASSWORD
    rm signer.key
)
ca=$authority/ca.crt

# 2. A product whose plug-ins are real Windows DLLs, laid out as a maker's builds leave them.
rm -rf "$product"
mkdir -p "$product/metaData" "$product/single" "$product/bundle/Fixture.vst3/Contents/x86_64-win" \
         "$product/Fixture.aaxplugin/Contents/x64" "$product/Fixture.aaxplugin/Contents/Win32"
printf 'Fixture' > "$product/metaData/productName.txt"
printf 'Signed' > "$product/metaData/productNameAdd.txt"
printf '1.0.0' > "$product/metaData/version.txt"
printf 'A licence.\n' > "$product/metaData/license.txt"
printf 'Fixture Signed Edition' > "$product/metaData/FullName.txt"
cp "$repo/examples/Tessel/installer/metaData/logo.svg" "$product/metaData/"
dll() { i686-w64-mingw32-gcc -shared -s -DFIXTURE_VERSION=$1 -o "$2" "$repo/tests/signing/plugin.c"; }
dll 1 "$product/Fixture32.dll"
dll 2 "$product/Fixture64.dll"
dll 3 "$product/single/Fixture.vst3"
dll 4 "$product/bundle/Fixture.vst3/Contents/x86_64-win/Fixture.vst3"
printf '[.ShellClassInfo]\n' > "$product/bundle/Fixture.vst3/desktop.ini"
dll 5 "$product/Fixture.aaxplugin/Contents/x64/Fixture.aaxplugin"
dll 6 "$product/Fixture.aaxplugin/Contents/Win32/Fixture.aaxplugin"
dll 7 "$product/Fixture32.clap"
dll 8 "$product/Fixture64.clap"
(cd "$product" && find . -type f -print0 | sort -z | xargs -0 sha256sum) > "$work/product.sha256"

# 3. An osslsigncode that writes down every command line it is given.
arguments=$work/osslsigncode-arguments.txt
: > "$arguments"
cat > "$work/osslsigncode" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >> "$arguments"
exec "$osslsigncode" "\$@"
EOF
chmod +x "$work/osslsigncode"

# 4. The signed build.
configure() {
    cmake -S "$repo/tests/signing/project" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$(cache_value CMAKE_TOOLCHAIN_FILE)" \
          -DMARQUILL_MINGW_DEPS="$(cache_value MARQUILL_MINGW_DEPS)" \
          -DMARQUILL_REPOSITORY="$repo" -DSIGNING_PRODUCT="$product" -DMARQUILL_BUILD_SAMPLES=ON \
          -DMARQUILL_OSSLSIGNCODE="$work/osslsigncode" \
          -DMARQUILL_SIGN_PKCS12="$authority/signer.p12" -DMARQUILL_SIGN_PKCS11_MODULE= \
          -DMARQUILL_SIGN_PKCS11_KEY= -DMARQUILL_SIGN_PKCS11_CERTIFICATE= \
          -DMARQUILL_SIGN_PASSWORD_ENV=MARQUILL_TEST_SIGN_PASSWORD \
          -DMARQUILL_SIGN_TSA_CERTIFICATE="$authority/tsa.crt" -DMARQUILL_SIGN_TSA_KEY="$authority/tsa.key" \
          -DMARQUILL_SIGN_CA_FILE="$ca" -DMARQUILL_SIGN_URL="https://corvane.example/" "$@"
}
installer=$build/marquill/Marquill.exe
fixture_installer=$build/Fixture_Installer.exe
# Signed again with this run's authority: the programs are linked again, and the uninstallers' signed
# copies, which follow only the uninstaller and the payload, are made again.
rm -f "$installer" "$fixture_installer" "$build/marquill/Marquill_payload_payload/Uninstall.exe" \
      "$build/Fixture_Installer_payload_payload/Uninstall.exe"
s=$(date +%s)
configure > "$log" 2>&1 || { cat "$log" >&2; fail "the signed build does not configure"; }
# The installer's target alone, as README tells a maker to build it: its winget manifests come with it.
rm -f "$build"/Orvessa.FixtureSigned*.yaml
cmake --build "$build" --target Fixture_Installer -v >> "$log" 2>&1 \
    || { tail -n 40 "$log" >&2; fail "the signed build failed"; }
# The winget manifests are written after the signature: their hash is that of the file shipped.
manifest_matches() {
    local manifest_sha
    manifest_sha=$(sed -n 's/^ *InstallerSha256: "\(.*\)"$/\1/p' "$build/Orvessa.FixtureSigned.installer.yaml" 2>/dev/null || true)
    [ "$manifest_sha" = "$(sha256sum "$fixture_installer" | cut -d' ' -f1 | tr a-f A-F)" ] \
        || fail "$1: the winget manifest's InstallerSha256 (${manifest_sha:-none}) is not the signed installer's"
}
manifest_matches "the installer's target built alone"
# A changed licence makes a new installer, signed again: the manifests follow it, and follow it back
# (the maker's files are left as they were for the checks below).
for licence in 'A licence, changed.\n' 'A licence.\n'; do
    before=$(sha256sum "$fixture_installer" | cut -d' ' -f1)
    printf "$licence" > "$product/metaData/license.txt"
    cmake --build "$build" --target Fixture_Installer >> "$log" 2>&1 \
        || { tail -n 40 "$log" >&2; fail "the signed build with a changed licence failed"; }
    [ "$(sha256sum "$fixture_installer" | cut -d' ' -f1)" != "$before" ] \
        || fail "the installer did not change with its licence"
    manifest_matches "the licence changed"
done
cmake --build "$build" --target Marquill -v >> "$log" 2>&1 \
    || { tail -n 40 "$log" >&2; fail "the signed build failed"; }
echo "signed build: $(($(date +%s) - s)) s"
# Built again with nothing changed: nothing is signed or linked again (the uninstaller's copy
# follows the uninstaller and the payload, which the packer rewrites only when its bytes change).
again=$(cmake --build "$build" --target Marquill 2>&1) || { echo "$again" >&2; fail "the second build failed"; }
if grep -qE 'Signing|Linking' <<< "$again"; then
    echo "$again" >&2
    fail "a second build of the unchanged sample installer signs or links again"
fi

# verified FILE NAME URL: the file's signature verifies with the CA, timestamped, SHA-256, naming
# the product and the web address.
verified() {
    local out
    out=$("$osslsigncode" verify -CAfile "$ca" -TSA-CAfile "$ca" -in "$1" 2>&1) \
        || { echo "$out" >&2; fail "$1 does not verify"; }
    for line in "Text description: $2" "URL description: $3" "Message digest algorithm  : SHA256" \
                "Timestamp Server Signature verification: ok" "Signature verification: ok" \
                "Subject: /CN=Orvessa test signer"; do
        grep -qF -- "$line" <<< "$out" || { echo "$out" >&2; fail "$1: the verification does not say '$line'"; }
    done
}
verified "$installer" "Corvane" "https://corvane.example/"
verified "$fixture_installer" "Fixture Signed Edition" "https://fixture.example/plug-ins"

# The uninstaller each installer embeds (compressed, beside the copy as Uninstall.zst): the bytes
# taken out of the installer decode to the copy the build signed for that installer's product (the
# whole of it, not the unsigned program), and they verify with that product's name.
# embedded_uninstaller INSTALLER SIGNED_COPY OUT: writes the installer's embedded copy, decoded, to OUT.
embedded_uninstaller() {
    python3 - "$repo/tools" "$@" <<'EOF'
import os, sys
sys.path.insert(0, sys.argv.pop(1))
from marquill_payload import zstd
exe = open(sys.argv[1], "rb").read()
compressed = open(os.path.join(os.path.dirname(sys.argv[2]), "Uninstall.zst"), "rb").read()
at = exe.find(compressed)
if at < 0:
    sys.exit("%s does not embed %s compressed" % (sys.argv[1], sys.argv[2]))
if exe.find(compressed, at + 1) >= 0:
    sys.exit("%s embeds %s twice" % (sys.argv[1], sys.argv[2]))
decoder = zstd.Decompressor()
program = decoder.decompress(exe[at:at + len(compressed)])
if not decoder.eof or program != open(sys.argv[2], "rb").read():
    sys.exit("what %s embeds does not decode to %s" % (sys.argv[1], sys.argv[2]))
open(sys.argv[3], "wb").write(program)
EOF
}
for case in "$installer|$build/marquill/Marquill_payload_payload/Uninstall.exe|Corvane|https://corvane.example/" \
            "$fixture_installer|$build/Fixture_Installer_payload_payload/Uninstall.exe|Fixture Signed Edition|https://fixture.example/plug-ins"; do
    IFS='|' read -r from copy name url <<< "$case"
    embedded_uninstaller "$from" "$copy" "$work/embedded-uninstaller.exe" || fail "no signed uninstaller in $from"
    # The product's own uninstaller, as it was linked, stays unsigned beside the copy.
    unsigned_uninstaller=$(dirname "$copy")/uninstaller/Uninstall.exe
    [ -f "$unsigned_uninstaller" ] || fail "no uninstaller linked for the product at $unsigned_uninstaller"
    if "$osslsigncode" verify -CAfile "$ca" -TSA-CAfile "$ca" -in "$unsigned_uninstaller" >/dev/null 2>&1; then
        fail "the uninstaller that the signed copy is made from is signed itself"
    fi
    cmp -s "$copy" "$unsigned_uninstaller" && fail "$copy is the unsigned uninstaller"
    verified "$work/embedded-uninstaller.exe" "$name" "$url"
done
rm -f "$work/embedded-uninstaller.exe"
echo "the embedded uninstallers are signed, each with its product's name"

# 5. One byte changed (in the code, in the embedded payload) or appended: verification fails.
sample_payload=$build/marquill/Marquill_payload_payload/payload.zip
offsets=$(python3 - "$installer" "$sample_payload" <<'EOF'
import struct, sys
exe = open(sys.argv[1], "rb").read()
zip_bytes = open(sys.argv[2], "rb").read()
pe = struct.unpack_from("<I", exe, 0x3C)[0]
sections, optional = struct.unpack_from("<H", exe, pe + 6)[0], struct.unpack_from("<H", exe, pe + 20)[0]
text = None
for i in range(sections):
    at = pe + 24 + optional + 40 * i
    if exe[at:at + 8].rstrip(b"\0") == b".text":
        text = struct.unpack_from("<I", exe, at + 20)[0]
payload = exe.find(zip_bytes[:4096])
assert text is not None and payload > 0, "no .text section or no payload in the executable"
print(text + 100, payload + len(zip_bytes) // 2)
EOF
)
read -r code_offset payload_offset <<< "$offsets"
for change in "code $code_offset" "payload $payload_offset" "appended"; do
    cp "$installer" "$work/changed.exe"
    set -- $change
    if [ "$1" = appended ]; then
        printf '\0' >> "$work/changed.exe"
    else
        python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2])); f.write(bytes([b[0] ^ 1]))' \
            "$work/changed.exe" "$2"
    fi
    cmp -s "$installer" "$work/changed.exe" && fail "the $1 copy is not changed"
    if "$osslsigncode" verify -CAfile "$ca" -TSA-CAfile "$ca" -in "$work/changed.exe" >/dev/null 2>&1; then
        fail "a copy with a byte of its $1 changed verifies"
    fi
done
rm -f "$work/changed.exe"
echo "changed copies fail verification"

# 6. The product's plug-ins: signed in the payload, the AAX bundle and the maker's files unchanged.
packed=$work/packed
rm -rf "$packed"
mkdir -p "$packed"
python3 "$(dirname "$0")/../tools/extract_payload.py" "$build/Fixture_Installer_payload_payload/payload.zip" "$packed"
for binary in "VST 32bit/Fixture.dll" "VST 64bit/Fixture.dll" "VST3 32bit/Fixture.vst3" \
              "VST3 64bit/Fixture.vst3/Contents/x86_64-win/Fixture.vst3" "CLAP 32bit/Fixture.clap" \
              "CLAP 64bit/Fixture.clap"; do
    verified "$packed/$binary" "Fixture Signed Edition" "https://fixture.example/plug-ins"
done
cmp -s "$product/bundle/Fixture.vst3/desktop.ini" "$packed/VST3 64bit/Fixture.vst3/desktop.ini" \
    || fail "the VST 3 bundle's desktop.ini was changed"
diff -r "$product/Fixture.aaxplugin" "$packed/AAX/Fixture.aaxplugin" >/dev/null || fail "the AAX bundle was changed"
(cd "$product" && sha256sum --quiet -c "$work/product.sha256") || fail "the maker's plug-in files were changed"
echo "plug-ins signed before packing; AAX and the maker's files unchanged"

# 7. The password: on no command line, in no output, in no file of the build folder.
# signed_calls: how many signatures osslsigncode was asked for (2 installers, their 2 uninstallers
# and 6 plug-ins).
signed_calls=$(grep -c '^sign ' "$arguments" || true)
[ "$signed_calls" -ge 10 ] || fail "osslsigncode was asked for $signed_calls signatures, not 10 or more"
no_password() { # no_password WHAT FILE...
    local what=$1; shift
    if grep -rqaF -- "$MARQUILL_TEST_SIGN_PASSWORD" "$@"; then
        fail "the password is in $what: $(grep -rlaF -- "$MARQUILL_TEST_SIGN_PASSWORD" "$@" | head -3)"
    fi
}
grep -q 'MARQUILL_SIGN_PASSWORD_ENV:STRING=MARQUILL_TEST_SIGN_PASSWORD' "$build/CMakeCache.txt" \
    || fail "the cache does not hold the password variable's name"
no_password "CMakeCache.txt" "$build/CMakeCache.txt"
no_password "osslsigncode's command lines" "$arguments"
no_password "the configure's or the build's output" "$log"
no_password "the build folder" "$build"

# The signed sample installer, its payload, the uninstaller it embeds and the CA, for the check
# under Wine.
cp "$installer" "$work/Marquill-signed.exe"
cp "$sample_payload" "$work/Marquill-payload.zip"
cp "$build/marquill/Marquill_payload_payload/Uninstall.exe" "$work/Uninstall-signed.exe"

# 8. What fails the build, each with a clear message and no unsigned installer left behind.
# refused NAME EXPECTED COMMAND...: building Marquill with COMMAND before it fails saying EXPECTED.
refused() {
    local name=$1 expected=$2 out
    shift 2
    rm -f "$installer"
    if out=$("$@" cmake --build "$build" --target Marquill 2>&1); then
        fail "$name: the build succeeded"
    fi
    grep -qF -- "$expected" <<< "$out" || { echo "$out" | tail -n 20 >&2; fail "$name: the build did not say '$expected'"; }
    [ ! -e "$installer" ] || fail "$name: an unsigned installer is left behind"
    grep -qaF -- "$MARQUILL_TEST_SIGN_PASSWORD" <<< "$out" && fail "$name: the build's output shows the password"
    echo "$name: refused"
}
refused "a wrong password" "Is the password in the environment variable MARQUILL_TEST_SIGN_PASSWORD the right one?" \
    env MARQUILL_TEST_SIGN_PASSWORD="not the password"
refused "no password variable" "MARQUILL_TEST_SIGN_PASSWORD, which is to hold the signing password (MARQUILL_SIGN_PASSWORD_ENV), is not set" \
    env -u MARQUILL_TEST_SIGN_PASSWORD
mv "$authority/signer.p12" "$authority/moved.p12"
refused "the key gone" "the PKCS#12 file (MARQUILL_SIGN_PKCS12) '$authority/signer.p12' does not exist" env
mv "$authority/moved.p12" "$authority/signer.p12"
# The uninstaller's copy is signed first, before the installer that embeds it is linked.
configure -DMARQUILL_SIGN_CA_FILE="$authority/other-ca.crt" >> "$log" 2>&1
signed_copy=$build/marquill/Marquill_payload_payload/Uninstall.exe
refused "a signature that does not verify" "the signature of '$signed_copy' does not verify" env
[ ! -e "$signed_copy" ] || fail "a signature that does not verify: the unsigned uninstaller copy is left behind"

if out=$(configure -DMARQUILL_SIGN_PKCS12="$authority/missing.p12" 2>&1); then
    fail "the configure succeeded without the key"
fi
grep -qF "the file '$authority/missing.p12' of SIGN_PKCS12 does not exist" <<< "$(tr -s ' \n' ' ' <<< "$out")" \
    || { echo "$out" >&2; fail "a missing key: the configure did not say so"; }
echo "a missing key: the configure refused"
configure >> "$log" 2>&1
no_password "osslsigncode's command lines" "$arguments"
no_password "the build folder after the failures" "$build"

# 9. The signer's key and certificate on a PKCS#11 token (SoftHSM's, in a configuration of this
# test's own), its PIN the password: the sample installer and its uninstaller signed through the
# module, the PIN nowhere but in the environment, a wrong PIN refused.
softhsm=/usr/lib/softhsm/libsofthsm2.so
[ -f "$softhsm" ] || fail "no SoftHSM module at $softhsm (scripts/install-deps.sh windows installs softhsm2)"
export SOFTHSM2_CONF=$work/softhsm2.conf
rm -rf "$work/tokens"
mkdir -p "$work/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" > "$SOFTHSM2_CONF"
softhsm2-util --init-token --free --label "Marquill test" --so-pin "$(openssl rand -hex 8)" \
    --pin "$MARQUILL_TEST_SIGN_PASSWORD" >/dev/null
openssl pkcs12 -in "$authority/signer.p12" -nocerts -nodes -passin env:MARQUILL_TEST_SIGN_PASSWORD \
    -out "$authority/token.key" 2>/dev/null
softhsm2-util --import "$authority/token.key" --token "Marquill test" --label signer --id 01 \
    --pin "$MARQUILL_TEST_SIGN_PASSWORD" >/dev/null
rm "$authority/token.key"
openssl x509 -in "$authority/signer.crt" -outform DER -out "$authority/signer.der"
pkcs11-tool --module "$softhsm" --token-label "Marquill test" --login --pin "$MARQUILL_TEST_SIGN_PASSWORD" \
    --write-object "$authority/signer.der" --type cert --id 01 --label signer >/dev/null 2>&1 \
    || fail "the certificate could not be put on the token"
token=(-DMARQUILL_SIGN_PKCS12= -DMARQUILL_SIGN_PKCS11_MODULE="$softhsm"
       "-DMARQUILL_SIGN_PKCS11_KEY=pkcs11:token=Marquill%20test;object=signer;type=private"
       "-DMARQUILL_SIGN_PKCS11_CERTIFICATE=pkcs11:token=Marquill%20test;object=signer;type=cert")
: > "$arguments"
configure "${token[@]}" >> "$log" 2>&1 || { tail -n 20 "$log" >&2; fail "the token's build does not configure"; }
rm -f "$installer"
s=$(date +%s)
cmake --build "$build" --target Marquill -v >> "$log" 2>&1 || { tail -n 40 "$log" >&2; fail "the token's build failed"; }
echo "signed through PKCS#11: $(($(date +%s) - s)) s"
verified "$installer" "Corvane" "https://corvane.example/"
verified "$build/marquill/Marquill_payload_payload/Uninstall.exe" "Corvane" "https://corvane.example/"
[ "$(grep -c '^sign .*-pkcs11module' "$arguments" || true)" = 2 ] \
    || fail "the installer and its uninstaller were not both signed through the module: $(cat "$arguments")"
refused "a wrong PIN" "Is the password in the environment variable MARQUILL_TEST_SIGN_PASSWORD the right one?" \
    env MARQUILL_TEST_SIGN_PASSWORD="not the PIN"
no_password "osslsigncode's command lines" "$arguments"
no_password "the configure's or the build's output" "$log"
no_password "the build folder" "$build"
configure >> "$log" 2>&1
echo "signing: passed in $(($(date +%s) - started)) s"
