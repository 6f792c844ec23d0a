# Run at build time by marquill_add_product_installer (cmake -P): makes the payload folder PAYLOAD
# afresh from a product's parts, each under the name the installer looks for.
#   -DPAYLOAD=<folder> -DPRODUCT=<product name> -DMETADATA=<folder>, and for the parts given
#   -DVST3_64= -DVST3_32= -DVST_64= -DVST_32= -DCLAP_64= -DCLAP_32= -DAAX= -DCONTENT_LIBRARY= (each a file or
#   a folder), -DSTANDALONE_64= -DSTANDALONE_32= (a program file, or a folder that holds the program).
# A folder's links are copied as links, for the packer to check that they stay inside their item.

# Copies SOURCE, a file or a folder, to DESTINATION (the name it gets, not the folder it goes in).
function (copy_part keyword source destination)
    if (IS_DIRECTORY "${source}")
        file (MAKE_DIRECTORY "${destination}")
        file (COPY "${source}/" DESTINATION "${destination}")
    elseif (EXISTS "${source}")
        cmake_path (GET destination PARENT_PATH folder)
        file (MAKE_DIRECTORY "${folder}")
        file (COPY_FILE "${source}" "${destination}")
    else()
        message (FATAL_ERROR "Marquill: ${keyword} '${source}' does not exist (is it built?)")
    endif()
endfunction()

set (keywords METADATA CONTENT_LIBRARY VST3_64 VST3_32 VST_64 VST_32 CLAP_64 CLAP_32 AAX)
set (names metaData ContentLibrary "VST3 64bit/${PRODUCT}.vst3" "VST3 32bit/${PRODUCT}.vst3"
     "VST 64bit/${PRODUCT}.dll" "VST 32bit/${PRODUCT}.dll" "CLAP 64bit/${PRODUCT}.clap" "CLAP 32bit/${PRODUCT}.clap"
     "AAX/${PRODUCT}.aaxplugin")

file (REMOVE_RECURSE "${PAYLOAD}")
foreach (keyword name IN ZIP_LISTS keywords names)
    if (DEFINED ${keyword})
        copy_part (${keyword} "${${keyword}}" "${PAYLOAD}/${name}")
    endif()
endforeach()

# A standalone program's folder: a folder is taken whole; a program file goes in as <product>.exe,
# with the DLLs beside it that it loads.
set (program_keywords STANDALONE_64 STANDALONE_32)
set (program_folders "Standalone 64bit" "Standalone 32bit")
foreach (keyword folder IN ZIP_LISTS program_keywords program_folders)
    if (NOT DEFINED ${keyword})
        continue()
    endif()
    set (source "${${keyword}}")
    if (IS_DIRECTORY "${source}")
        copy_part (${keyword} "${source}" "${PAYLOAD}/${folder}")
        continue()
    endif()
    copy_part (${keyword} "${source}" "${PAYLOAD}/${folder}/${PRODUCT}.exe")
    cmake_path (GET source PARENT_PATH beside)
    file (GLOB libraries LIST_DIRECTORIES false "${beside}/*.dll" "${beside}/*.DLL")
    foreach (library IN LISTS libraries)
        cmake_path (GET library FILENAME library_name)
        file (COPY_FILE "${library}" "${PAYLOAD}/${folder}/${library_name}")
    endforeach()
endforeach()
