#include "discovery/SearchFileThread.h"
#include "install/FileOperations.h"
#include "pages/PluginLocationInstaller.h"
#include "platform/Platform.h"

using Page = MainContentComponent::PluginLocationInstaller;
using FileOperations::Outcome;

namespace
{
    constexpr int maximumFilesRemoved = 150;
    const juce::String closeApplications ("Please close all running applications. ");

    /** True when a link lies anywhere below the folder: a user's link (to a sample drive, say)
        keeps a library that has no file of its own left. */
    bool holdsALink (const juce::File& folder, const FolderLister& lister)
    {
        juce::Array<juce::File> folders;
        runSearch (folders, juce::File::findDirectories, folder, true, "*", false, nullptr, lister);

        for (auto& f : folders)
            if (f.isSymbolicLink())
                return true;

        return false;
    }

    /** Creates a folder, asking Retry/Ignore/Cancel while that fails. */
    Outcome createFolder (const juce::File& folder)
    {
        juce::Result result = juce::Result::ok();
        return FileOperations::retryOnFailure ([&] { return (result = folder.createDirectory()).wasOk(); },
                                               [&]
                                               {
                                                   return closeApplications + "Could not create the directory:\n" +
                                                          folder.getFullPathName() + "\n" + result.getErrorMessage();
                                               });
    }
}

bool Page::install()
{
    if (! enableSwitch.getToggleState())
        return true;

    if (getItemName().length() < 3)
    {
        FileOperations::showInternalError ("Please contact support: Error Number: 954256\n" + getItemName());
        return false;
    }

    // An empty chooser would otherwise stand for the working folder.
    if (folderChooser.getCurrentFileText().isEmpty())
        return true;

    auto folder = folderChooser.getCurrentFile();

    if (! folder.isDirectory())
    {
        owner->appendLog ("Create Path: " + folder.getFullPathName());

        if (createFolder (folder) == Outcome::cancelled)
            return false;
    }

    if (! removeExistingItem())
        return false;

    auto dest = getDestination();
    owner->appendLog ("Create File: " + dest.getFullPathName());

    if (isPackage())
    {
        if (createFolder (dest) == Outcome::cancelled)
            return false;

        auto error = owner->extractPayloadFolder (getPayloadFolder(), dest);

        if (error.isNotEmpty())
            juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Error",
                                               "Could not create:\n" + dest.getFullPathName() + "\n" + error, {});

        Platform::setReadOnly (dest, true, false);
    }
    else if (auto stream = openFileItem())
    {
        stream.reset();

        // Bytes that do not check out against the archive fail like a write: never written short.
        juce::MemoryBlock data;
        auto wasRead = owner->getPayload().readEntry (getPayloadFolder(), data);

        auto outcome = FileOperations::retryOnFailure (
            [&] { return wasRead && FileOperations::writeChecked (dest, data.getData(), data.getSize()); },
            [&] { return closeApplications + "Could not create the file:\n" + dest.getFullPathName(); });

        if (outcome == Outcome::cancelled)
            return false;
    }
    else
    {
        FileOperations::showInternalError ("Please contact support: Error Number: 42568\n" + dest.getFullPathName());
    }

    auto chosen = folderChooser.getCurrentFile().getFullPathName();
    owner->getProperties().setValue (getProductSettingsKey(), chosen);
    owner->getProperties().setValue (getSharedSettingsKey(), chosen);

    statusText = "finished";
    repaint();
    return true;
}

bool Page::removeExistingItem()
{
    auto dest = getDestination();

    // A page without a folder has no item anywhere.
    if (dest == juce::File())
        return true;

    owner->appendLog ("Remove File: " + dest.getFullPathName());

    // An item that is itself a link goes as a link: what it points to is not the item.
    if (dest.existsAsFile() || dest.isSymbolicLink())
    {
        owner->appendLog ("Remove Single File: " + dest.getFullPathName());
        return FileOperations::retryOnFailure (
                   [&] { return dest.deleteFile(); }, [&]
                   { return closeApplications + "Could not remove/replace the file:\n" + dest.getFullPathName(); }) !=
               Outcome::cancelled;
    }

    if (! dest.isDirectory())
        return true;

    owner->appendLog ("Remove Folder: " + dest.getFullPathName());
    auto pattern = getSearchPattern();

    // A count the user cancelled is partial: deciding from it could delete what the limit
    // protects, so it is refused like a count over the limit.
    auto refuse = [&]
    {
        FileOperations::showInternalError (
            "Please contact support: Error Number: " + juce::String (pattern.isNotEmpty() ? "57846\n" : "82468\n") +
            dest.getFullPathName());
        return false;
    };

    // The removal searches never enter linked folders: what they find is deleted.
    if (pattern.isNotEmpty())
    {
        owner->appendLog ("Delete/Replace Files");

        juce::Array<juce::File> matching;
        bool cancelled = false;
        auto k = runSearch (matching, juce::File::findFiles, dest, true, pattern, false, &cancelled,
                            owner->getFolderLister());

        if (cancelled || k > maximumFilesRemoved)
            return refuse();

        if (k > 0)
            Platform::setReadOnly (dest, false, true);

        for (auto& file : matching)
            file.deleteFile();
    }

    juce::Array<juce::File> remaining;
    bool cancelled = false;
    auto m = runSearch (remaining, juce::File::findFiles, dest, true, "*", false, &cancelled, owner->getFolderLister());

    if (cancelled || (pattern.isEmpty() && m > maximumFilesRemoved))
        return refuse();

    if (pattern.isNotEmpty() && m == 0 && ! holdsALink (dest, owner->getFolderLister()))
    {
        owner->appendLog ("Delete Empty Folder " + dest.getFullPathName());
        dest.deleteRecursively (false);
    }

    if (dest.exists())
        Platform::setReadOnly (dest, false, true);

    if (pattern.isNotEmpty())
        return true;

    return FileOperations::retryOnFailure (
               [&] { return dest.deleteRecursively (false); }, [&]
               { return closeApplications + "Could not remove/replace the directory:\n" + dest.getFullPathName(); }) !=
           Outcome::cancelled;
}

bool Page::uninstall()
{
    if (! enableSwitch.getToggleState())
        return true;

    if (getItemName().length() < 3)
    {
        FileOperations::showInternalError ("Please contact support: Error Number: 28654\n" + getItemName());
        return false;
    }

    if (! removeExistingItem())
        return false;

    statusText = "finished";
    repaint();
    return true;
}
