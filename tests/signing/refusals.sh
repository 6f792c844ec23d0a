#!/usr/bin/env bash
# Signing options that cannot sign stop the configure with a message that names the mistake. Each
# case is a plug-in project that adds this repository (its sample installer takes the cache
# variables, and is configured first) and calls marquill_add_product_installer with keywords. This
# is a Linux build, which refuses options that could sign as a build that cannot sign at all. A
# token's PIN written into a pkcs11: URI is refused before that, and taken out of the cache.
# Arguments: this repository, and the stand-ins for the sample Tessel's payload (tools/tessel_stand_ins.py).
set -euo pipefail
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$repo" "$work/marquill"
touch "$work/signer.p12" "$work/signer.crt" "$work/signer.key" "$work/tsa.crt"
meta=marquill/examples/Tessel/installer/metaData
bundle32="$2/VST3 32bit/Tessel.vst3"

write_project() {
    printf 'cmake_minimum_required (VERSION 3.22)\nproject (Plugin LANGUAGES C CXX ASM)\nadd_subdirectory (marquill EXCLUDE_FROM_ALL)\nmarquill_add_product_installer (Plugin_Installer METADATA %s VST3_32 "%s" %s)\n' \
        "$meta" "$bundle32" "$1" > "$work/CMakeLists.txt"
}

# Without signing options the project configures; the cases below configure it again (the
# compilers are found once), each with none but its own options.
write_project ''
cmake -S "$work" -B "$work/build" >/dev/null 2>&1 || { echo "FAIL: the project does not configure without signing" >&2; exit 1; }

# refused EXPECTED CALL_KEYWORDS [-D...]: the configure fails, saying EXPECTED.
refused() {
    local expected=$1 keywords=$2 output
    shift 2
    write_project "$keywords"
    if output=$(cmake -U 'MARQUILL_SIGN_*' -S "$work" -B "$work/build" "$@" 2>&1); then
        echo "FAIL: configured with '$keywords' $*" >&2
        exit 1
    fi
    said=$(tr -s ' \n' ' ' <<< "$output")
    [[ $said == *"$expected"* ]] || { echo "FAIL: with '$keywords' $* the configure said: $said" >&2; exit 1; }
}

p12=-DMARQUILL_SIGN_PKCS12=$work/signer.p12
refused 'more than one key to sign with is given' '' "$p12" -DMARQUILL_SIGN_CERTIFICATE="$work/signer.crt" \
    -DMARQUILL_SIGN_KEY="$work/signer.key"
refused 'more than one key to sign with is given' "SIGN_PKCS12 $work/signer.p12 SIGN_PKCS11_MODULE $work/signer.key SIGN_PKCS11_KEY 01"
refused 'SIGN_KEY is given without its certificate' '' -DMARQUILL_SIGN_KEY="$work/signer.key"
refused 'needs both SIGN_PKCS11_MODULE and SIGN_PKCS11_KEY' "SIGN_PKCS11_MODULE $work/signer.key"
refused 'a PKCS#11 key needs its certificate' "SIGN_PKCS11_MODULE $work/signer.key SIGN_PKCS11_KEY 01"
refused 'SIGN_URL is given, but no key to sign with' '' -DMARQUILL_SIGN_URL=https://orvessa.example/
refused 'the plug-ins are to be signed (SIGN_PLUGINS or MARQUILL_SIGN_PLUGINS), but no key is given' 'SIGN_PLUGINS'
refused 'SIGN_PASSWORD_ENV takes the name of an environment variable' '' "$p12" "-DMARQUILL_SIGN_PASSWORD_ENV=hunter 2!"
refused 'an offline timestamp authority needs both SIGN_TSA_CERTIFICATE and SIGN_TSA_KEY' '' "$p12" \
    -DMARQUILL_SIGN_TSA_CERTIFICATE="$work/tsa.crt"
refused 'give a timestamp server (SIGN_TIMESTAMP_URL) or an offline authority' '' "$p12" \
    -DMARQUILL_SIGN_TSA_CERTIFICATE="$work/tsa.crt" -DMARQUILL_SIGN_TSA_KEY="$work/signer.key" \
    -DMARQUILL_SIGN_TIMESTAMP_URL=http://timestamp.example/
refused "the file '$work/gone.p12' of SIGN_PKCS12 does not exist" "SIGN_PKCS12 $work/gone.p12"
refused 'signing makes Authenticode signatures of Windows programs' '' "$p12"

# A token's PIN in a pkcs11: URI: refused, and one given to the cache is taken out of it (a value
# given with -D is kept in the cache even by a configure that fails).
pin="PIN-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
no_pin() { # no_pin WHAT: after a refusal
    if [[ $said == *"$pin"* ]] || grep -qF -- "$pin" "$work/build/CMakeCache.txt"; then
        echo "FAIL: $1: the PIN is in the configure's output or the cache" >&2
        exit 1
    fi
}
# What is kept of a URI, wherever the PIN stands in it (the build's own function, run as a script).
while IFS='|' read -r given kept; do
    printf 'include ("%s/cmake/internal/Signing.cmake")\nmarquill_without_pin (kept [==[%s]==])\nmessage ("${kept}")\n' \
        "$repo" "$given" > "$work/without-pin.cmake"
    got=$(cmake -P "$work/without-pin.cmake" 2>&1)
    [ "$got" = "$kept" ] || { echo "FAIL: $given: kept '$got', not '$kept'" >&2; exit 1; }
done <<EOF
pkcs11:token=t;object=k;type=private;pin-value=$pin|pkcs11:token=t;object=k;type=private
pkcs11:token=t;pin-value=$pin;object=k|pkcs11:token=t;object=k
pkcs11:pin-value=$pin;token=t|pkcs11:token=t
pkcs11:pin-value=$pin|pkcs11:
pkcs11:token=t?pin-value=$pin|pkcs11:token=t
pkcs11:token=t?pin-value=$pin&module-name=softhsm2|pkcs11:token=t?module-name=softhsm2
pkcs11:token=t?module-name=softhsm2&PIN-Value=$pin|pkcs11:token=t?module-name=softhsm2
pkcs11:token=t;object=k?module-name=a&pin-value=$pin&module-path=b|pkcs11:token=t;object=k?module-name=a&module-path=b
EOF
# The configure, for the key's URI and the certificate's.
module=-DMARQUILL_SIGN_PKCS11_MODULE=$work/signer.key
for option in PKCS11_KEY PKCS11_CERTIFICATE; do
    refused "MARQUILL_SIGN_$option held a pkcs11: URI with the token's PIN (pin-value=); the PIN is now taken out of the cache" \
            '' "$module" -DMARQUILL_SIGN_PKCS11_KEY=01 -DMARQUILL_SIGN_PKCS11_CERTIFICATE=02 \
            "-DMARQUILL_SIGN_$option=pkcs11:token=t;object=o;pin-value=$pin"
    no_pin "MARQUILL_SIGN_$option"
    cached=$(sed -n "s|^MARQUILL_SIGN_$option:STRING=||p" "$work/build/CMakeCache.txt")
    [ "$cached" = "pkcs11:token=t;object=o" ] || { echo "FAIL: MARQUILL_SIGN_$option: the cache keeps '$cached'" >&2; exit 1; }
done
refused 'SIGN_PKCS11_KEY holds a pkcs11: URI with the token'"'"'s PIN (pin-value=)' \
        "SIGN_PKCS11_MODULE $work/signer.key SIGN_PKCS11_KEY \"pkcs11:token=t;pin-value=$pin\" SIGN_PKCS11_CERTIFICATE 02"
no_pin "the function's keyword"
echo "signing refusals: passed"
