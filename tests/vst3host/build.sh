#!/usr/bin/env bash
# Builds the VST 3 test host for 64-bit and 32-bit Windows with Debian's MinGW-w64:
#   tests/vst3host/build.sh <repository> <out-dir> [64|32 ...]
# into <out-dir>/64 and <out-dir>/32 (both, or the widths named), and prints one line per width:
#   vst3host 64-bit: <path of the .exe>
# CMake's own output goes to stderr. CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs as usual.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <repository> <out-dir> [64|32 ...]" >&2
    exit 2
fi

repository=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
shift 2
widths=("$@")
[ ${#widths[@]} -gt 0 ] || widths=(64 32)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

for width in "${widths[@]}"; do
    case "$width" in
        64) toolchain="$repository/cmake/toolchain-mingw64.cmake" ;;
        32) toolchain="$repository/cmake/toolchain-mingw32.cmake" ;;
        *) echo "$0: no width '$width' (64 or 32)" >&2; exit 2 ;;
    esac
    [ -f "$toolchain" ] || { echo "$0: no toolchain file $toolchain" >&2; exit 1; }

    # The toolchain is given by its full path: CMake looks for a relative one in the build folder.
    cmake -S "$repository/tests/vst3host" -B "$out/$width" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
          --toolchain "$toolchain" >&2
    cmake --build "$out/$width" --target Vst3Host >&2

    program="$out/$width/Vst3Host_artefacts/Release/Vst3Host.exe"
    [ -f "$program" ] || { echo "$0: the build made no $program" >&2; exit 1; }
    echo "vst3host $width-bit: $program"
done
