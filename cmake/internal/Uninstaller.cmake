# The uninstaller: a small program that an installation leaves below the product's folder with
# the record of what it put where. It carries no payload, so it is built once and embedded in
# every installer (as it is, or as a copy signed for that installer's product).
function (marquill_add_uninstaller)
    marquill_repository (root)
    add_executable (marquill_uninstaller WIN32 "${root}/app/UninstallerMain.cpp")
    target_link_libraries (marquill_uninstaller PRIVATE marquill_core juce::juce_recommended_warning_flags)
    # A fixed place, so that the installers' assembler files can name it when they are configured.
    set_target_properties (marquill_uninstaller PROPERTIES
                           OUTPUT_NAME Uninstall
                           RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/uninstaller")
    if (WIN32)
        # One uninstaller serves every product: it carries Marquill's own name and version.
        get_property (version GLOBAL PROPERTY MARQUILL_VERSION)
        marquill_version_resource (marquill_uninstaller Uninstall "${root}/resources/Marquill.ico" Orvessa Marquill
                                   Marquill "${version}")
        marquill_start_with_restricted_library_search (marquill_uninstaller)
    endif()
endfunction()

# Embeds the uninstaller program into target (an installer's payload library). With a key to sign
# with (the SIGN_<option> keywords, else the MARQUILL_SIGN_ cache variables), a copy of it in the
# payload's folder is signed for this installer, with the product's full name that PAYLOAD_ZIP gives,
# and that copy is embedded; without one the program is embedded as it was built.
function (marquill_uninstaller_for target payload_zip)
    get_target_property (folder marquill_uninstaller RUNTIME_OUTPUT_DIRECTORY)
    set (program "${folder}/Uninstall${CMAKE_EXECUTABLE_SUFFIX}")
    cmake_path (GET payload_zip PARENT_PATH payload_folder)
    marquill_signed_copy (embedded "${program}" "${payload_folder}/Uninstall${CMAKE_EXECUTABLE_SUFFIX}"
                          PAYLOAD_ZIP "${payload_zip}" ${ARGN} DEPENDS marquill_uninstaller)
    if (embedded STREQUAL program)
        marquill_embed_file (${target} marquill_uninstaller_program "${program}")
    else()
        # The custom command that signs the copy belongs to this target.
        target_sources (${target} PRIVATE "${embedded}")
        marquill_embed_file (${target} marquill_uninstaller_program "${embedded}" ASM_FOLDER "${payload_folder}")
    endif()
    add_dependencies (${target} marquill_uninstaller)
endfunction()
