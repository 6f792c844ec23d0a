# What a maker's project calls once it has added this repository (add_subdirectory), and what our
# own build makes its installers with:
#   marquill_add_installer          an installer for a payload folder or a ready .zip;
#   marquill_add_product_installer  an installer for a payload the build assembles from plug-in
#                                   targets and paths;
#   marquill_sign_executable        the signing of any other Windows program of the build.
# The cache values that default their keywords are MARQUILL_MAKER and MARQUILL_LIBRARY_PATTERN (the
# top-level CMakeLists.txt), MARQUILL_INSTALLER_NAME and MARQUILL_ICON (internal/Branding.cmake) and
# the MARQUILL_SIGN_ ones (internal/Signing.cmake); MARQUILL_WINGET_IDENTIFIER and
# MARQUILL_INSTALLER_URL (internal/Winget.cmake) are those of the installer for MARQUILL_PAYLOAD.
# What lies in internal/ is ours alone: its functions may change with any commit, these keep their
# names and keywords.

# The files of internal/ call one another's functions: they are loaded here, all together.
include ("${CMAKE_CURRENT_LIST_DIR}/internal/Embedding.cmake")
include ("${CMAKE_CURRENT_LIST_DIR}/internal/Branding.cmake")
include ("${CMAKE_CURRENT_LIST_DIR}/internal/Signing.cmake")
include ("${CMAKE_CURRENT_LIST_DIR}/internal/ImageLayout.cmake")
include ("${CMAKE_CURRENT_LIST_DIR}/internal/Uninstaller.cmake")
include ("${CMAKE_CURRENT_LIST_DIR}/internal/LibraryFiles.cmake")
include ("${CMAKE_CURRENT_LIST_DIR}/internal/Winget.cmake")
if (WIN32)
    include ("${CMAKE_CURRENT_LIST_DIR}/internal/WindowsLoading.cmake")
endif()

# marquill_add_installer (<target> PAYLOAD <folder or .zip> [NO_CHECK]
#                         [MAKER <name>] [LIBRARY_PATTERN <pattern>]
#                         [INSTALLER_NAME <name>] [ICON <file.ico>] [DEPENDS <file or target>...]
#                         [WINGET_IDENTIFIER <Maker.Product> INSTALLER_URL <https://...>]
#                         [LIBRARY_OUTSIDE <AUTO|ON|OFF>] [LIBRARY_PART_SIZE <bytes>]
#                         [SIGN_<option> <value>]...)
#
# An installer executable for a payload: main, our code, the payload's chunk table and the maker's
# identity. The payload is judged now, when the build is configured, and again whenever the build
# packs it; NO_CHECK embeds a payload the packer refuses. MAKER and LIBRARY_PATTERN are what the
# payload is judged against and what the installer embeds (default: MARQUILL_MAKER and
# MARQUILL_LIBRARY_PATTERN); DEPENDS names what makes a payload that the build itself writes.
# INSTALLER_NAME names the executable (default: the target's name) and ICON is its icon (default:
# MARQUILL_ICON); its version resource names MAKER as the company and the payload's product. The
# SIGN_<option> keywords of marquill_sign_executable (below) sign the installer as its last step
# when a key is given. On Windows the executable restricts the DLL search before anything else
# runs (internal/WindowsLoading.cmake). CHECKED_VALUES, for marquill_add_product_installer, is the
# file of product values of a payload judged already. WINGET_IDENTIFIER and INSTALLER_URL (the
# address the signed installer is downloaded from) have the build write the winget package's
# manifests beside the installer once it is signed (internal/Winget.cmake); an identifier winget
# would refuse stops the configure.
#
# LIBRARY_OUTSIDE (default MARQUILL_LIBRARY_OUTSIDE, AUTO) puts the payload's content library into data
# files beside the executable, <INSTALLER_NAME>-1.bin, -2.bin, ..., each of at most LIBRARY_PART_SIZE bytes
# (default MARQUILL_LIBRARY_PART_SIZE, 2000000000): ON always, AUTO once the payload inflates to more than
# 1 GiB, OFF never. The executable embeds their names, sizes and SHA-256 values; ship them beside it.
#
# Earlier releases took the payload and whether to judge it as the second and third arguments,
# marquill_add_installer (<target> <payload> <ON|OFF> ...): a maker's project may still call it so,
# and is told what to write instead.
function (marquill_add_installer name)
    marquill_signing_keywords (sign_keywords)
    set (value_keywords MAKER LIBRARY_PATTERN INSTALLER_NAME ICON CHECKED_VALUES WINGET_IDENTIFIER INSTALLER_URL
                        LIBRARY_OUTSIDE LIBRARY_PART_SIZE
                        ${sign_keywords})
    set (where "marquill_add_installer (${name})")
    if (ARGC GREATER 2 AND NOT "${ARGV1}" IN_LIST value_keywords
        AND NOT "${ARGV1}" MATCHES "^(PAYLOAD|NO_CHECK|DEPENDS)$")
        cmake_parse_arguments (PARSE_ARGV 3 arg "" "${value_keywords}" "DEPENDS")
        set (arg_PAYLOAD "${ARGV1}")
        set (check "${ARGV2}")
        set (arg_NO_CHECK OFF)
        set (instead "PAYLOAD \"${arg_PAYLOAD}\"")
        if (NOT check)
            set (arg_NO_CHECK ON)
            string (APPEND instead " NO_CHECK")
        endif()
        message (DEPRECATION "${where}: the payload and the check as the second and third arguments are the form "
                 "of earlier releases; write ${instead} in their place")
    else()
        cmake_parse_arguments (PARSE_ARGV 1 arg "NO_CHECK" "PAYLOAD;${value_keywords}" "DEPENDS")
        if (NOT "PAYLOAD" IN_LIST ARGN)
            message (FATAL_ERROR "${where}: PAYLOAD <folder or .zip> is required")
        endif()
        # DEFINED: the value left over may be the earlier form's OFF, which if () takes for false.
        if (DEFINED arg_UNPARSED_ARGUMENTS)
            list (JOIN arg_UNPARSED_ARGUMENTS " " unexpected)
            message (FATAL_ERROR "${where}: unexpected arguments (${unexpected}); NO_CHECK is the keyword that "
                     "embeds a payload unchecked")
        endif()
    endif()
    set (payload "${arg_PAYLOAD}")
    if (payload STREQUAL "")
        message (FATAL_ERROR "${where}: PAYLOAD is given an empty value (an unset variable?)")
    endif()
    set (no_check)
    if (arg_NO_CHECK)
        set (no_check NO_CHECK)
    endif()

    marquill_given_signing (signing ${sign_keywords})
    marquill_repository (root)
    marquill_default_identity (arg_MAKER arg_LIBRARY_PATTERN)
    if (NOT DEFINED arg_INSTALLER_NAME)
        set (arg_INSTALLER_NAME "${name}")
    endif()
    if (NOT DEFINED arg_ICON)
        set (arg_ICON "${MARQUILL_ICON}")
    endif()
    cmake_path (ABSOLUTE_PATH arg_ICON NORMALIZE)
    if (arg_CHECKED_VALUES)
        set (values "${arg_CHECKED_VALUES}")
    else()
        if (NOT arg_DEPENDS AND NOT EXISTS "${payload}")
            message (FATAL_ERROR "The payload '${payload}' does not exist")
        endif()
        marquill_check_payload_now (${name} values "${payload}" "${arg_MAKER}" "${arg_LIBRARY_PATTERN}" ${no_check})
    endif()
    add_library (${name}_payload STATIC "${root}/payload/EmbeddedPayload.cpp")
    target_link_libraries (${name}_payload PRIVATE marquill_core)
    marquill_library_route (library_route part_size "${where}" "${arg_LIBRARY_OUTSIDE}" "${arg_LIBRARY_PART_SIZE}")
    marquill_pack_payload (${name}_payload "${payload}" ${no_check} MAKER "${arg_MAKER}"
                           LIBRARY_PATTERN "${arg_LIBRARY_PATTERN}" DEPENDS ${arg_DEPENDS}
                           LIBRARY_OUTSIDE "${library_route}" LIBRARY_PART_SIZE "${part_size}"
                           DATA_FILES_FOLDER "$<TARGET_FILE_DIR:${name}>" DATA_FILES_NAME "${arg_INSTALLER_NAME}")
    marquill_payload_folder (dir ${name}_payload)
    marquill_maker_identity (identity "${dir}/MakerIdentity.cpp" "${arg_MAKER}" "${arg_LIBRARY_PATTERN}")
    target_sources (${name}_payload PRIVATE "${identity}")

    add_executable (${name} WIN32 "${root}/app/Main.cpp")
    # Where the installer lands under its own name: a configure that refuses its payload later removes
    # that file (marquill_check_payload_now), and scripts/build-windows.sh names it.
    # (One record for each configuration of a multi-configuration generator.)
    set (record "${CMAKE_CURRENT_BINARY_DIR}/${name}_installer.path")
    if (CMAKE_CONFIGURATION_TYPES)
        set (record "${CMAKE_CURRENT_BINARY_DIR}/${name}_installer_$<CONFIG>.path")
    endif()
    file (GENERATE OUTPUT "${record}" CONTENT "$<TARGET_FILE:${name}>")
    target_link_libraries (${name} PRIVATE marquill_core ${name}_payload juce::juce_recommended_warning_flags)
    marquill_brand_installer (${name} "${values}" "${arg_INSTALLER_NAME}" "${arg_ICON}" "${arg_MAKER}")
    if (WIN32)
        marquill_start_with_restricted_library_search (${name})
        # The payload lies in the image: a big product needs the 4 GB that a 32-bit process
        # gets on 64-bit Windows when it says it can use them.
        if (CMAKE_SIZEOF_VOID_P EQUAL 4)
            target_link_options (${name} PRIVATE "-Wl,--large-address-aware")
        endif()
    endif()
    marquill_lay_out_executable (${name})
    marquill_sign_executable (${name} PAYLOAD_ZIP "${dir}/payload.zip" ${signing})
    # After the installer's own signing options have been checked, so that a mistake in them is
    # reported as the installer's.
    marquill_uninstaller_for (${name}_payload "${dir}/payload.zip" "${values}" "${arg_ICON}" "${arg_MAKER}" ${signing})
    set_target_properties (${name} PROPERTIES MARQUILL_PAYLOAD_ZIP "${dir}/payload.zip" MARQUILL_MAKER "${arg_MAKER}")
    if (arg_WINGET_IDENTIFIER OR arg_INSTALLER_URL)
        marquill_winget_manifests (${name} "${arg_WINGET_IDENTIFIER}" "${arg_INSTALLER_URL}")
    endif()
endfunction()

# marquill_add_product_installer (<target> METADATA <folder>
#                                 [VST3_64 <item>] [VST3_32 <item>] [VST_64 <item>] [VST_32 <item>]
#                                 [CLAP_64 <item>] [CLAP_32 <item>]
#                                 [AAX <item>] [STANDALONE_64 <program>] [STANDALONE_32 <program>]
#                                 [CONTENT_LIBRARY <folder>] [NO_CHECK]
#                                 [MAKER <name>] [LIBRARY_PATTERN <pattern>]
#                                 [INSTALLER_NAME <name>] [ICON <file.ico>]
#                                 [WINGET_IDENTIFIER <Maker.Product> INSTALLER_URL <https://...>]
#                                 [LIBRARY_OUTSIDE <AUTO|ON|OFF>] [LIBRARY_PART_SIZE <bytes>]
#                                 [SIGN_PLUGINS] [SIGN_<option> <value>]...)
#
# The installer <target> for a product whose payload the build assembles from its parts, for a
# maker's project that added this repository with add_subdirectory. METADATA is the folder that
# becomes metaData/; its productName.txt names the items ("VST3 64bit/<product>.vst3" and so on).
# An <item> is a JUCE plug-in target (what its JUCE_PLUGIN_ARTEFACT_FILE names, built first) or the
# path of a built plug-in: a VST 3 bundle folder or single file, a VST 2 .dll, a CLAP .clap file, an
# AAX bundle. CLAP_64 and CLAP_32 also take a shared or module library target of the project's own
# (the DLL it builds, whatever its name; JUCE 7 itself builds no CLAP).
# A <program> (the standalone application, installed with its shortcuts) is an executable target
# (a JUCE Standalone target or any add_executable one: its output file goes in as <product>.exe,
# with the .dll files beside it in its output folder) or a path: a program file, taken the same
# way, or a folder taken whole, which must hold <product>.exe.
# Every item is optional, but one at least is needed. NO_CHECK embeds a payload the packer refuses.
# MAKER names the maker's folder (below every default plug-in folder, and in the settings and
# library paths) and LIBRARY_PATTERN the content library's files (";" between patterns); they
# default to MARQUILL_MAKER and MARQUILL_LIBRARY_PATTERN. INSTALLER_NAME names the executable
# (default: the target's name), ICON is its icon (default: MARQUILL_ICON); its version resource names
# the maker and the product. What the call knows now (the metaData folder, the library, the items
# given by path) is judged when the project is configured; the items that targets build are judged
# with the rest when the build packs the payload. WINGET_IDENTIFIER and INSTALLER_URL have the build
# write the winget manifests beside the installer, as marquill_add_installer does.
#
# The installer is a 32-bit Windows program (it finds a 64-bit Windows through WOW64 and the
# "(x86)" Program Files folder), so on Windows it is built by the 32-bit build of the project,
# which cannot make the 64-bit items: they are given by path. The Linux build (the emulated
# Windows) takes targets for every item, but JUCE builds a Linux VST 3 bundle there, which the
# packer refuses as a Windows one: NO_CHECK, or paths, for that.
#
# LIBRARY_OUTSIDE and LIBRARY_PART_SIZE put CONTENT_LIBRARY into data files beside the installer, as
# marquill_add_installer says (by default once the payload inflates to more than 1 GiB).
#
# The SIGN_<option> keywords sign the installer (marquill_sign_executable); SIGN_PLUGINS (or
# MARQUILL_SIGN_PLUGINS) also signs the payload's VST 2 DLLs, CLAP files and VST 3 binaries, in the assembled
# copy, before they are packed. The AAX bundle is left as its own toolchain signed it.
# The part of a standalone program that an executable target builds: its output file, which the
# payload holds as <product>.exe beside the DLLs of its output folder. Sets program_part.
function (marquill_program_target_part where keyword program_target name)
    get_target_property (type "${program_target}" TYPE)
    if (NOT type STREQUAL "EXECUTABLE")
        message (FATAL_ERROR "${where}: ${keyword} names the target '${program_target}', a ${type}: it takes a "
                 "program (a JUCE Standalone target, or an add_executable one) or a path")
    endif()
    if (WIN32 AND keyword STREQUAL "STANDALONE_64")
        message (FATAL_ERROR "${where}: ${keyword} names the target '${program_target}', which this 32-bit build "
                 "makes 32-bit: give the path of what your 64-bit build makes instead")
    endif()
    set (program_part "-D${keyword}=$<TARGET_FILE:${program_target}>" PARENT_SCOPE)
endfunction()

function (marquill_add_product_installer target)
    set (item_keywords VST3_64 VST3_32 VST_64 VST_32 CLAP_64 CLAP_32 AAX STANDALONE_64 STANDALONE_32)
    marquill_signing_keywords (sign_keywords)
    cmake_parse_arguments (PARSE_ARGV 1 arg "NO_CHECK;SIGN_PLUGINS"
                           "METADATA;${item_keywords};CONTENT_LIBRARY;MAKER;LIBRARY_PATTERN;INSTALLER_NAME;ICON;WINGET_IDENTIFIER;INSTALLER_URL;${sign_keywords};LIBRARY_OUTSIDE;LIBRARY_PART_SIZE"
                           "")
    marquill_repository (root)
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
        if ("${ARGV${i}}" IN_LIST item_keywords OR "${ARGV${i}}" MATCHES "^(CONTENT_LIBRARY|MAKER|LIBRARY_PATTERN|INSTALLER_NAME|ICON|WINGET_IDENTIFIER|INSTALLER_URL)$")
            math (EXPR next "${i} + 1")
            if (next GREATER last OR "${ARGV${next}}" STREQUAL "")
                message (FATAL_ERROR "${where}: ${ARGV${i}} is given an empty value (an unset variable?)")
            endif()
        endif()
    endforeach()

    # Before the payload is judged: a refused identifier is reported in seconds.
    marquill_check_winget ("${where}" "${arg_WINGET_IDENTIFIER}" "${arg_INSTALLER_URL}")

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

    set (assemble "${root}/cmake/internal/AssemblePayload.cmake")
    set (payload "${CMAKE_CURRENT_BINARY_DIR}/${target}_assembled")
    set (assembled "${payload}.assembled")
    set (parts "-DMETADATA=${arg_METADATA}")
    set (depends)
    set (given)
    # What each part will be named in the payload, for the check now.
    set (check_parts "metaData=${arg_METADATA}")
    set (check_pending)
    set (archive_VST3_64 "VST3 64bit/${product}.vst3")
    set (archive_VST3_32 "VST3 32bit/${product}.vst3")
    set (archive_VST_64 "VST 64bit/${product}.dll")
    set (archive_VST_32 "VST 32bit/${product}.dll")
    set (archive_CLAP_64 "CLAP 64bit/${product}.clap")
    set (archive_CLAP_32 "CLAP 32bit/${product}.clap")
    set (archive_AAX "AAX/${product}.aaxplugin")
    set (archive_STANDALONE_64 "Standalone 64bit")
    set (archive_STANDALONE_32 "Standalone 32bit")
    set (archive_CONTENT_LIBRARY ContentLibrary)

    foreach (keyword IN LISTS item_keywords ITEMS CONTENT_LIBRARY)
        set (part "${arg_${keyword}}")
        if (part STREQUAL "")
            continue()
        endif()

        if (TARGET "${part}" AND keyword MATCHES "^STANDALONE_")
            marquill_program_target_part ("${where}" ${keyword} "${part}" "${archive_${keyword}}/${product}.exe")
            list (APPEND parts "${program_part}")
            list (APPEND depends "${part}")
            list (APPEND check_pending "${archive_${keyword}}/${product}.exe")
        elseif (TARGET "${part}" AND NOT keyword STREQUAL "CONTENT_LIBRARY")
            get_target_property (artefact "${part}" JUCE_PLUGIN_ARTEFACT_FILE)
            get_target_property (kind "${part}" JUCE_TARGET_KIND_STRING)
            get_target_property (type "${part}" TYPE)
            string (REGEX REPLACE "_(32|64)$" "" expected_kind "${keyword}")
            set (artefact_file "$<GENEX_EVAL:$<TARGET_PROPERTY:${part},JUCE_PLUGIN_ARTEFACT_FILE>>")
            if (NOT artefact AND keyword MATCHES "^CLAP_" AND type MATCHES "^(SHARED|MODULE)_LIBRARY$")
                # A CLAP is one DLL: the library's own file, which the payload names after the product.
                set (artefact_file "$<TARGET_FILE:${part}>")
            elseif (NOT artefact AND keyword MATCHES "^CLAP_")
                message (FATAL_ERROR "${where}: ${keyword} names the target '${part}', which is no shared or "
                         "module library and has no JUCE_PLUGIN_ARTEFACT_FILE: give the library target that "
                         "builds the .clap, or its path")
            elseif (NOT artefact)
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
            list (APPEND parts "-D${keyword}=${artefact_file}")
            list (APPEND depends "${part}")
            if (keyword STREQUAL "AAX")
                list (APPEND check_pending "${archive_AAX}/Contents/x64/${product}.aaxplugin")
            else()
                list (APPEND check_pending "${archive_${keyword}}")
            endif()
        else()
            if (NOT part MATCHES "[/\\]" AND NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${part}")
                message (FATAL_ERROR "${where}: ${keyword} '${part}' names no target (yet: define your plug-in "
                         "targets before this call) and no path")
            endif()
            cmake_path (ABSOLUTE_PATH part NORMALIZE)
            if (keyword STREQUAL "CONTENT_LIBRARY" AND EXISTS "${part}" AND NOT IS_DIRECTORY "${part}")
                message (FATAL_ERROR "${where}: CONTENT_LIBRARY '${part}' is a file: give the library's folder, "
                         "which becomes ContentLibrary/ (an archive of it would be one file named ContentLibrary, "
                         "and the installer's library page would find nothing in it)")
            endif()
            list (APPEND parts "-D${keyword}=${part}")
            if (keyword MATCHES "^STANDALONE_" AND NOT IS_DIRECTORY "${part}")
                # A program file is judged under the name it gets.
                list (APPEND check_parts "${archive_${keyword}}/${product}.exe=${part}")
            else()
                list (APPEND check_parts "${archive_${keyword}}=${part}")
            endif()
        endif()

        if (keyword IN_LIST item_keywords)
            list (APPEND given ${keyword})
        endif()
    endforeach()

    if (NOT given)
        list (JOIN item_keywords ", " keywords)
        message (FATAL_ERROR "${where}: no plug-in given: name at least one of ${keywords}")
    endif()

    marquill_given_signing (signing ${sign_keywords})
    set (sign_plugins)
    if (arg_SIGN_PLUGINS)
        set (sign_plugins SIGN_PLUGINS)
    endif()
    marquill_plugin_signing_command (sign_plugins_command "${where}" "${payload}" "${product}" ${sign_plugins} ${signing})
    if (sign_plugins_command)
        set (sign_plugins_command COMMAND ${sign_plugins_command})
    endif()

    # Assembled at every build (the output is never made), as the payload is packed at every build:
    # a part copied in with an older time is taken all the same.
    set_source_files_properties ("${assembled}" PROPERTIES SYMBOLIC TRUE)
    add_custom_command (OUTPUT "${assembled}"
                        COMMAND "${CMAKE_COMMAND}" "-DPAYLOAD=${payload}" "-DPRODUCT=${product}" ${parts}
                                -P "${assemble}"
                        ${sign_plugins_command}
                        DEPENDS "${assemble}" ${depends}
                        COMMENT "Assembling the payload of ${target}"
                        VERBATIM)

    set (no_check)
    if (arg_NO_CHECK)
        set (no_check NO_CHECK)
    endif()
    marquill_default_identity (arg_MAKER arg_LIBRARY_PATTERN)
    marquill_check_payload_now (${target} values "${payload}" "${arg_MAKER}" "${arg_LIBRARY_PATTERN}" ${no_check}
                                PART ${check_parts} PENDING ${check_pending})
    set (branding)
    foreach (option INSTALLER_NAME ICON WINGET_IDENTIFIER INSTALLER_URL LIBRARY_OUTSIDE LIBRARY_PART_SIZE)
        if (DEFINED arg_${option})
            list (APPEND branding ${option} "${arg_${option}}")
        endif()
    endforeach()
    marquill_add_installer (${target} PAYLOAD "${payload}" ${no_check} MAKER "${arg_MAKER}"
                            LIBRARY_PATTERN "${arg_LIBRARY_PATTERN}" DEPENDS "${assembled}" CHECKED_VALUES "${values}"
                            ${branding} ${signing})
endfunction()

# marquill_sign_executable (<target> [PAYLOAD_ZIP <archive>] [SIGN_<option> <value>]...)
#
# Signs the Windows executable <target> as the last step of its build (SHA-256; the product's
# full name from PAYLOAD_ZIP's metaData, read as the installer reads it, and SIGN_URL in the
# signature), verifies the signature and fails the build when it does not verify. Without a key
# (a SIGN_ keyword or a MARQUILL_SIGN_ cache variable) it does nothing.
function (marquill_sign_executable target)
    set (where "marquill_sign_executable (${target})")
    cmake_parse_arguments (PARSE_ARGV 1 arg "" "PAYLOAD_ZIP" "")
    marquill_signing_command (command "${where}" ${arg_UNPARSED_ARGUMENTS})
    if (NOT command)
        return()
    endif()
    marquill_require_windows_signing ("${where}")
    if (arg_PAYLOAD_ZIP)
        list (APPEND command --payload-zip "${arg_PAYLOAD_ZIP}")
    endif()
    set_target_properties (${target} PROPERTIES MARQUILL_SIGNING_COMMAND "${command}")
    # After whatever else this folder adds to the target's build: a step after the signature would
    # break it.
    cmake_language (EVAL CODE "cmake_language (DEFER CALL marquill_add_signing_step [[${target}]])")
endfunction()
