# How the Windows executables are compiled, linked and laid out in their files: small code, a payload
# that the system maps from the file rather than reads, and symbols kept beside the build rather
# than shipped.

# The compile options that keep the installer and the uninstaller small: code for size, each
# function and datum in a section of its own, so that the linker drops whatever nothing calls (most
# of JUCE's modules, for a program that uses a part of each). What links marquill_juce compiles with
# them; a maker's plug-in targets do not.
function (marquill_small_code_options)
    add_library (marquill_small_code INTERFACE)
    target_compile_options (marquill_small_code INTERFACE
        $<$<CONFIG:Release,MinSizeRel>:-Os> -ffunction-sections -fdata-sections)
    # After JUCE's recommended flags (its -O3), which the options of what is linked later override.
    target_link_libraries (marquill_juce PUBLIC marquill_small_code)
endfunction()

# Links the Windows executable TARGET for its file: unused sections dropped, every section at the
# page size in the file as in memory, and the symbols moved into <executable>.debug beside it, which
# the executable names (a debugger or a crash report's symbolizer finds them there). A loader maps an
# image from its file only when its sections lie in the file as in memory, page by page (Wine reads
# any other image whole into memory, payload included); the installer then reads only the pages of the
# payload it needs, and hands them back once read. Stripped before anything else follows the link:
# a signature (marquill_sign_executable) covers the stripped file.
function (marquill_lay_out_executable target)
    if (NOT WIN32)
        return()
    endif()
    if (NOT CMAKE_OBJCOPY)
        message (FATAL_ERROR "marquill_lay_out_executable (${target}): the toolchain names no objcopy (CMAKE_OBJCOPY)")
    endif()
    set (alignment "-Wl,--file-alignment=0x1000" "-Wl,--section-alignment=0x1000")
    target_link_options (${target} PRIVATE "-Wl,--gc-sections" ${alignment})
    set (executable "$<TARGET_FILE:${target}>")
    # objcopy lays a file out at its own default alignment unless it is told.
    add_custom_command (TARGET ${target} POST_BUILD
                        COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "${executable}" "${executable}.debug"
                        COMMAND "${CMAKE_OBJCOPY}" --strip-all --file-alignment 0x1000 --section-alignment 0x1000
                                "--add-gnu-debuglink=${executable}.debug" "${executable}"
                        COMMENT "Stripping ${target}, its symbols kept in ${target}.debug"
                        VERBATIM)
endfunction()

# Compresses FILE into COMPRESSED (one Zstandard frame, as the packer writes a payload's entries) whenever
# FILE changes, for an executable that carries it and decodes it when it is needed. DEPENDS names the
# targets that make FILE.
function (marquill_compressed_copy file compressed)
    cmake_parse_arguments (PARSE_ARGV 2 arg "" "" "DEPENDS")
    marquill_python (python)
    cmake_path (SET zstd_module NORMALIZE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../tools/marquill_payload/zstd.py")
    add_custom_command (OUTPUT "${compressed}"
                        COMMAND "${python}" -B "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/compress_file.py" "${file}" "${compressed}"
                        DEPENDS "${file}" ${arg_DEPENDS} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/compress_file.py"
                                "${zstd_module}"
                        COMMENT "Compressing ${file}"
                        VERBATIM)
endfunction()
