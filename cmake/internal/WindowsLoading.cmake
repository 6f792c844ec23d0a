# How the Windows executables load libraries. An installer is run from a download folder with
# administrator rights, and Windows looks for a DLL in the executable's own folder before the
# system folder unless the DLL is on its KnownDLLs list. So the executables import at load time
# only DLLs on that list; the other system DLLs JUCE links are delay-loaded, that is loaded by
# name at their first call, after the entry point (platform/windows/WindowsLibrarySearch.cpp) has
# restricted the search to the system folder.

# The system DLLs JUCE's modules link that are not on the KnownDLLs list of every Windows from
# Vista to 10, and three that are but whose own imports are not: comdlg32 brings in comctl32 and
# with it uxtheme, shell32 and shlwapi bring in shcore where it is not a KnownDLL. Loaded after
# the entry point, their dependencies come from the system folder as well.
set (MARQUILL_DELAY_LOADED_LIBRARIES dxgi version winmm wininet wsock32 comdlg32 shell32 shlwapi)

find_program (MARQUILL_NM NAMES ${MARQUILL_MINGW_PREFIX}-nm REQUIRED)
find_program (MARQUILL_DLLTOOL NAMES ${MARQUILL_MINGW_PREFIX}-dlltool REQUIRED)

# Writes a delay-import library for the DLL NAME that exports what MinGW's import library of it
# exports, and sets OUT to its path. Also writes NAME.keep, linker options that keep every
# function's thunk (below).
function (marquill_make_delay_import_library name out)
    find_library (import_library_${name} NAMES lib${name}.a NO_CACHE REQUIRED)
    set (dir "${PROJECT_BINARY_DIR}/delay-import")
    set (def "${dir}/${name}.def")
    set (keep "${dir}/${name}.keep")
    set (library "${dir}/lib${name}_delay.a")
    file (MAKE_DIRECTORY "${dir}")

    if (NOT EXISTS "${library}" OR NOT EXISTS "${keep}" OR "${import_library_${name}}" IS_NEWER_THAN "${library}")
        execute_process (COMMAND "${MARQUILL_NM}" -g --defined-only "${import_library_${name}}"
                         OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)

        # Functions have a thunk in the text section, named with the C prefix the 32-bit ABI
        # adds ("_" + name + "@" + argument bytes for stdcall; the 64-bit ABI adds nothing); data
        # has none and is left out: it cannot be delay-loaded.
        set (prefix)
        if (CMAKE_SIZEOF_VOID_P EQUAL 4)
            set (prefix "_")
        endif()
        string (REGEX MATCHALL "[0-9a-f]+ T ${prefix}[^\n]+" thunks "${symbols}")
        string (LENGTH "${prefix}" skip)
        set (exports)
        set (options)
        foreach (thunk IN LISTS thunks)
            string (REGEX REPLACE "^[0-9a-f]+ T " "" symbol "${thunk}")
            string (SUBSTRING "${symbol}" ${skip} -1 export)
            string (APPEND exports "    ${export}\n")
            string (APPEND options "-u ${symbol}\n")
        endforeach()

        if (exports STREQUAL "")
            message (FATAL_ERROR "No functions found in ${import_library_${name}}")
        endif()

        file (WRITE "${def}" "LIBRARY ${name}.dll\nEXPORTS\n${exports}")
        file (WRITE "${keep}" "${options}")
        # -k: the names in the DLL have no "@" suffix, the symbols we link against do.
        execute_process (COMMAND "${MARQUILL_DLLTOOL}" -k --input-def "${def}" --dllname "${name}.dll"
                                 --output-delaylib "${library}"
                         WORKING_DIRECTORY "${dir}" COMMAND_ERROR_IS_FATAL ANY)
    endif()

    set (${out} "${library}" PARENT_SCOPE)
endfunction()

# JUCE's modules name the system libraries they need; those in the list are taken out and the
# delay-import libraries linked instead, ahead of the import libraries the compiler adds by
# default. The delay-load helper they call comes from MinGW's runtime (libmingwex).
function (marquill_delay_load_juce_libraries)
    # Programs only: a plug-in DLL that a maker's project builds with these modules is loaded by a
    # host, whose own search rules apply. Linked with the delay-import libraries, such a DLL failed
    # to load in a 32-bit host under Wine (an unexpected trap right after it was mapped), and it
    # loads when it imports these libraries as usual.
    set (program "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
    set (not_program "$<NOT:${program}>")
    set (delay_libraries)
    set (keep_options)
    foreach (name IN LISTS MARQUILL_DELAY_LOADED_LIBRARIES)
        marquill_make_delay_import_library (${name} library)
        list (APPEND delay_libraries "${library}")
        list (APPEND keep_options "LINKER:@${PROJECT_BINARY_DIR}/delay-import/${name}.keep")
    endforeach()

    foreach (module IN LISTS MARQUILL_JUCE_MODULE_NAMES)
        get_target_property (libraries ${module} INTERFACE_LINK_LIBRARIES)

        if (NOT libraries)
            continue()
        endif()

        set (kept)
        foreach (library IN LISTS libraries)
            string (TOLOWER "${library}" lower)

            if (lower IN_LIST MARQUILL_DELAY_LOADED_LIBRARIES)
                list (APPEND kept "$<${not_program}:${library}>")
            else()
                list (APPEND kept "${library}")
            endif()
        endforeach()

        set_target_properties (${module} PROPERTIES INTERFACE_LINK_LIBRARIES "${kept}")
    endforeach()

    foreach (library IN LISTS delay_libraries)
        target_link_libraries (juce_core INTERFACE "$<${program}:${library}>")
    endforeach()

    # A function called through its import slot (as the Windows headers declare them) does not
    # reference its thunk, and ld drops the thunks of import-library members nobody references.
    # A delay-load slot starts out pointing at its thunk, so without it the first call jumps to
    # address 0. Naming every thunk as undefined keeps them; the unused ones cost a few bytes
    # each and load nothing.
    foreach (option IN LISTS keep_options)
        target_link_options (juce_core INTERFACE "$<${program}:${option}>")
    endforeach()
endfunction()

# Makes TARGET, a Windows GUI executable, start at the entry point that restricts the DLL search
# before the C runtime and every static initialiser run.
function (marquill_start_with_restricted_library_search target)
    marquill_repository (root)
    target_sources (${target} PRIVATE "${root}/platform/windows/WindowsLibrarySearch.cpp")

    # 32-bit Windows gives C symbols a leading underscore.
    set (prefix)
    if (CMAKE_SIZEOF_VOID_P EQUAL 4)
        set (prefix "_")
    endif()

    target_link_options (${target} PRIVATE "-Wl,-e,${prefix}marquillWindowsEntry")
endfunction()
