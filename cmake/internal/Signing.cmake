# Authenticode signing of the Windows programs this build makes, and of a product's plug-in
# binaries before they are packed, with osslsigncode (marquill_sign.py beside this file runs it).
#
# The key is one of: a PKCS#12 file; a certificate and a key file; a key on a PKCS#11 token or
# cloud HSM (module and key id) with its certificate there or in a file. Its password, or the
# token's PIN, comes only from the environment variable MARQUILL_SIGN_PASSWORD_ENV names, read when
# the build signs: the build's files hold that name, never the password.
#
# Every SIGN_<option> keyword of the functions in Marquill.cmake defaults to the cache variable
# MARQUILL_SIGN_<option> below. Without a key nothing is signed.

set (MARQUILL_SIGN_PKCS12 "" CACHE FILEPATH "Sign the installers with the certificate and key of this PKCS#12 file")
set (MARQUILL_SIGN_CERTIFICATE "" CACHE FILEPATH
     "Sign the installers with this certificate (PEM or DER) and MARQUILL_SIGN_KEY, or with a PKCS#11 key")
set (MARQUILL_SIGN_KEY "" CACHE FILEPATH "The private key file of MARQUILL_SIGN_CERTIFICATE")
set (MARQUILL_SIGN_PKCS11_MODULE "" CACHE FILEPATH
     "Sign the installers with a key of this PKCS#11 module (a token's or a cloud HSM's library)")
set (MARQUILL_SIGN_PKCS11_KEY "" CACHE STRING "The key's id or pkcs11: URI in MARQUILL_SIGN_PKCS11_MODULE")
set (MARQUILL_SIGN_PKCS11_CERTIFICATE "" CACHE STRING
     "The certificate's id or pkcs11: URI in MARQUILL_SIGN_PKCS11_MODULE (or MARQUILL_SIGN_CERTIFICATE, a file)")
set (MARQUILL_SIGN_PASSWORD_ENV "" CACHE STRING
     "The name of the environment variable that holds the key's password or the token's PIN when the build runs")
set (MARQUILL_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp servers (a list: each goes to osslsigncode -ts)")
set (MARQUILL_SIGN_URL "" CACHE STRING "The web address the signature gives beside the product's name")
set (MARQUILL_SIGN_TSA_CERTIFICATE "" CACHE FILEPATH
     "Timestamp offline with this authority's certificate and MARQUILL_SIGN_TSA_KEY (for tests)")
set (MARQUILL_SIGN_TSA_KEY "" CACHE FILEPATH "The key of MARQUILL_SIGN_TSA_CERTIFICATE")
set (MARQUILL_SIGN_CA_FILE "" CACHE FILEPATH
     "The certificates a signature and its timestamp are verified against (default: the system's)")
option (MARQUILL_SIGN_PLUGINS "Sign the VST 2 and VST 3 binaries that marquill_add_product_installer packs" OFF)

# marquill_signing_options (<out>): the options that take a value. A function, not a variable: a
# maker's project calls the functions from folders that do not see this folder's variables.
function (marquill_signing_options out)
    set (${out} PKCS12 CERTIFICATE KEY PKCS11_MODULE PKCS11_KEY PKCS11_CERTIFICATE PASSWORD_ENV
         TIMESTAMP_URL URL TSA_CERTIFICATE TSA_KEY CA_FILE PARENT_SCOPE)
endfunction()

# marquill_signing_keywords (<out>): the SIGN_<option> keywords, each taking a value.
function (marquill_signing_keywords out)
    marquill_signing_options (options)
    list (TRANSFORM options PREPEND SIGN_)
    set (${out} ${options} PARENT_SCOPE)
endfunction()

# marquill_given_signing (<out> <keyword>...): those of the keywords that the calling function's
# cmake_parse_arguments (prefix arg) was given, each followed by its value. A ";" in a value (a
# pkcs11: URI has them) is passed on as $<SEMICOLON>, so that the value stays one argument up to
# the command that signs; only the timestamp servers are a list.
macro (marquill_given_signing out)
    set (${out})
    foreach (keyword ${ARGN})
        if (DEFINED arg_${keyword})
            if (keyword STREQUAL "SIGN_TIMESTAMP_URL")
                list (APPEND ${out} ${keyword} "${arg_${keyword}}")
            else()
                string (REPLACE ";" "$<SEMICOLON>" marquill_given_value "${arg_${keyword}}")
                list (APPEND ${out} ${keyword} "${marquill_given_value}")
            endif()
        endif()
    endforeach()
endmacro()

# marquill_without_pin (<out> <uri>): the pkcs11: URI without its pin-value attribute (in its path,
# between ";", or in its query, between "&").
function (marquill_without_pin out uri)
    string (REGEX REPLACE ";[Pp][Ii][Nn]-[Vv][Aa][Ll][Uu][Ee]=[^;?]*" "" uri "${uri}")
    string (REGEX REPLACE "^(pkcs11:)[Pp][Ii][Nn]-[Vv][Aa][Ll][Uu][Ee]=[^;?]*;?" "\\1" uri "${uri}")
    string (REGEX REPLACE "([?&])[Pp][Ii][Nn]-[Vv][Aa][Ll][Uu][Ee]=[^&]*&?" "\\1" uri "${uri}")
    string (REGEX REPLACE "[?&]$" "" uri "${uri}")
    set (${out} "${uri}" PARENT_SCOPE)
endfunction()

# marquill_signing_command (<out> <where> [SIGN_<option> <value>]...): the arguments of
# marquill_sign.py for these options (each defaulting to its cache variable), or nothing when no
# key is given. Stops the configure on options that cannot sign.
function (marquill_signing_command out where)
    marquill_signing_options (value_options)
    set (options)
    foreach (option IN LISTS value_options)
        list (APPEND options SIGN_${option})
    endforeach()
    cmake_parse_arguments (PARSE_ARGV 2 arg "" "${options}" "")
    if (arg_UNPARSED_ARGUMENTS)
        message (FATAL_ERROR "${where}: unexpected signing arguments (${arg_UNPARSED_ARGUMENTS})")
    endif()
    foreach (option IN LISTS value_options)
        if (DEFINED arg_SIGN_${option})
            set (${option} "${arg_SIGN_${option}}")
        else()
            set (${option} "${MARQUILL_SIGN_${option}}")
        endif()
    endforeach()

    # A PIN written into a pkcs11: URI would be kept in the cache or the build's files. One given
    # to the cache is taken out of it at once, before the configure stops.
    foreach (option PKCS11_KEY PKCS11_CERTIFICATE)
        if (NOT "${${option}}" MATCHES "[Pp][Ii][Nn]-[Vv][Aa][Ll][Uu][Ee]=")
            continue()
        endif()
        if (DEFINED arg_SIGN_${option})
            message (FATAL_ERROR "${where}: SIGN_${option} holds a pkcs11: URI with the token's PIN (pin-value=), "
                     "which would be kept in the build's files: leave it out, and give the PIN through the "
                     "environment variable that SIGN_PASSWORD_ENV names")
        endif()
        marquill_without_pin (stripped "${${option}}")
        get_property (help CACHE MARQUILL_SIGN_${option} PROPERTY HELPSTRING)
        set (MARQUILL_SIGN_${option} "${stripped}" CACHE STRING "${help}" FORCE)
        message (FATAL_ERROR "${where}: MARQUILL_SIGN_${option} held a pkcs11: URI with the token's PIN "
                 "(pin-value=); the PIN is now taken out of the cache, which keeps the URI without it. Give the "
                 "PIN through the environment variable that MARQUILL_SIGN_PASSWORD_ENV names, never in the "
                 "build's configuration")
    endforeach()

    set (sources)
    if (PKCS12)
        list (APPEND sources "a PKCS#12 file (SIGN_PKCS12)")
    endif()
    if (KEY)
        list (APPEND sources "a key file (SIGN_KEY)")
    endif()
    if (PKCS11_MODULE OR PKCS11_KEY)
        list (APPEND sources "a PKCS#11 key (SIGN_PKCS11_MODULE and SIGN_PKCS11_KEY)")
    endif()
    list (LENGTH sources count)
    if (count EQUAL 0)
        foreach (option IN LISTS value_options)
            if (NOT "${${option}}" STREQUAL "")
                message (FATAL_ERROR "${where}: SIGN_${option} is given, but no key to sign with: give SIGN_PKCS12, "
                         "SIGN_CERTIFICATE and SIGN_KEY, or SIGN_PKCS11_MODULE and SIGN_PKCS11_KEY (or the "
                         "MARQUILL_SIGN_... cache variables of the same names)")
            endif()
        endforeach()
        set (${out} "" PARENT_SCOPE)
        return()
    endif()
    if (count GREATER 1)
        list (JOIN sources ", " given)
        message (FATAL_ERROR "${where}: more than one key to sign with is given (${given}): give one")
    endif()
    if (KEY AND NOT CERTIFICATE)
        message (FATAL_ERROR "${where}: SIGN_KEY is given without its certificate, SIGN_CERTIFICATE")
    endif()
    if ((PKCS11_MODULE OR PKCS11_KEY) AND NOT (PKCS11_MODULE AND PKCS11_KEY))
        message (FATAL_ERROR "${where}: a PKCS#11 key needs both SIGN_PKCS11_MODULE and SIGN_PKCS11_KEY")
    endif()
    if (PKCS11_MODULE AND NOT (CERTIFICATE OR PKCS11_CERTIFICATE))
        message (FATAL_ERROR "${where}: a PKCS#11 key needs its certificate: SIGN_PKCS11_CERTIFICATE (on the "
                 "token) or SIGN_CERTIFICATE (a file)")
    endif()
    if (PKCS12 AND CERTIFICATE)
        message (FATAL_ERROR "${where}: SIGN_CERTIFICATE is given with SIGN_PKCS12, which holds the certificate")
    endif()
    if ((TSA_CERTIFICATE OR TSA_KEY) AND NOT (TSA_CERTIFICATE AND TSA_KEY))
        message (FATAL_ERROR "${where}: an offline timestamp authority needs both SIGN_TSA_CERTIFICATE and SIGN_TSA_KEY")
    endif()
    if (TSA_CERTIFICATE AND TIMESTAMP_URL)
        message (FATAL_ERROR "${where}: give a timestamp server (SIGN_TIMESTAMP_URL) or an offline authority "
                 "(SIGN_TSA_CERTIFICATE), not both")
    endif()
    if (PASSWORD_ENV AND NOT PASSWORD_ENV MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        # Only a name belongs here: a password given in its place would be kept in the build's files.
        message (FATAL_ERROR "${where}: SIGN_PASSWORD_ENV takes the name of an environment variable (letters, "
                 "digits and '_'), which holds the password when the build runs; the password itself never "
                 "goes into the build's configuration")
    endif()

    # A missing file is reported now; the build reports one that goes missing later.
    foreach (option PKCS12 CERTIFICATE KEY PKCS11_MODULE TSA_CERTIFICATE TSA_KEY CA_FILE)
        if (NOT "${${option}}" STREQUAL "")
            cmake_path (ABSOLUTE_PATH ${option} NORMALIZE)
            if (NOT EXISTS "${${option}}")
                message (FATAL_ERROR "${where}: the file '${${option}}' of SIGN_${option} does not exist")
            endif()
        endif()
    endforeach()

    find_program (MARQUILL_OSSLSIGNCODE osslsigncode)
    if (NOT MARQUILL_OSSLSIGNCODE)
        message (FATAL_ERROR "${where}: signing needs osslsigncode (Debian's package of that name; "
                 "scripts/install-deps.sh windows installs it)")
    endif()

    set (command --osslsigncode "${MARQUILL_OSSLSIGNCODE}")
    foreach (option PKCS12 CERTIFICATE KEY PKCS11_MODULE PKCS11_KEY PKCS11_CERTIFICATE PASSWORD_ENV URL
                    TSA_CERTIFICATE TSA_KEY CA_FILE)
        if (NOT "${${option}}" STREQUAL "")
            string (TOLOWER "${option}" flag)
            string (REPLACE "_" "-" flag "${flag}")
            # One argument however many ";" it holds (a pkcs11: URI's).
            string (REPLACE ";" "$<SEMICOLON>" value "${${option}}")
            list (APPEND command "--${flag}" "${value}")
        endif()
    endforeach()
    foreach (url IN LISTS TIMESTAMP_URL)
        list (APPEND command --timestamp-url "${url}")
    endforeach()
    set (${out} "${command}" PARENT_SCOPE)
endfunction()

# Signing makes Authenticode signatures, which only Windows programs carry.
function (marquill_require_windows_signing where)
    if (NOT WIN32)
        message (FATAL_ERROR "${where}: signing makes Authenticode signatures of Windows programs, and this build "
                 "makes ${CMAKE_SYSTEM_NAME} ones: give the signing options to the Windows build "
                 "(scripts/build-windows.sh)")
    endif()
endfunction()

# The last step of <target>'s build that marquill_sign_executable asked for, added once the calling
# folder has been read to its end.
function (marquill_add_signing_step target)
    marquill_python (python)
    get_target_property (command ${target} MARQUILL_SIGNING_COMMAND)
    add_custom_command (TARGET ${target} POST_BUILD
                        COMMAND "${python}" -B "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/marquill_sign.py" ${command}
                                --executable "$<TARGET_FILE:${target}>"
                        COMMENT "Signing ${target}"
                        VERBATIM)
endfunction()

# marquill_signed_copy (<out> <source> <copy> PAYLOAD_ZIP <archive> [DEPENDS <target or file>...]
#                       [SIGN_<option> <value>]...)
#
# With a key, adds the command that copies the Windows program <source> to <copy> and signs the
# copy as marquill_sign_executable signs (the product's full name from PAYLOAD_ZIP, SIGN_URL),
# and sets OUT to <copy>; the caller makes a target use it. Without a key it adds nothing and sets
# OUT to <source>. One program serves several products this way, each copy signed with its
# own product's name. The copy is signed again when the source or the archive changes, or the
# signing options do; not when only the key file's contents do (as an installer is signed when it
# is linked): delete the copy then.
function (marquill_signed_copy out source copy)
    set (where "marquill_signed_copy (${copy})")
    cmake_parse_arguments (PARSE_ARGV 3 arg "" "PAYLOAD_ZIP" "DEPENDS")
    marquill_signing_command (command "${where}" ${arg_UNPARSED_ARGUMENTS})
    if (NOT command)
        set (${out} "${source}" PARENT_SCOPE)
        return()
    endif()
    marquill_require_windows_signing ("${where}")
    marquill_python (python)
    add_custom_command (OUTPUT "${copy}"
                        COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${copy}"
                        COMMAND "${python}" -B "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/marquill_sign.py" ${command}
                                --payload-zip "${arg_PAYLOAD_ZIP}" --executable "${copy}"
                        DEPENDS "${source}" "${arg_PAYLOAD_ZIP}" ${arg_DEPENDS}
                        COMMENT "Signing ${copy}"
                        VERBATIM)
    set (${out} "${copy}" PARENT_SCOPE)
endfunction()

# marquill_plugin_signing_command (<out> <where> <payload folder> <product> [SIGN_PLUGINS]
#                                  [SIGN_<option> <value>]...): the command that signs the VST 2,
# CLAP and VST 3 binaries of an assembled payload folder, or nothing when they are not to be signed
# (SIGN_PLUGINS, or MARQUILL_SIGN_PLUGINS, asks for it).
function (marquill_plugin_signing_command out where folder product)
    cmake_parse_arguments (PARSE_ARGV 4 arg "SIGN_PLUGINS" "" "")
    set (${out} "" PARENT_SCOPE)
    if (NOT (arg_SIGN_PLUGINS OR MARQUILL_SIGN_PLUGINS))
        return()
    endif()
    marquill_signing_command (command "${where}" ${arg_UNPARSED_ARGUMENTS})
    if (NOT command)
        message (FATAL_ERROR "${where}: the plug-ins are to be signed (SIGN_PLUGINS or MARQUILL_SIGN_PLUGINS), but "
                 "no key is given: give SIGN_PKCS12, SIGN_CERTIFICATE and SIGN_KEY, or SIGN_PKCS11_MODULE and "
                 "SIGN_PKCS11_KEY (or the MARQUILL_SIGN_... cache variables of the same names)")
    endif()
    marquill_python (python)
    set (${out} "${python}" -B "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/marquill_sign.py" ${command} --plugins-of "${folder}"
         --product "${product}" PARENT_SCOPE)
endfunction()
