# The uninstaller: a small program that an installation leaves below the product's folder with
# the record of what it put where. It carries no payload. Its code is compiled once; on Windows
# each installer links its own copy, with that product's icon and version resource (the
# installed-apps list, the file's properties and the administrator prompt show them), elsewhere the
# one program is embedded in every installer.
function (marquill_add_uninstaller)
    marquill_repository (root)
    if (WIN32)
        add_library (marquill_uninstaller_main OBJECT "${root}/app/UninstallerMain.cpp")
        target_link_libraries (marquill_uninstaller_main PRIVATE marquill_core juce::juce_recommended_warning_flags)
        return()
    endif()
    add_executable (marquill_uninstaller WIN32 "${root}/app/UninstallerMain.cpp")
    target_link_libraries (marquill_uninstaller PRIVATE marquill_core juce::juce_recommended_warning_flags)
    # A fixed place, so that the installers' assembler files can name it when they are configured.
    set_target_properties (marquill_uninstaller PROPERTIES
                           OUTPUT_NAME Uninstall
                           RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/uninstaller")
endfunction()

# Embeds the uninstaller program into target (an installer's payload library). On Windows that is
# the product's own, linked here with ICON and the version resource that VALUES (a file of
# marquill_check_payload_now) and MAKER give. With a key to sign with (the SIGN_<option> keywords,
# else the MARQUILL_SIGN_ cache variables), a copy of it in the payload's folder is signed for this
# installer, with the product's full name that PAYLOAD_ZIP gives, and that copy is embedded; without
# one the program is embedded as it was built. Either is embedded compressed.
function (marquill_uninstaller_for target payload_zip values icon maker)
    cmake_path (GET payload_zip PARENT_PATH payload_folder)
    if (WIN32)
        set (uninstaller ${target}_uninstaller)
        set (folder "${payload_folder}/uninstaller")
        add_executable (${uninstaller} WIN32)
        target_link_libraries (${uninstaller} PRIVATE marquill_uninstaller_main marquill_core
                                                      juce::juce_recommended_warning_flags)
        set_target_properties (${uninstaller} PROPERTIES OUTPUT_NAME Uninstall RUNTIME_OUTPUT_DIRECTORY "${folder}")
        marquill_product_values (product full_name version "${values}")
        marquill_version_resource (${uninstaller} Uninstall "${icon}" "${maker}" "${full_name}"
                                   "${product} uninstaller" "${version}")
        marquill_start_with_restricted_library_search (${uninstaller})
        marquill_lay_out_executable (${uninstaller})
    else()
        set (uninstaller marquill_uninstaller)
        get_target_property (folder marquill_uninstaller RUNTIME_OUTPUT_DIRECTORY)
    endif()
    set (program "${folder}/Uninstall${CMAKE_EXECUTABLE_SUFFIX}")
    marquill_signed_copy (embedded "${program}" "${payload_folder}/Uninstall${CMAKE_EXECUTABLE_SUFFIX}"
                          PAYLOAD_ZIP "${payload_zip}" ${ARGN} DEPENDS ${uninstaller})
    # Embedded as Zstandard (on Windows 35 % of its size, where deflate left 40 %), and decoded by the
    # installer when it needs it with the reader of the payload's entries. The custom commands that
    # sign the copy and compress it belong to this target.
    set (compressed "${payload_folder}/Uninstall.zst")
    marquill_compressed_copy ("${embedded}" "${compressed}" DEPENDS ${uninstaller})
    target_sources (${target} PRIVATE "${compressed}")
    if (NOT embedded STREQUAL program)
        target_sources (${target} PRIVATE "${embedded}")
    endif()
    # Each installer's own folder: on Windows each embeds a program of its own.
    marquill_embed_file (${target} marquill_uninstaller_compressed "${compressed}" ASM_FOLDER "${payload_folder}")
    add_dependencies (${target} ${uninstaller})
endfunction()
