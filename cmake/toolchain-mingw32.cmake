# Cross-builds for 32-bit Windows with Debian's MinGW-w64 (posix threads): the installer, and a
# maker's 32-bit plug-ins.
set (CMAKE_SYSTEM_PROCESSOR i686)
set (MARQUILL_MINGW_PREFIX i686-w64-mingw32)
include ("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake")
