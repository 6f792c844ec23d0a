# Where a product's content library goes: inside the executable, as every payload did, or into data
# files beside it (<installer name>-1.bin, -2.bin, ...), whose names, sizes and SHA-256 values the
# executable embeds. The packer decides at every build; these are what it is told.
set (MARQUILL_LIBRARY_OUTSIDE "AUTO" CACHE STRING
     "Where the content library goes: ON into data files beside the installer, OFF inside it, AUTO into data files once the payload inflates to more than 1 GiB")
set_property (CACHE MARQUILL_LIBRARY_OUTSIDE PROPERTY STRINGS AUTO ON OFF)
set (MARQUILL_LIBRARY_PART_SIZE "2000000000" CACHE STRING
     "The largest data file of a content library outside the installer, in bytes")

# The route and part size of a call (LIBRARY_OUTSIDE and LIBRARY_PART_SIZE, else the cache's), checked,
# into route_out and size_out.
function (marquill_library_route route_out size_out where route size)
    if ("${route}" STREQUAL "")
        set (route "${MARQUILL_LIBRARY_OUTSIDE}")
    endif()
    if ("${size}" STREQUAL "")
        set (size "${MARQUILL_LIBRARY_PART_SIZE}")
    endif()
    string (TOUPPER "${route}" route)
    # A truth value CMake knows (TRUE, YES, 1) means what ON does.
    if (NOT route MATCHES "^(AUTO|ON|OFF)$")
        if (route)
            set (route ON)
        else()
            set (route OFF)
        endif()
    endif()
    if (NOT size MATCHES "^[1-9][0-9]*$")
        message (FATAL_ERROR "${where}: LIBRARY_PART_SIZE '${size}' is no number of bytes (the largest data file, "
                 "default 2000000000)")
    endif()
    set (${route_out} "${route}" PARENT_SCOPE)
    set (${size_out} "${size}" PARENT_SCOPE)
endfunction()
