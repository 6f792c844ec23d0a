#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
# Builds run beside other work on small machines: two jobs unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

# The Windows installer first, so that every change keeps it compiling; its checks run below.
# Our samples and test installers are asked for, whatever an earlier configure of these folders chose.
bash scripts/build-windows.sh -DMARQUILL_BUILD_TESTS=ON
wine=OFF
if bash scripts/setup-wine.sh; then
    wine=ON
elif [ -n "${MARQUILL_REQUIRE_WINE:-}" ]; then
    echo "FAIL: Wine could not be set up, and the checks under Wine are required here." >&2
    exit 1
else
    echo "The checks under Wine are skipped on this machine."
fi
bash scripts/build.sh -DMARQUILL_BUILD_TESTS=ON -DMARQUILL_WINDOWS_BUILD="$PWD/build-windows" -DMARQUILL_WINE=$wine

cd build
display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run -a -s "-screen 0 1280x1024x24")
# CTest leaves the list of an earlier run's failures when a run passes: it must not stand for this one's.
rm -f Testing/Temporary/LastTestsFailed.log
"${display[@]}" ctest --output-on-failure -j2 && exit 0

# The 32-bit Windows programs run under Wine in qemu's user-mode emulation of i386, which now and
# then stops or stalls a run that otherwise passes. A Wine check that failed is run once more, and
# the log says so; any other failure, or a second one, fails the run.
failed=$(cat Testing/Temporary/LastTestsFailed.log 2>/dev/null | cut -d: -f2- || true)
[ -n "$failed" ] || exit 1
if grep -qv '^Wine\.' <<<"$failed"; then
    exit 1
fi
failed=$(tr '\n' ' ' <<<"$failed")
echo "note: ${failed}failed under Wine at the first run; running them once more" >&2
# What the Wine checks install passed and is still there: the signed build, the README example's
# installer and the test hosts are not made again (-FS takes a regular expression of fixture names).
"${display[@]}" ctest --output-on-failure --rerun-failed -FS "^(SignedInstaller|TesselBuild|Vst3Hosts)$"
echo "note: ${failed}passed only at the second run" >&2
