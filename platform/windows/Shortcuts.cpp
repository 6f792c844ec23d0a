/*
 * Creates and reads shell link files and finds the common Programs and Desktop folders. Creating
 * and reading follow the same path: join a COM apartment, make a shell link object, then ask it
 * for the interface that saves or loads the file. Two small guard types undo this on every return.
 * Creating reports a failure as text, while reading only returns false.
 */
#include "platform/Shortcuts.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

// The shell's own links, made and read through IShellLinkW and IPersistFile. The run calls these
// on its worker thread, which has no apartment of its own: each call joins one for its duration.
namespace
{
    // Has to be declared before any Held in the same scope: locals are destroyed in reverse order,
    // so the interfaces are released while COM is still initialised.
    struct Apartment
    {
        Apartment()
        {
            auto result = CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            // S_FALSE, for a thread that was already initialised, is a success as well and needs
            // its own CoUninitialize.
            joined = SUCCEEDED (result);
            // RPC_E_CHANGED_MODE means the thread already has the other apartment kind: COM works,
            // but this call added no use to give back.
            usable = joined || result == RPC_E_CHANGED_MODE;
        }

        ~Apartment()
        {
            if (joined)
                CoUninitialize();
        }

        bool joined = false, usable = false;
    };

    // Owns one reference to a COM interface and releases it at the end of the scope; a pointer
    // that was never filled stays null and is skipped.
    template <typename Interface> struct Held
    {
        ~Held()
        {
            if (pointer != nullptr)
                pointer->Release();
        }

        Interface* pointer = nullptr;
    };

    // Returns an empty File when the shell does not know the folder; FALSE keeps the call from
    // creating it.
    juce::File specialFolder (int csidl)
    {
        WCHAR path[MAX_PATH + 256] = {};

        if (! SHGetSpecialFolderPathW (nullptr, path, csidl, FALSE))
            return {};

        return juce::File (juce::String (path));
    }

    juce::String describe (HRESULT result)
    {
        WCHAR text[512] = {};
        FormatMessageW (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD) result, 0, text,
                        (DWORD) juce::numElementsInArray (text), nullptr);
        // System messages end in a line break, which trim removes. A code without a message is
        // shown in hex, such as "Error 0x80004005".
        auto message = juce::String (text).trim();
        return message.isNotEmpty() ? message : "Error 0x" + juce::String::toHexString ((int) result);
    }
}

namespace Shortcuts
{
    juce::File getCommonProgramsFolder()
    {
        return specialFolder (CSIDL_COMMON_PROGRAMS);
    }

    juce::File getCommonDesktopFolder()
    {
        return specialFolder (CSIDL_COMMON_DESKTOPDIRECTORY);
    }

    // Never replaces an existing file. Each step runs only if those before it succeeded, so result
    // keeps the first failure for the error text.
    bool create (const juce::File& linkFile, const Link& link, juce::String& error)
    {
        if (linkFile.exists())
        {
            error = "The file exists.";
            return false;
        }

        Apartment apartment;

        if (! apartment.usable)
        {
            error = "The shell's links are not available.";
            return false;
        }

        Held<IShellLinkW> shellLink;
        auto result = CoCreateInstance (CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                        (void**) &shellLink.pointer);

        if (SUCCEEDED (result))
            result = shellLink.pointer->SetPath (link.target.getFullPathName().toWideCharPointer());

        if (SUCCEEDED (result))
            result = shellLink.pointer->SetWorkingDirectory (link.workingFolder.getFullPathName().toWideCharPointer());

        // Icon and description are optional: left unset, they are skipped and the shell's defaults
        // apply.
        if (SUCCEEDED (result) && link.icon != juce::File())
            result =
                shellLink.pointer->SetIconLocation (link.icon.getFullPathName().toWideCharPointer(), link.iconIndex);

        if (SUCCEEDED (result) && link.description.isNotEmpty())
            result = shellLink.pointer->SetDescription (link.description.toWideCharPointer());

        Held<IPersistFile> persist;

        if (SUCCEEDED (result))
            result = shellLink.pointer->QueryInterface (IID_IPersistFile, (void**) &persist.pointer);

        if (SUCCEEDED (result))
            result = persist.pointer->Save (linkFile.getFullPathName().toWideCharPointer(), TRUE);

        if (FAILED (result))
        {
            error = describe (result);
            // Removes what a failed save may have left; the check at the top found no file here,
            // so no earlier link is lost.
            linkFile.deleteFile();
            return false;
        }

        return true;
    }

    // Only the target is required. A missing working folder, icon or description leaves that field
    // of the result at its default.
    bool read (const juce::File& linkFile, Link& link)
    {
        if (! linkFile.existsAsFile())
            return false;

        Apartment apartment;

        if (! apartment.usable)
            return false;

        Held<IShellLinkW> shellLink;
        Held<IPersistFile> persist;

        // The order matters: each call uses the pointer that the one before it filled, and ||
        // stops at the first failure.
        if (FAILED (CoCreateInstance (CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      (void**) &shellLink.pointer)) ||
            FAILED (shellLink.pointer->QueryInterface (IID_IPersistFile, (void**) &persist.pointer)) ||
            FAILED (persist.pointer->Load (linkFile.getFullPathName().toWideCharPointer(), STGM_READ)))
            return false;

        // The path as it was written: no resolving, which could search the disk or a network.
        WCHAR path[MAX_PATH + 256] = {};

        // Compared with S_OK because a link without a file path, such as one to a virtual shell
        // item, gives S_FALSE, which SUCCEEDED would accept.
        if (shellLink.pointer->GetPath (path, (int) juce::numElementsInArray (path), nullptr, SLGP_RAWPATH) != S_OK)
            return false;

        Link found;
        found.target = juce::File (juce::String (path));

        WCHAR folder[MAX_PATH + 256] = {};

        if (SUCCEEDED (shellLink.pointer->GetWorkingDirectory (folder, (int) juce::numElementsInArray (folder))) &&
            folder[0] != 0)
            found.workingFolder = juce::File (juce::String (folder));

        WCHAR icon[MAX_PATH + 256] = {};
        int index = 0;

        if (SUCCEEDED (shellLink.pointer->GetIconLocation (icon, (int) juce::numElementsInArray (icon), &index)) &&
            icon[0] != 0)
        {
            // The index means something only together with its icon file, so both are taken or
            // neither.
            found.icon = juce::File (juce::String (icon));
            found.iconIndex = index;
        }

        WCHAR description[1024] = {};

        if (SUCCEEDED (shellLink.pointer->GetDescription (description, (int) juce::numElementsInArray (description))))
            found.description = juce::String (description);

        // Assigned only at the end, so the caller's link is unchanged whenever the result is
        // false.
        link = found;
        return true;
    }
}
