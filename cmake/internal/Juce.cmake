# One JUCE configuration for every target: the modules are compiled once, into marquill_juce.
set (MARQUILL_JUCE_MODULE_NAMES juce_core juce_data_structures juce_events juce_graphics juce_gui_basics)

include ("${CMAKE_CURRENT_LIST_DIR}/JuceMends.cmake")

# Debian's JUCE leaves out the FLAC and Ogg Vorbis sources that juce_audio_formats compiles in by
# default, so a plug-in linking it (or juce_audio_utils) would stop at a missing FLAC/all.h: those two
# codecs are switched off for every target that uses the module. A JUCE copy that has them keeps them.
function (marquill_without_missing_codecs modules)
    get_property (done GLOBAL PROPERTY MARQUILL_CODECS_JUDGED)
    if (done OR NOT TARGET juce_audio_formats)
        return()
    endif()
    set_property (GLOBAL PROPERTY MARQUILL_CODECS_JUDGED TRUE)
    set (codecs "${modules}/juce_audio_formats/codecs")
    if (NOT EXISTS "${codecs}/flac")
        target_compile_definitions (juce_audio_formats INTERFACE JUCE_USE_FLAC=0)
    endif()
    if (NOT EXISTS "${codecs}/oggvorbis")
        target_compile_definitions (juce_audio_formats INTERFACE JUCE_USE_OGGVORBIS=0)
    endif()
endfunction()

if (CMAKE_CROSSCOMPILING AND WIN32)
    # Debian's JUCE package refuses a 32-bit target (its version file was made on amd64), so its
    # CMake functions are used directly, on a copy of the modules mended for MinGW. A 64-bit MinGW
    # build uses the same copy: its plug-ins' editors need the v-blank mends (JuceMends.cmake) as
    # much as the installer does (under Wine they would otherwise crash or never repaint).
    if (TARGET juce_core)
        # The modules get their target names from their folders: two copies cannot both be loaded.
        message (FATAL_ERROR "JUCE's modules are loaded already. In a MinGW cross build, add this "
                 "repository before loading JUCE: it brings JUCE's CMake functions and its own mended copy of "
                 "juce_core, juce_data_structures, juce_events, juce_graphics and juce_gui_basics, which your "
                 "plug-in targets then use too.")
    endif()
    set (MARQUILL_JUCE_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5" CACHE PATH "Debian's JUCE CMake folder")
    set (MARQUILL_JUCE_MODULES_SOURCE "/usr/share/juce/modules" CACHE PATH "Debian's JUCE modules")

    if (NOT TARGET juce::juceaide)
        # Global: the maker's project that added this repository builds its plug-ins with it too.
        add_executable (juce::juceaide IMPORTED GLOBAL)
        set_target_properties (juce::juceaide PROPERTIES IMPORTED_LOCATION "/usr/lib/x86_64-linux-gnu/juce/juceaide")
    endif()

    include ("${MARQUILL_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
    include ("${MARQUILL_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

    # Every module is copied and loaded, not only ours: a maker's plug-in targets in the same build
    # use the audio modules as well, and one JUCE folder must serve every target.
    set (copy "${PROJECT_BINARY_DIR}/juce-modules")

    if (EXISTS "${copy}" AND NOT EXISTS "${copy}/${MARQUILL_JUCE_MENDS}.mends")
        file (REMOVE_RECURSE "${copy}")
    endif()
    file (GLOB all_modules LIST_DIRECTORIES true RELATIVE "${MARQUILL_JUCE_MODULES_SOURCE}"
          "${MARQUILL_JUCE_MODULES_SOURCE}/juce_*")
    foreach (module IN LISTS all_modules)
        if (NOT EXISTS "${copy}/${module}")
            file (COPY "${MARQUILL_JUCE_MODULES_SOURCE}/${module}" DESTINATION "${copy}")
        endif()
    endforeach()

    marquill_mend_juce_for_windows ("${copy}")
    file (TOUCH "${copy}/${MARQUILL_JUCE_MENDS}.mends")

    foreach (module IN LISTS all_modules)
        juce_add_module ("${copy}/${module}" ALIAS_NAMESPACE juce)
    endforeach()
    marquill_without_missing_codecs ("${copy}")

    # libpng and libjpeg-turbo built for MinGW, one build per target (mingw-i686, mingw-x86_64), kept
    # in MARQUILL_CACHE (by default ~/.cache/marquill) and made there now if they are not there yet,
    # as scripts/build-windows.sh does.
    set (MARQUILL_MINGW_DEPS "" CACHE PATH "Prefix of the MinGW builds of libpng and libjpeg (empty: made in MARQUILL_CACHE)")
    if (MARQUILL_MINGW_DEPS STREQUAL "")
        if (DEFINED ENV{MARQUILL_CACHE} AND NOT "$ENV{MARQUILL_CACHE}" STREQUAL "")
            set (MARQUILL_MINGW_DEPS "$ENV{MARQUILL_CACHE}/mingw-${CMAKE_SYSTEM_PROCESSOR}")
        else()
            set (MARQUILL_MINGW_DEPS "$ENV{HOME}/.cache/marquill/mingw-${CMAKE_SYSTEM_PROCESSOR}")
        endif()
        if (NOT EXISTS "${MARQUILL_MINGW_DEPS}/.complete")
            cmake_path (SET libraries_script NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../../scripts/mingw-image-libraries.sh")
            execute_process (COMMAND bash "${libraries_script}" "${MARQUILL_MINGW_DEPS}"
                                     "${CMAKE_SYSTEM_PROCESSOR}"
                             RESULT_VARIABLE failed)
            if (failed)
                message (FATAL_ERROR "The MinGW builds of libpng and libjpeg could not be made in "
                         "${MARQUILL_MINGW_DEPS} (scripts/mingw-image-libraries.sh)")
            endif()
        endif()
    endif()
    add_library (marquill_image_libraries INTERFACE)
    target_include_directories (marquill_image_libraries INTERFACE "${MARQUILL_MINGW_DEPS}/include")
    target_link_libraries (marquill_image_libraries INTERFACE
        "${MARQUILL_MINGW_DEPS}/lib/libpng16.a" "${MARQUILL_MINGW_DEPS}/lib/libjpeg.a" z)
    target_compile_definitions (marquill_image_libraries INTERFACE
        JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0)
    set (MARQUILL_IMAGE_LIBRARIES marquill_image_libraries)
    # Whatever compiles juce_graphics here (a maker's plug-in too) reads images with these libraries.
    target_link_libraries (juce_graphics INTERFACE marquill_image_libraries)
else()
    # A maker's plug-in project that adds this repository has JUCE already; JUCE's package refuses
    # to be loaded a second time.
    if (NOT TARGET juce::juce_core)
        find_package (JUCE 7.0.5 CONFIG REQUIRED)
        # Loaded here for a maker's project too, whose plug-in targets then run juceaide from its folders.
        if (NOT PROJECT_IS_TOP_LEVEL)
            set_target_properties (juce::juceaide PROPERTIES IMPORTED_GLOBAL TRUE)
        endif()
    endif()

    if (TARGET juce_audio_formats)
        get_target_property (modules juce_audio_formats INTERFACE_JUCE_MODULE_PATH)
        marquill_without_missing_codecs ("${modules}")
    endif()

    if (UNIX AND NOT APPLE)
        set (MARQUILL_IMAGE_LIBRARIES juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

        # JUCE 7.0.5's Linux loop can lose a quit (marquill_mend_juce_linux_loop). Only juce_events
        # is copied and mended; its target compiles the copy.
        get_target_property (events_sources juce_events INTERFACE_SOURCES)
        get_target_property (modules juce_events INTERFACE_JUCE_MODULE_PATH)
        set (events "${PROJECT_BINARY_DIR}/juce-modules/juce_events")
        if (EXISTS "${events}" AND NOT EXISTS "${events}/${MARQUILL_JUCE_MENDS}.mends")
            file (REMOVE_RECURSE "${events}")
        endif()
        if (NOT EXISTS "${events}")
            file (COPY "${modules}/juce_events" DESTINATION "${PROJECT_BINARY_DIR}/juce-modules")
        endif()
        marquill_mend_juce_linux_loop ("${events}" "${modules}/juce_events")
        file (TOUCH "${events}/${MARQUILL_JUCE_MENDS}.mends")
        set (mended_sources)
        foreach (source IN LISTS events_sources)
            string (REPLACE "${modules}/juce_events/" "${events}/" source "${source}")
            list (APPEND mended_sources "${source}")
        endforeach()
        set_property (TARGET juce_events PROPERTY INTERFACE_SOURCES "${mended_sources}")
    endif()
endif()

set (MARQUILL_JUCE_MODULES)
foreach (module IN LISTS MARQUILL_JUCE_MODULE_NAMES)
    list (APPEND MARQUILL_JUCE_MODULES juce::${module})
endforeach()

# The application's version is the project's: getApplicationVersion() returns it.
set (MARQUILL_JUCE_DEFINITIONS
     JUCE_MODAL_LOOPS_PERMITTED=1
     JUCE_WEB_BROWSER=0
     JUCE_USE_CURL=0
     MARQUILL_JUCE_IMAGE_WRITERS=0
     JUCE_DISPLAY_SPLASH_SCREEN=0
     JUCE_LOG_ASSERTIONS=1
     JUCE_STANDALONE_APPLICATION=1
     JUCE_APPLICATION_NAME_STRING="Marquill"
     JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")
