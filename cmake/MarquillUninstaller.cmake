# The uninstaller: a small program that an installation leaves below the product's folder with
# the record of what it put where. It carries no payload, so it is built once and embedded as it
# is in every installer.
function (marquill_add_uninstaller)
    cmake_path (GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
    add_executable (marquill_uninstaller WIN32 "${root}/app/UninstallerMain.cpp")
    target_link_libraries (marquill_uninstaller PRIVATE marquill_core juce::juce_recommended_warning_flags)
    # A fixed place, so that the installers' assembler files can name it when they are configured.
    set_target_properties (marquill_uninstaller PROPERTIES
                           OUTPUT_NAME Uninstall
                           RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/uninstaller")
    if (WIN32)
        # One uninstaller serves every product: it carries Marquill's own name.
        marquill_version_resource (marquill_uninstaller Uninstall "${root}/resources/Marquill.ico" Orvessa Marquill
                                   Marquill 1.0.0)
        marquill_start_with_restricted_library_search (marquill_uninstaller)
    endif()
endfunction()

# Embeds the uninstaller program into target (an installer's payload library).
function (marquill_embed_uninstaller target)
    get_target_property (folder marquill_uninstaller RUNTIME_OUTPUT_DIRECTORY)
    set (program "${folder}/Uninstall${CMAKE_EXECUTABLE_SUFFIX}")
    marquill_embed_file (${target} marquill_uninstaller_program "${program}")
    add_dependencies (${target} marquill_uninstaller)
endfunction()
