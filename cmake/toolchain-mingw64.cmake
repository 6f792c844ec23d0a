# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix threads): a maker's 64-bit plug-ins,
# which the 32-bit build's installer then carries by path.
set (CMAKE_SYSTEM_PROCESSOR x86_64)
set (MARQUILL_MINGW_PREFIX x86_64-w64-mingw32)
include ("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake")
