# The manifests of a winget package for an installer, written by the build beside it
# (tools/winget_manifests.py): every value comes from the payload the installer embeds, its maker,
# the exit codes the program defines and the installer's own bytes, once it is signed.

set (MARQUILL_WINGET_IDENTIFIER "" CACHE STRING
     "The winget package identifier of the installer for MARQUILL_PAYLOAD (<Maker>.<Product>, no blanks): the build writes its manifests")
set (MARQUILL_INSTALLER_URL "" CACHE STRING
     "The https:// address the signed installer for MARQUILL_PAYLOAD is downloaded from, for its winget manifests")

# marquill_check_winget (<where> <identifier> <url>): stops the configure when winget would refuse
# the identifier or the address, saying its rule, or when only one of the two is given.
function (marquill_check_winget where identifier url)
    if (identifier STREQUAL "" AND url STREQUAL "")
        return()
    endif()
    if (url STREQUAL "")
        message (FATAL_ERROR "${where}: the winget identifier '${identifier}' is given without the address the "
                 "installer is downloaded from: give INSTALLER_URL (MARQUILL_INSTALLER_URL) too")
    endif()
    if (identifier STREQUAL "")
        message (FATAL_ERROR "${where}: INSTALLER_URL (MARQUILL_INSTALLER_URL) is given for the winget manifests, "
                 "but no identifier: give WINGET_IDENTIFIER (MARQUILL_WINGET_IDENTIFIER) too, as BrightwaterAudio.Lumen")
    endif()
    marquill_repository (root)
    marquill_python (python)
    execute_process (COMMAND "${python}" -B "${root}/tools/winget_manifests.py" --check-identifier=${identifier}
                             --installer-url=${url}
                     ERROR_VARIABLE problem ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ENCODING UTF-8)
    if (failed)
        message (FATAL_ERROR "${where}: ${problem}")
    endif()
endfunction()

# marquill_winget_manifests (<installer target> <identifier> <url>): once the installer is built
# and signed, writes <identifier>.yaml, <identifier>.installer.yaml and
# <identifier>.locale.en-US.yaml beside it, for the payload and maker that marquill_add_installer
# gave it. The step is the installer's own last one, after its signature: however the installer
# is built (its target alone, as README tells, or signed again), the manifests beside it hold the
# hash of the file shipped. It is added when the installer's folder has been read to its end, as
# the signing step is, so that it comes after that one.
function (marquill_winget_manifests target identifier url)
    set (where "marquill_add_installer (${target})")
    marquill_check_winget ("${where}" "${identifier}" "${url}")
    get_target_property (given ${target} MARQUILL_WINGET_IDENTIFIER)
    if (given)
        get_target_property (given_url ${target} MARQUILL_WINGET_URL)
        if (NOT given STREQUAL identifier OR NOT given_url STREQUAL url)
            message (FATAL_ERROR "${where}: its winget manifests are written for '${given}' (${given_url}) already")
        endif()
        return()
    endif()
    set_target_properties (${target} PROPERTIES MARQUILL_WINGET_IDENTIFIER "${identifier}" MARQUILL_WINGET_URL "${url}")
    get_target_property (folder ${target} SOURCE_DIR)
    cmake_language (EVAL CODE "cmake_language (DEFER DIRECTORY [[${folder}]] CALL marquill_add_winget_step [[${target}]])")
endfunction()

# The step that marquill_winget_manifests asked for, added to <target>'s build after its signing step.
function (marquill_add_winget_step target)
    marquill_repository (root)
    marquill_python (python)
    get_target_property (identifier ${target} MARQUILL_WINGET_IDENTIFIER)
    get_target_property (url ${target} MARQUILL_WINGET_URL)
    get_target_property (payload_zip ${target} MARQUILL_PAYLOAD_ZIP)
    get_target_property (maker ${target} MARQUILL_MAKER)
    string (REPLACE ";" "$<SEMICOLON>" maker "${maker}")
    # Where the manifests land, beside the installer's own record: a configure that refuses the
    # payload later removes them with the installer (marquill_check_payload_now).
    set (record "${CMAKE_CURRENT_BINARY_DIR}/${target}_winget.path")
    if (CMAKE_CONFIGURATION_TYPES)
        set (record "${CMAKE_CURRENT_BINARY_DIR}/${target}_winget_$<CONFIG>.path")
    endif()
    set (manifests)
    foreach (suffix "" .installer .locale.en-US)
        string (APPEND manifests "$<TARGET_FILE_DIR:${target}>/${identifier}${suffix}.yaml\n")
    endforeach()
    file (GENERATE OUTPUT "${record}" CONTENT "${manifests}")
    add_custom_command (TARGET ${target} POST_BUILD
                        COMMAND "${python}" -B "${root}/tools/winget_manifests.py" --identifier=${identifier}
                                --installer-url=${url} --installer "$<TARGET_FILE:${target}>"
                                --payload-zip "${payload_zip}" --maker "${maker}"
                                --exit-codes "${root}/session/CommandLineOptions.h" --out "$<TARGET_FILE_DIR:${target}>"
                        COMMENT "Writing the winget manifests of ${target}"
                        VERBATIM)
endfunction()
