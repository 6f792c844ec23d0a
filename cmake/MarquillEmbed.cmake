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
# With CHECK OFF a payload the installer could only fail on is embedded all the same.
function (marquill_embed_payload target payload check)
    cmake_path (GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
    marquill_python (python)
    set (dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_payload")
    set (zip "${dir}/payload.zip")
    set (asm "${dir}/payload_chunks.S")
    set (packer "${root}/tools/pack_payload.py")
    file (MAKE_DIRECTORY "${dir}")

    if (IS_DIRECTORY "${payload}")
        file (GLOB_RECURSE payload_files CONFIGURE_DEPENDS LIST_DIRECTORIES true "${payload}/*")
    elseif (EXISTS "${payload}")
        set (payload_files "${payload}")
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

# An installer executable for a payload: main, our code, and the payload's chunk table. On
# Windows the executable restricts the DLL search before anything else runs
# (MarquillWindowsLoading.cmake).
function (marquill_add_installer name payload check)
    cmake_path (GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
    add_library (${name}_payload STATIC "${root}/payload/EmbeddedPayload.cpp")
    target_link_libraries (${name}_payload PRIVATE marquill_core)
    marquill_embed_payload (${name}_payload "${payload}" ${check})

    add_executable (${name} WIN32 "${root}/app/Main.cpp")
    target_link_libraries (${name} PRIVATE marquill_core ${name}_payload juce::juce_recommended_warning_flags)
    if (WIN32)
        target_sources (${name} PRIVATE "${root}/resources/Marquill.rc")
        marquill_start_with_restricted_library_search (${name})
    endif()
endfunction()
