find_package (Python3 REQUIRED COMPONENTS Interpreter)

# Embeds a file that exists at configure time as read-only data named SYMBOL (and SYMBOL_size),
# through the assembler rather than a C++ array literal, which compiles far too slowly.
function (marquill_embed_file target symbol file)
    set (asm "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.S")
    file (SIZE "${file}" size)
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
    .balign 16
    .globl SYM(${symbol}_size)
SYM(${symbol}_size):
    .dc.a ${size}
#if defined(__linux__) && defined(__ELF__)
    .section .note.GNU-stack,\"\",%progbits
#endif
")
    configure_file ("${asm}.in" "${asm}" COPYONLY)
    set_source_files_properties ("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
    target_sources (${target} PRIVATE "${asm}")
endfunction()

# Packs MARQUILL_PAYLOAD (folder or .zip) at build time and embeds it as the chunk table.
function (marquill_embed_payload target)
    set (zip "${CMAKE_CURRENT_BINARY_DIR}/payload.zip")
    set (asm "${CMAKE_CURRENT_BINARY_DIR}/payload_chunks.S")
    set (packer "${PROJECT_SOURCE_DIR}/tools/pack_payload.py")

    if (IS_DIRECTORY "${MARQUILL_PAYLOAD}")
        file (GLOB_RECURSE payload_files CONFIGURE_DEPENDS LIST_DIRECTORIES true "${MARQUILL_PAYLOAD}/*")
    elseif (EXISTS "${MARQUILL_PAYLOAD}")
        set (payload_files "${MARQUILL_PAYLOAD}")
    else()
        message (FATAL_ERROR "MARQUILL_PAYLOAD '${MARQUILL_PAYLOAD}' does not exist")
    endif()

    set (check_flag)
    if (NOT MARQUILL_PAYLOAD_CHECK)
        set (check_flag --no-check)
    endif()

    add_custom_command (OUTPUT "${asm}" "${zip}"
                        COMMAND "${Python3_EXECUTABLE}" "${packer}" "${MARQUILL_PAYLOAD}"
                                --zip "${zip}" --asm "${asm}" ${check_flag}
                        DEPENDS "${packer}" ${payload_files}
                        COMMENT "Packing the payload ${MARQUILL_PAYLOAD}"
                        VERBATIM)
    set_source_files_properties ("${asm}" PROPERTIES OBJECT_DEPENDS "${zip}")
    target_sources (${target} PRIVATE "${asm}")
endfunction()
