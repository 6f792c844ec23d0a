find_package (Python3 REQUIRED COMPONENTS Interpreter)

# Embeds a file as read-only data named SYMBOL (and SYMBOL_size), through the assembler rather
# than a C++ array literal, which compiles far too slowly. The assembler measures the bytes it
# included, so a file replaced without reconfiguring still gets its own length.
function (marquill_embed_file target symbol file)
    set (asm "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.S")
    file (WRITE "${asm}.in"
"/* 32-bit Windows gives C symbols a leading underscore. */
#if defined(_WIN32) && !defined(_WIN64)
#define SYM(x) _##x
#else
#define SYM(x) x
#endif
#if defined(_WIN32)
    .section .rdata,\"dr\"
#else
    .section .rodata
#endif
    .balign 16
    .globl SYM(${symbol})
SYM(${symbol}):
    .incbin \"${file}\"
.L${symbol}_end:
    .balign 16
    .globl SYM(${symbol}_size)
SYM(${symbol}_size):
    .dc.a .L${symbol}_end - SYM(${symbol})
#if defined(__linux__) && defined(__ELF__)
    .section .note.GNU-stack,\"\",%progbits
#endif
")
    configure_file ("${asm}.in" "${asm}" COPYONLY)
    set_source_files_properties ("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
    target_sources (${target} PRIVATE "${asm}")
endfunction()

# The Python that runs the packer. A maker's project calls these functions from its own folders,
# where the Python found here is not known.
function (marquill_python out)
    if (NOT Python3_EXECUTABLE)
        find_package (Python3 REQUIRED COMPONENTS Interpreter)
    endif()
    set (${out} "${Python3_EXECUTABLE}" PARENT_SCOPE)
endfunction()

# Packs a payload (folder or .zip) at build time and embeds it into target as the chunk table.
# With CHECK OFF a payload the installer could only fail on is embedded all the same. A payload
# folder that the build itself assembles is not looked at now: DEPENDS names what makes it.
function (marquill_embed_payload target payload check)
    cmake_parse_arguments (PARSE_ARGV 3 arg "" "" "DEPENDS")
    cmake_path (GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
    marquill_python (python)
    set (dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_payload")
    set (zip "${dir}/payload.zip")
    set (asm "${dir}/payload_chunks.S")
    set (packer "${root}/tools/pack_payload.py")
    file (MAKE_DIRECTORY "${dir}")

    if (arg_DEPENDS)
        set (payload_files ${arg_DEPENDS})
    elseif (EXISTS "${payload}")
        marquill_part_files (payload_files "${payload}")
    else()
        message (FATAL_ERROR "The payload '${payload}' does not exist")
    endif()

    set (check_flag)
    if (NOT check)
        set (check_flag --no-check)
    endif()

    add_custom_command (OUTPUT "${asm}" "${zip}"
                        COMMAND "${python}" "${packer}" "${payload}"
                                --zip "${zip}" --asm "${asm}" ${check_flag}
                        DEPENDS "${packer}" ${payload_files}
                        COMMENT "Packing the payload ${payload}"
                        VERBATIM)
    set_source_files_properties ("${asm}" PROPERTIES OBJECT_DEPENDS "${zip}")
    target_sources (${target} PRIVATE "${asm}")
endfunction()

# An installer executable for a payload: main, our code, and the payload's chunk table. What
# follows CHECK (DEPENDS ...) goes to marquill_embed_payload. On Windows the executable restricts
# the DLL search before anything else runs (MarquillWindowsLoading.cmake).
function (marquill_add_installer name payload check)
    cmake_path (GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
    add_library (${name}_payload STATIC "${root}/payload/EmbeddedPayload.cpp")
    target_link_libraries (${name}_payload PRIVATE marquill_core)
    marquill_embed_payload (${name}_payload "${payload}" ${check} ${ARGN})

    add_executable (${name} WIN32 "${root}/app/Main.cpp")
    target_link_libraries (${name} PRIVATE marquill_core ${name}_payload juce::juce_recommended_warning_flags)
    if (WIN32)
        target_sources (${name} PRIVATE "${root}/resources/Marquill.rc")
        marquill_start_with_restricted_library_search (${name})
        # The payload lies in the image: a big product needs the 4 GB that a 32-bit process
        # gets on 64-bit Windows when it says it can use them.
        if (CMAKE_SIZEOF_VOID_P EQUAL 4)
            target_link_options (${name} PRIVATE "-Wl,--large-address-aware")
        endif()
    endif()
endfunction()

# Sets OUT to what a payload or a part of one (a file or a folder) is made of, so that a change to
# any of it packs or assembles the payload again. A part that another build makes later is looked for at every build.
function (marquill_part_files out path)
    # A "[" in a path would start a pattern.
    string (REPLACE "[" "[[]" pattern "${path}")
    file (GLOB self CONFIGURE_DEPENDS "${pattern}")
    file (GLOB_RECURSE below CONFIGURE_DEPENDS LIST_DIRECTORIES true "${pattern}/*")
    set (${out} ${self} ${below} PARENT_SCOPE)
endfunction()

# marquill_add_product_installer (<target> METADATA <folder>
#                                 [VST3_64 <item>] [VST3_32 <item>] [VST_64 <item>] [VST_32 <item>]
#                                 [AAX <item>] [CONTENT_LIBRARY <folder>] [NO_CHECK])
#
# The installer <target> for a product whose payload the build assembles from its parts, for a
# maker's project that added this repository with add_subdirectory. METADATA is the folder that
# becomes metaData/; its productName.txt names the items ("VST3 64bit/<product>.vst3" and so on).
# An <item> is a JUCE plug-in target (what its JUCE_PLUGIN_ARTEFACT_FILE names, built first) or the
# path of a built plug-in: a VST 3 bundle folder or single file, a VST 2 .dll, an AAX bundle.
# Every item is optional, but one at least is needed. NO_CHECK embeds a payload the packer refuses.
#
# The installer is a 32-bit Windows program (it finds a 64-bit Windows through WOW64 and the
# "(x86)" Program Files folder), so on Windows it is built by the 32-bit build of the project,
# which cannot make the 64-bit items: they are given by path. The Linux build (the emulated
# Windows) takes targets for every item, but JUCE builds a Linux VST 3 bundle there, which the
# packer refuses as a Windows one: NO_CHECK, or paths, for that.
function (marquill_add_product_installer target)
    set (item_keywords VST3_64 VST3_32 VST_64 VST_32 AAX)
    cmake_parse_arguments (PARSE_ARGV 1 arg "NO_CHECK" "METADATA;${item_keywords};CONTENT_LIBRARY" "")
    cmake_path (GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
    set (where "marquill_add_product_installer (${target})")

    if (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
        message (FATAL_ERROR "${where}: this is a 64-bit Windows build, and the installer is a 32-bit program "
                 "(it finds a 64-bit Windows through WOW64 and the \"(x86)\" Program Files folder). Call it from "
                 "the 32-bit build of your project, and give the 64-bit plug-ins by the paths your 64-bit build "
                 "makes them at, such as VST3_64 \"<64-bit build>/MyPlugin_artefacts/Release/VST3/MyPlugin.vst3\".")
    endif()
    if (NOT CMAKE_ASM_COMPILER_LOADED)
        # The payload is linked in through an assembler file in the calling folder's targets.
        message (FATAL_ERROR "${where}: the assembler is not enabled here: add ASM to the languages of your "
                 "top-level project, as in project (MyPlugin LANGUAGES C CXX ASM)")
    endif()
    if (arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES)
        list (JOIN arg_UNPARSED_ARGUMENTS " " unexpected)
        list (JOIN arg_KEYWORDS_MISSING_VALUES " " without_values)
        message (FATAL_ERROR "${where}: unexpected arguments (${unexpected}) or keywords without a value "
                 "(${without_values})")
    endif()
    if (NOT arg_METADATA)
        message (FATAL_ERROR "${where}: METADATA <folder> is required")
    endif()

    # A keyword whose value came from an unset variable is no item left out on purpose.
    math (EXPR last "${ARGC} - 1")
    foreach (i RANGE 1 ${last})
        if ("${ARGV${i}}" IN_LIST item_keywords OR "${ARGV${i}}" STREQUAL "CONTENT_LIBRARY")
            math (EXPR next "${i} + 1")
            if (next GREATER last OR "${ARGV${next}}" STREQUAL "")
                message (FATAL_ERROR "${where}: ${ARGV${i}} is given an empty value (an unset variable?)")
            endif()
        endif()
    endforeach()

    cmake_path (ABSOLUTE_PATH arg_METADATA NORMALIZE)
    set (name_file "${arg_METADATA}/productName.txt")
    if (NOT EXISTS "${name_file}")
        message (FATAL_ERROR "${where}: '${name_file}' does not exist")
    endif()
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${name_file}")

    # The packer's reading of the name (UTF-8 or UTF-16) and its rule for one, so that the items
    # are named as the installer will look for them.
    marquill_python (python)
    execute_process (COMMAND "${python}" -B "${root}/tools/pack_payload.py" --product-name "${name_file}"
                     OUTPUT_VARIABLE product ERROR_VARIABLE problem ERROR_STRIP_TRAILING_WHITESPACE
                     RESULT_VARIABLE failed ENCODING UTF-8)
    if (failed)
        message (FATAL_ERROR "${where}: ${problem}")
    endif()

    set (assemble "${root}/cmake/MarquillAssemblePayload.cmake")
    set (payload "${CMAKE_CURRENT_BINARY_DIR}/${target}_assembled")
    set (stamp "${payload}.stamp")
    set (parts "-DMETADATA=${arg_METADATA}")
    marquill_part_files (depends "${arg_METADATA}")
    set (given)

    foreach (keyword IN LISTS item_keywords ITEMS CONTENT_LIBRARY)
        set (part "${arg_${keyword}}")
        if (part STREQUAL "")
            continue()
        endif()

        if (TARGET "${part}" AND NOT keyword STREQUAL "CONTENT_LIBRARY")
            get_target_property (artefact "${part}" JUCE_PLUGIN_ARTEFACT_FILE)
            get_target_property (kind "${part}" JUCE_TARGET_KIND_STRING)
            string (REGEX REPLACE "_(32|64)$" "" expected_kind "${keyword}")
            if (NOT artefact)
                message (FATAL_ERROR "${where}: ${keyword} names the target '${part}', which has no "
                         "JUCE_PLUGIN_ARTEFACT_FILE: give a JUCE plug-in target or a path")
            endif()
            if (kind AND NOT kind STREQUAL expected_kind)
                message (FATAL_ERROR "${where}: ${keyword} names the target '${part}', a JUCE ${kind} plug-in: "
                         "it takes a ${expected_kind} one")
            endif()
            if (WIN32 AND NOT keyword MATCHES "_32$")
                message (FATAL_ERROR "${where}: ${keyword} names the target '${part}', which this 32-bit build "
                         "makes 32-bit: give the path of what your 64-bit build makes instead")
            endif()
            list (APPEND parts "-D${keyword}=$<GENEX_EVAL:$<TARGET_PROPERTY:${part},JUCE_PLUGIN_ARTEFACT_FILE>>")
            list (APPEND depends "${part}")
        else()
            if (NOT part MATCHES "[/\\]" AND NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${part}")
                message (FATAL_ERROR "${where}: ${keyword} '${part}' names no target (yet: define your plug-in "
                         "targets before this call) and no path")
            endif()
            cmake_path (ABSOLUTE_PATH part NORMALIZE)
            list (APPEND parts "-D${keyword}=${part}")
            marquill_part_files (files "${part}")
            list (APPEND depends ${files})
        endif()

        if (keyword IN_LIST item_keywords)
            list (APPEND given ${keyword})
        endif()
    endforeach()

    if (NOT given)
        list (JOIN item_keywords ", " keywords)
        message (FATAL_ERROR "${where}: no plug-in given: name at least one of ${keywords}")
    endif()

    add_custom_command (OUTPUT "${stamp}"
                        COMMAND "${CMAKE_COMMAND}" "-DPAYLOAD=${payload}" "-DPRODUCT=${product}" ${parts}
                                -P "${assemble}"
                        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
                        DEPENDS "${assemble}" ${depends}
                        COMMENT "Assembling the payload of ${target}"
                        VERBATIM)

    set (check ON)
    if (arg_NO_CHECK)
        set (check OFF)
    endif()
    marquill_add_installer (${target} "${payload}" ${check} DEPENDS "${stamp}")
endfunction()
