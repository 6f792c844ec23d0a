# What makes an installer the maker's own: its file name, icon and version resource, and the check of
# its payload when the build is configured, before anything compiles.

# Marquill's own version (project () in the top-level CMakeLists.txt, which loads this file), kept as
# a global property: a maker's project calls these functions from its own folders, whose
# PROJECT_VERSION is the maker's.
set_property (GLOBAL PROPERTY MARQUILL_VERSION "${PROJECT_VERSION}")

set (MARQUILL_INSTALLER_NAME "Marquill" CACHE STRING "The installer's file name, without .exe")
cmake_path (SET marquill_default_icon NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../../resources/Marquill.ico")
set (MARQUILL_ICON "${marquill_default_icon}" CACHE FILEPATH "The installer's icon (.ico)")

# Judges a payload now, as the build will when it packs it, so that a payload an installer could only
# fail on stops the configure in seconds, naming the file to correct; its warnings (library files no
# update or uninstallation reaches) are shown. Sets OUT to a file holding the product's name, full name
# and version (JSON). A payload that the build assembles is described by its parts: PART <name>=<path>
# for each part there is now, PENDING <name> for each item a target makes first. With NO_CHECK nothing
# is judged, and the values are read where they can be. QUIET shows the warnings as plain lines.
function (marquill_check_payload_now where out payload maker pattern)
    cmake_parse_arguments (PARSE_ARGV 5 arg "NO_CHECK;QUIET" "" "PART;PENDING")
    marquill_repository (root)
    marquill_python (python)
    set (values "${CMAKE_CURRENT_BINARY_DIR}/${where}_values.json")
    # The ";" of a maker's name or pattern belong to that argument, not between two.
    string (REPLACE ";" "\\;" maker "${maker}")
    string (REPLACE ";" "\\;" pattern "${pattern}")
    set (command "${python}" -B "${root}/tools/pack_payload.py" "${payload}" --check-only --values "${values}"
                 --maker "${maker}" --library-pattern "${pattern}")
    if (arg_NO_CHECK)
        list (APPEND command --no-check)
    endif()

    set (watched)
    set (folders)
    if (arg_PART)
        foreach (part IN LISTS arg_PART)
            list (APPEND command --part "${part}")
            if (part MATCHES "^metaData=(.*)$")
                list (APPEND folders "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        foreach (item IN LISTS arg_PENDING)
            list (APPEND command --pending "${item}")
        endforeach()
    elseif (IS_DIRECTORY "${payload}")
        list (APPEND folders "${payload}/metaData")
    elseif (EXISTS "${payload}")
        list (APPEND watched "${payload}")
    else()
        # Made by the build itself: only the build can judge it.
        file (WRITE "${values}" "{\"product\": \"\", \"fullName\": \"\", \"version\": \"\"}")
        set (${out} "${values}" PARENT_SCOPE)
        return()
    endif()

    # A changed value configures again, so that the version resource follows it.
    foreach (folder IN LISTS folders)
        if (IS_DIRECTORY "${folder}")
            file (GLOB files LIST_DIRECTORIES false "${folder}/*")
            list (APPEND watched "${folder}" ${files})
        endif()
    endforeach()
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})

    execute_process (COMMAND ${command} OUTPUT_VARIABLE warnings ERROR_VARIABLE problem RESULT_VARIABLE failed
                     OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE ENCODING UTF-8)
    # The packer's lines begin with "Marquill:" already; the target's name is said before them only
    # when it is not that word again.
    set (named "${where}: ")
    if (where STREQUAL "Marquill")
        set (named)
    endif()
    if (failed)
        # An installer built from this payload before would be left looking finished: it goes, so that
        # only a build that passes leaves one.
        file (GLOB records "${CMAKE_CURRENT_BINARY_DIR}/${where}_installer.path"
                           "${CMAKE_CURRENT_BINARY_DIR}/${where}_installer_*.path")
        foreach (record IN LISTS records)
            file (READ "${record}" installer)
            if (EXISTS "${installer}")
                file (REMOVE "${installer}")
                string (APPEND problem "\nThe installer built before, ${installer}, is removed.")
            endif()
        endforeach()
        # So do the winget manifests written for it, which would name its hash.
        file (GLOB records "${CMAKE_CURRENT_BINARY_DIR}/${where}_winget.path"
                           "${CMAKE_CURRENT_BINARY_DIR}/${where}_winget_*.path")
        foreach (record IN LISTS records)
            file (STRINGS "${record}" manifests ENCODING UTF-8)
            foreach (manifest IN LISTS manifests)
                if (EXISTS "${manifest}")
                    file (REMOVE "${manifest}")
                    string (APPEND problem "\nThe winget manifest written before, ${manifest}, is removed.")
                endif()
            endforeach()
        endforeach()
        message (FATAL_ERROR "${named}${problem}")
    endif()
    if (named AND warnings)
        set (warnings "${named}\n${warnings}")
    endif()
    if (warnings AND arg_QUIET)
        message (STATUS "${warnings}")
    elseif (warnings)
        message (WARNING "${warnings}")
    endif()
    if (NOT arg_NO_CHECK)
        file (READ "${values}" json)
        string (JSON summary GET "${json}" summary)
        if (NOT named)
            set (named "Marquill: ")
        endif()
        message (STATUS "${named}${summary}")
    endif()
    set (${out} "${values}" PARENT_SCOPE)
endfunction()

# TEXT as a string of a resource script: one line, quotes doubled, backslashes escaped.
function (marquill_rc_string out text)
    string (REGEX REPLACE "[\r\n\t]+" " " text "${text}")
    string (STRIP "${text}" text)
    string (REPLACE "\\" "\\\\" text "${text}")
    string (REPLACE "\"" "\"\"" text "${text}")
    set (${out} "${text}" PARENT_SCOPE)
endfunction()

# TEXT as XML character data.
function (marquill_xml_text out text)
    string (REGEX REPLACE "[\r\n\t]+" " " text "${text}")
    string (STRIP "${text}" text)
    string (REPLACE "&" "&amp;" text "${text}")
    string (REPLACE "<" "&lt;" text "${text}")
    string (REPLACE ">" "&gt;" text "${text}")
    set (${out} "${text}" PARENT_SCOPE)
endfunction()

# The four numbers of VERSION that Windows shows in a file's details and reads in a manifest: the
# leading numbers of the version text, each at most 65535, zeros for those it lacks.
function (marquill_version_numbers out version)
    string (REGEX MATCH "^[0-9]+(\\.[0-9]+)*" numbers "${version}")
    string (REPLACE "." ";" numbers "${numbers}")
    list (LENGTH numbers count)
    set (version_numbers)
    foreach (i RANGE 3)
        set (n 0)
        if (i LESS count)
            list (GET numbers ${i} n)
            string (REGEX REPLACE "^0+([0-9])" "\\1" n "${n}")
            string (LENGTH "${n}" digits)
            if (digits GREATER 5 OR n GREATER 65535)
                set (n 65535)
            endif()
        endif()
        list (APPEND version_numbers ${n})
    endforeach()
    set (${out} ${version_numbers} PARENT_SCOPE)
endfunction()

# Gives the Windows executable TARGET, whose file is NAME.exe, the ICON and the version resource and
# manifest that name COMPANY, PRODUCT (its full name), DESCRIPTION and VERSION. The manifest's own
# identity is Marquill's, at Marquill's version.
function (marquill_version_resource target name icon company product description version)
    marquill_repository (root)
    marquill_version_numbers (numbers "${version}")
    list (JOIN numbers ", " MARQUILL_RC_VERSION_NUMBERS)
    get_property (marquill_version GLOBAL PROPERTY MARQUILL_VERSION)
    marquill_version_numbers (numbers "${marquill_version}")
    list (JOIN numbers "." MARQUILL_MANIFEST_VERSION)

    set (dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
    marquill_rc_string (MARQUILL_RC_COMPANY "${company}")
    marquill_rc_string (MARQUILL_RC_PRODUCT "${product}")
    marquill_rc_string (MARQUILL_RC_DESCRIPTION "${description}")
    marquill_rc_string (MARQUILL_RC_VERSION "${version}")
    marquill_rc_string (MARQUILL_RC_INTERNAL_NAME "${name}")
    marquill_rc_string (MARQUILL_RC_FILE_NAME "${name}.exe")
    marquill_rc_string (MARQUILL_RC_ICON "${icon}")
    marquill_rc_string (MARQUILL_RC_MANIFEST "${dir}/installer.manifest")
    marquill_xml_text (MARQUILL_MANIFEST_DESCRIPTION "${description}")

    configure_file ("${root}/resources/Marquill.manifest.in" "${dir}/installer.manifest" @ONLY)
    configure_file ("${root}/resources/Marquill.rc.in" "${dir}/installer.rc" @ONLY)
    set_source_files_properties ("${dir}/installer.rc" PROPERTIES OBJECT_DEPENDS "${dir}/installer.manifest;${icon}")
    target_sources (${target} PRIVATE "${dir}/installer.rc")
endfunction()

# The product's name, full name and version in VALUES (a file of marquill_check_payload_now), for
# a version resource. A payload embedded unchecked may have no values: Marquill's own stand in.
function (marquill_product_values product_out full_name_out version_out values)
    file (READ "${values}" json)
    string (JSON product GET "${json}" product)
    string (JSON full_name GET "${json}" fullName)
    string (JSON version GET "${json}" version)
    if (product STREQUAL "")
        set (product "Marquill")
        set (full_name "Marquill")
    endif()
    if (version STREQUAL "")
        get_property (version GLOBAL PROPERTY MARQUILL_VERSION)
    endif()
    set (${product_out} "${product}" PARENT_SCOPE)
    set (${full_name_out} "${full_name}" PARENT_SCOPE)
    set (${version_out} "${version}" PARENT_SCOPE)
endfunction()

# Names the installer TARGET's file NAME and, on Windows, gives it ICON and the version resource made
# from the product values in VALUES (a file of marquill_check_payload_now): the company is MAKER, the
# product the product's full name, the description "<product> installer", both versions version.txt's.
function (marquill_brand_installer target values name icon maker)
    if (name STREQUAL "" OR name MATCHES "[<>:\"/\\|?*]" OR name MATCHES "[. ]$" OR name MATCHES "^ ")
        message (FATAL_ERROR "${target}: the installer name '${name}' cannot be a Windows file name")
    endif()
    set_target_properties (${target} PROPERTIES OUTPUT_NAME "${name}")

    if (NOT WIN32)
        return()
    endif()

    cmake_path (ABSOLUTE_PATH icon NORMALIZE)
    if (NOT EXISTS "${icon}" OR IS_DIRECTORY "${icon}")
        message (FATAL_ERROR "${target}: the icon '${icon}' does not exist (give an .ico file)")
    endif()
    if (icon MATCHES "\"")
        message (FATAL_ERROR "${target}: the icon's path '${icon}' holds a '\"', which a resource script cannot carry")
    endif()
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${icon}")

    marquill_product_values (product full_name version "${values}")
    marquill_version_resource (${target} "${name}" "${icon}" "${maker}" "${full_name}" "${product} installer"
                               "${version}")
endfunction()
