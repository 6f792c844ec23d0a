# What the MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR and MARQUILL_MINGW_PREFIX
# (the compilers' prefix) and then includes this.
set (CMAKE_SYSTEM_NAME Windows)

# A fresh machine gets Debian's MinGW-w64 (and what else the Windows build needs) at the first configure.
find_program (marquill_mingw_gxx ${MARQUILL_MINGW_PREFIX}-g++-posix NO_CACHE)
if (NOT marquill_mingw_gxx)
    execute_process (COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/install-deps.sh" mingw RESULT_VARIABLE failed)
    if (failed)
        message (FATAL_ERROR "Debian's MinGW-w64 could not be installed (scripts/install-deps.sh mingw)")
    endif()
endif()
set (CMAKE_C_COMPILER ${MARQUILL_MINGW_PREFIX}-gcc-posix)
set (CMAKE_CXX_COMPILER ${MARQUILL_MINGW_PREFIX}-g++-posix)
set (CMAKE_ASM_COMPILER ${MARQUILL_MINGW_PREFIX}-gcc-posix)
set (CMAKE_RC_COMPILER ${MARQUILL_MINGW_PREFIX}-windres)

set (CMAKE_FIND_ROOT_PATH /usr/${MARQUILL_MINGW_PREFIX} ${MARQUILL_MINGW_DEPS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and plug-ins that need nothing but the system's own DLLs. A DLL's stdcall functions are
# exported under their plain names, as hosts ask for them (GetProcAddress ("GetPluginFactory"), not
# "GetPluginFactory@0").
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--kill-at")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--kill-at")
