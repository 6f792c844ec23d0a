# Our code in layers, each a library of its own that links only the layers below it and only the
# JUCE modules it needs. A file that includes a layer above its own (or a JUCE module its layer
# does not link) fails the build before the layer compiles, with the file and line.
find_package (Python3 REQUIRED COMPONENTS Interpreter)

set (MARQUILL_LAYER_FOLDERS platform payload discovery install session pages app)

# marquill_add_layer (NAME SOURCES ... [PLATFORM_SOURCES_WINDOWS ...] [PLATFORM_SOURCES_EMULATED ...]
#                     LAYERS lower layers ... JUCE modules ...)
function (marquill_add_layer name)
    cmake_parse_arguments (PARSE_ARGV 1 arg "" "" "SOURCES;WINDOWS_SOURCES;EMULATED_SOURCES;LAYERS;JUCE")
    set (sources ${arg_SOURCES})
    if (WIN32)
        list (APPEND sources ${arg_WINDOWS_SOURCES})
    else()
        list (APPEND sources ${arg_EMULATED_SOURCES})
    endif()

    add_library (marquill_${name} STATIC ${sources})
    target_include_directories (marquill_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries (marquill_${name} PRIVATE juce::juce_recommended_warning_flags)

    foreach (lower IN LISTS arg_LAYERS)
        target_link_libraries (marquill_${name} PUBLIC marquill_${lower})
    endforeach()

    # One JUCE build serves every layer; each precompiles the headers of its own modules only.
    target_link_libraries (marquill_${name} PUBLIC marquill_juce)
    set (headers)
    foreach (module IN LISTS arg_JUCE)
        list (APPEND headers "<${module}/${module}.h>")
    endforeach()
    target_precompile_headers (marquill_${name} PRIVATE ${headers})

    file (GLOB_RECURSE layer_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${name}/*.h"
          "${PROJECT_SOURCE_DIR}/${name}/*.cpp")
    set (stamp "${CMAKE_CURRENT_BINARY_DIR}/layers/${name}.checked")
    add_custom_command (
        OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/layers"
        COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_layers.py" --layer ${name}
                "--sees=${name}$<SEMICOLON>$<JOIN:${arg_LAYERS},$<SEMICOLON>>"
                "--juce=$<JOIN:${arg_JUCE},$<SEMICOLON>>"
                "--all=$<JOIN:${MARQUILL_LAYER_FOLDERS},$<SEMICOLON>>"
                --root "${PROJECT_SOURCE_DIR}" --stamp "${stamp}" ${layer_files}
        DEPENDS ${layer_files} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_layers.py"
        COMMENT "Checking what the ${name} layer includes"
        VERBATIM)
    add_custom_target (marquill_${name}_includes DEPENDS "${stamp}")
    add_dependencies (marquill_${name} marquill_${name}_includes)
endfunction()
