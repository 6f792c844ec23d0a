# What this build changes in JUCE 7.0.5 as Debian ships it, each change for a failure seen where the
# installer and a maker's plug-ins must run. Juce.cmake makes the copies of the modules that these
# functions mend.

# The mends' own fingerprint: a copy made under other mends than these is made again (Juce.cmake),
# so that a change of a mend reaches every build folder.
file (MD5 "${CMAKE_CURRENT_LIST_FILE}" MARQUILL_JUCE_MENDS)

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

# marquill_mend_juce_for_windows (<copy>): the mends of the MinGW build's copy of every module.
function (marquill_mend_juce_for_windows copy)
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
    # Size, not a failure: the image formats that JUCE reads with (PNG, JPEG) write images too, and
    # their virtual writers keep libpng's writer and all of libjpeg's compressor (about 300 KB) in every
    # program that can read an image, though the installer and the uninstaller never write one. Defined
    # to 0 (MARQUILL_JUCE_IMAGE_WRITERS, only where marquill_juce compiles the modules), a writer
    # answers that it wrote nothing; undefined, as in a maker's plug-in targets, JUCE is as it was.
    foreach (format PNG JPEG)
        set (writer "bool ${format}ImageFormat::writeImageToStream (const Image& image, OutputStream& out)\n{\n")
        marquill_mend_juce ("${copy}/juce_graphics/image_formats/juce_${format}Loader.cpp" "${writer}"
                            "${writer}   #if defined (MARQUILL_JUCE_IMAGE_WRITERS) && ! MARQUILL_JUCE_IMAGE_WRITERS\n    ignoreUnused (image, out);\n    return false;\n   #endif\n\n")
    endforeach()
    marquill_mend_juce ("${copy}/juce_events/native/juce_win32_HiddenMessageWindow.h"
                        "${message_window}" "${message_window_or_message_only}")
endfunction()

# marquill_mend_juce_linux_loop (<copy of juce_events> <original juce_events>)
#
# JUCE 7.0.5's Linux loop keeps the callbacks of one round in a member that a nested round (a modal
# box, a progress pump) empties and fills again. A round whose callback ran a nested loop then
# reports that it dispatched nothing, and the main loop goes back to poll without looking whether a
# quit has arrived meanwhile: the quit is lost, and as every post after a quit is refused, nothing
# wakes the loop again. Each round keeps its own list here.
function (marquill_mend_juce_linux_loop events original)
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
        message (WARNING "${original} is not the JUCE 7.0.5 this build mends: its Linux "
                 "message loop is used as it is")
    else()
        marquill_mend_juce ("${events}/native/juce_linux_Messaging.cpp" "${one_list}" "${a_list_per_round}")
    endif()
endfunction()
