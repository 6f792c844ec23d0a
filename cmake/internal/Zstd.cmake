# marquill_zstd: libzstd's decoder, which the payload layer reads Zstandard entries with. On Linux,
# the system's (Debian: libzstd-dev); in a MinGW build, a static decoder-only build of Debian's own
# sources, one per target (mingw-zstd-i686, mingw-zstd-x86_64), kept in MARQUILL_CACHE (by default
# ~/.cache/marquill) and made there now if it is not there yet, as scripts/build-windows.sh does.
if (TARGET marquill_zstd)
    return()
endif()

if (CMAKE_CROSSCOMPILING AND WIN32)
    set (MARQUILL_MINGW_ZSTD "" CACHE PATH "Prefix of the MinGW build of libzstd's decoder (empty: made in MARQUILL_CACHE)")
    set (zstd_prefix "${MARQUILL_MINGW_ZSTD}")
    if (zstd_prefix STREQUAL "")
        if (DEFINED ENV{MARQUILL_CACHE} AND NOT "$ENV{MARQUILL_CACHE}" STREQUAL "")
            set (zstd_prefix "$ENV{MARQUILL_CACHE}/mingw-zstd-${CMAKE_SYSTEM_PROCESSOR}")
        else()
            set (zstd_prefix "$ENV{HOME}/.cache/marquill/mingw-zstd-${CMAKE_SYSTEM_PROCESSOR}")
        endif()
        if (NOT EXISTS "${zstd_prefix}/.complete")
            cmake_path (SET zstd_script NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../../scripts/mingw-zstd.sh")
            execute_process (COMMAND bash "${zstd_script}" "${zstd_prefix}" "${CMAKE_SYSTEM_PROCESSOR}"
                             RESULT_VARIABLE failed)
            if (failed)
                message (FATAL_ERROR "The MinGW build of libzstd's decoder could not be made in "
                         "${zstd_prefix} (scripts/mingw-zstd.sh)")
            endif()
        endif()
    endif()
    add_library (marquill_zstd INTERFACE)
    target_include_directories (marquill_zstd INTERFACE "${zstd_prefix}/include")
    target_link_libraries (marquill_zstd INTERFACE "${zstd_prefix}/lib/libzstd_decoder.a")
else()
    find_package (PkgConfig)
    if (PkgConfig_FOUND)
        pkg_check_modules (MARQUILL_LIBZSTD IMPORTED_TARGET libzstd)
    endif()
    if (NOT MARQUILL_LIBZSTD_FOUND)
        message (FATAL_ERROR "libzstd is not found (pkg-config libzstd): the installer reads the payload's "
                 "Zstandard entries with it. On Debian: apt-get install libzstd-dev (scripts/install-deps.sh)")
    endif()
    add_library (marquill_zstd INTERFACE)
    target_link_libraries (marquill_zstd INTERFACE PkgConfig::MARQUILL_LIBZSTD)
endif()
