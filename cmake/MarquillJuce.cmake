# One JUCE configuration for every target: the modules are compiled once, into marquill_juce.
set (MARQUILL_JUCE_MODULE_NAMES juce_core juce_data_structures juce_events juce_graphics juce_gui_basics)

# Mends the build folder's copy of a JUCE file (the original is never changed). The file is
# written only when the mend is new, so that a second configure rebuilds nothing; a file
# that holds neither text stops the configure, as that JUCE is not the one mended here.
function (marquill_mend_juce file original mended)
    file (READ "${file}" text)
    string (FIND "${text}" "${mended}" done)
    if (done GREATER_EQUAL 0)
        return()
    endif()
    string (FIND "${text}" "${original}" found)
    if (found LESS 0)
        message (FATAL_ERROR "${file} is not the JUCE 7.0.5 file this build mends")
    endif()
    string (REPLACE "${original}" "${mended}" text "${text}")
    file (WRITE "${file}" "${text}")
endfunction()

# A copy made under other mends than these is made again, so that a change of a mend reaches
# every build folder.
file (MD5 "${CMAKE_CURRENT_LIST_FILE}" MARQUILL_JUCE_MENDS)

if (CMAKE_CROSSCOMPILING AND WIN32)
    # Debian's JUCE package refuses a 32-bit target (its version file was made on amd64), so its
    # CMake functions are used directly, on a copy of the modules mended for MinGW. A 64-bit MinGW
    # build uses the same copy: its plug-ins' editors need the v-blank mends below as much as the
    # installer does (under Wine they would otherwise crash or never repaint).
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

    # JUCE 7.0.5 forces a UUID fallback on 32-bit MinGW that no longer compiles there; MinGW's
    # own __uuidof serves.
    marquill_mend_juce ("${copy}/juce_core/native/juce_win32_ComSmartPtr.h"
                        "#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER)" "#if (! defined (_MSC_VER)")

    # A window's repaints are queued and dispatched only when a DXGI v-blank arrives. Where
    # WaitForVBlank fails at once (Wine, some virtual machines and remote sessions) JUCE retries
    # every millisecond forever and the window never repaints after its first paint: there,
    # wait one frame's time and dispatch anyway. Where v-blanks come, nothing changes.
    set (vblank_wait [=[
            if (output->WaitForVBlank() == S_OK)
                triggerAsyncUpdate();
            else
                Thread::sleep (1);
]=])
    set (vblank_wait_or_pace [=[
            // No v-blank here (Wine, some virtual machines, remote sessions): pace at ~60 Hz.
            if (output == nullptr || output->WaitForVBlank() != S_OK)
                Thread::sleep (16);

            triggerAsyncUpdate();
]=])
    marquill_mend_juce ("${copy}/juce_gui_basics/native/juce_win32_Windowing.cpp" "${vblank_wait}" "${vblank_wait_or_pace}")

    # Where DXGI reports no display hardware (remote sessions, some virtual machines, Wine when a
    # call fails), JUCE 7.0.5 uses the factory it did not get, or an adapter or output it was
    # refused, and the program dies at start with an illegal instruction or an access violation.
    # Here such a system has no adapters; a window whose monitor no output shows gets a v-blank
    # thread without an output, which paces its repaints as above (a mend can only change JUCE's
    # own text: each leaves what it wrote alone); such a thread keeps its monitor.
    set (windowing "${copy}/juce_gui_basics/native/juce_win32_Windowing.cpp")
    marquill_mend_juce ("${windowing}"
        "while (factory->EnumAdapters (i, adapter.resetAndGetPointerAddress()) != DXGI_ERROR_NOT_FOUND)"
        "while (factory != nullptr && factory->EnumAdapters (i, adapter.resetAndGetPointerAddress()) == S_OK)")
    marquill_mend_juce ("${windowing}"
        "while (adapter->EnumOutputs (i, output.resetAndGetPointerAddress()) != DXGI_ERROR_NOT_FOUND)"
        "while (adapter->EnumOutputs (i, output.resetAndGetPointerAddress()) == S_OK)")
    set (no_output_thread [=[
                ++i;
            }
        }
    }

    void removeListener (const VBlankListener& listener)
]=])
    set (no_output_thread_paced [=[
                ++i;
            }
        }

        threads.emplace_back (std::make_unique<VSyncThread> (ComSmartPtr<IDXGIOutput>(), monitor, listener));
    }

    void removeListener (const VBlankListener& listener)
]=])
    marquill_mend_juce ("${windowing}" "${no_output_thread}" "${no_output_thread_paced}")
    marquill_mend_juce ("${windowing}"
        "        monitor = getMonitorFromOutput (output);"
        "        if (output != nullptr)\n            monitor = getMonitorFromOutput (output);")

    # JUCE's messages reach the message thread through a hidden top-level window. Where no
    # top-level window can be made (Wine with no X display: CI, containers, remote shells) JUCE
    # goes on without one, and a message posted from another thread (every timer's) goes to that
    # thread's own queue, which nothing reads: from the first one on, JUCE's queue never wakes the
    # message thread again, and a quit made through it never ends the program. There a
    # message-only window, which needs no display, takes them; elsewhere nothing changes.
    set (message_window [=[
        hwnd = CreateWindow (getClassNameFromAtom(), messageWindowName,
                             0, 0, 0, 0, 0,
                             nullptr, nullptr, moduleHandle, nullptr);
        jassert (hwnd != nullptr);
]=])
    set (message_window_or_message_only [=[
        hwnd = CreateWindow (getClassNameFromAtom(), messageWindowName,
                             0, 0, 0, 0, 0,
                             nullptr, nullptr, moduleHandle, nullptr);

        // No top-level window without a display: a message-only window still takes the posts.
        if (hwnd == nullptr)
            hwnd = CreateWindow (getClassNameFromAtom(), messageWindowName,
                                 0, 0, 0, 0, 0,
                                 HWND_MESSAGE, nullptr, moduleHandle, nullptr);

        jassert (hwnd != nullptr);
]=])
    marquill_mend_juce ("${copy}/juce_events/native/juce_win32_HiddenMessageWindow.h"
                        "${message_window}" "${message_window_or_message_only}")
    file (TOUCH "${copy}/${MARQUILL_JUCE_MENDS}.mends")

    foreach (module IN LISTS all_modules)
        juce_add_module ("${copy}/${module}" ALIAS_NAMESPACE juce)
    endforeach()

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
            cmake_path (GET CMAKE_CURRENT_LIST_DIR PARENT_PATH root)
            execute_process (COMMAND bash "${root}/scripts/mingw-image-libraries.sh" "${MARQUILL_MINGW_DEPS}"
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

    if (UNIX AND NOT APPLE)
        set (MARQUILL_IMAGE_LIBRARIES juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

        # JUCE 7.0.5's Linux loop keeps the callbacks of one round in a member that a nested
        # round (a modal box, a progress pump) empties and fills again. A round whose callback ran
        # a nested loop then reports that it dispatched nothing, and the main loop goes back to
        # poll without looking whether a quit has arrived meanwhile: the quit is lost, and as every
        # post after a quit is refused, nothing wakes the loop again. Each round keeps its own list
        # here. Only juce_events is copied; its target compiles the copy.
        get_target_property (events_sources juce_events INTERFACE_SOURCES)
        get_target_property (modules juce_events INTERFACE_JUCE_MODULE_PATH)
        set (events "${PROJECT_BINARY_DIR}/juce-modules/juce_events")
        if (EXISTS "${events}" AND NOT EXISTS "${events}/${MARQUILL_JUCE_MENDS}.mends")
            file (REMOVE_RECURSE "${events}")
        endif()
        if (NOT EXISTS "${events}")
            file (COPY "${modules}/juce_events" DESTINATION "${PROJECT_BINARY_DIR}/juce-modules")
        endif()
        set (one_list [=[
    bool dispatchPendingEvents()
    {
        callbackStorage.clear();
        getFunctionsToCallThisTime (callbackStorage);

        // CriticalSection should be available during the callback
        for (auto& fn : callbackStorage)
            (*fn)();

        return ! callbackStorage.empty();
    }
]=])
        set (a_list_per_round [=[
    bool dispatchPendingEvents()
    {
        // A list of this round's own: a callback that runs a nested loop must not empty it.
        std::vector<SharedCallback> functions;
        getFunctionsToCallThisTime (functions);

        // CriticalSection should be available during the callback
        for (auto& fn : functions)
            (*fn)();

        return ! functions.empty();
    }
]=])
        # A maker's project may bring another JUCE, whose loop is then left as it is.
        file (READ "${events}/native/juce_linux_Messaging.cpp" loop)
        string (FIND "${loop}" "${one_list}" unmended)
        string (FIND "${loop}" "${a_list_per_round}" mended)
        if (unmended LESS 0 AND mended LESS 0)
            message (WARNING "${modules}/juce_events is not the JUCE 7.0.5 this build mends: its Linux "
                     "message loop is used as it is")
        else()
            marquill_mend_juce ("${events}/native/juce_linux_Messaging.cpp" "${one_list}" "${a_list_per_round}")
        endif()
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

set (MARQUILL_JUCE_DEFINITIONS
     JUCE_MODAL_LOOPS_PERMITTED=1
     JUCE_WEB_BROWSER=0
     JUCE_USE_CURL=0
     JUCE_DISPLAY_SPLASH_SCREEN=0
     JUCE_LOG_ASSERTIONS=1
     JUCE_STANDALONE_APPLICATION=1
     JUCE_APPLICATION_NAME_STRING="Marquill"
     JUCE_APPLICATION_VERSION_STRING="1.0.0")
