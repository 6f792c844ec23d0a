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
# gave it. A target of its own (<installer target>_winget, built by default) runs after the
# installer's last step, the signature, so that InstallerSha256 is that of the file shipped.
function (marquill_winget_manifests target identifier url)
    set (where "marquill_add_installer (${target})")
    marquill_check_winget ("${where}" "${identifier}" "${url}")
    marquill_repository (root)
    marquill_python (python)
    get_target_property (payload_zip ${target} MARQUILL_PAYLOAD_ZIP)
    get_target_property (maker ${target} MARQUILL_MAKER)
    set (script "${root}/tools/winget_manifests.py")
    set (exit_codes "${root}/session/CommandLineOptions.h")
    set (stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_winget.stamp")
    string (REPLACE ";" "$<SEMICOLON>" maker "${maker}")
    add_custom_command (OUTPUT "${stamp}"
                        COMMAND "${python}" -B "${script}" --identifier "${identifier}" --installer-url "${url}"
                                --installer "$<TARGET_FILE:${target}>" --payload-zip "${payload_zip}"
                                --maker "${maker}" --exit-codes "${exit_codes}" --out "$<TARGET_FILE_DIR:${target}>"
                        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
                        DEPENDS ${target} "${payload_zip}" "${script}" "${exit_codes}"
                        COMMENT "Writing the winget manifests of ${target}"
                        VERBATIM)
    add_custom_target (${target}_winget ALL DEPENDS "${stamp}")
endfunction()
