#include "install/InstallEngine.h"

#include "install/FileOperations.h"
#include "platform/Platform.h"

using FileOperations::Outcome;

namespace
{
    constexpr int maximumFilesRemoved = 150;
    const juce::String closeApplications ("Please close all running applications. ");

    /** Creates a folder, asking Retry/Ignore/Cancel while that fails. */
    Outcome createFolder (InstallReporter& reporter, const juce::File& folder)
    {
        juce::Result result = juce::Result::ok();
        return FileOperations::retryOnFailure (
            reporter, [&] { return (result = folder.createDirectory()).wasOk(); },
            [&]
            {
                return closeApplications + "Could not create the directory:\n" + folder.getFullPathName() + "\n" +
                       result.getErrorMessage();
            });
    }
}

InstallEngine::InstallEngine (const PayloadArchive& payloadToUse, InstallReporter& reporterToUse,
                              FolderLister listerToUse)
    : payload (payloadToUse),
      reporter (reporterToUse),
      lister (std::move (listerToUse))
{
}

InstallEngine::Step InstallEngine::install (const InstallItem& item)
{
    if (item.name.length() < 3)
    {
        FileOperations::showInternalError (reporter, "Please contact support: Error Number: 954256\n" + item.name);
        return Step::cancelled;
    }

    if (item.folder == juce::File())
        return Step::skipped;

    // A plug-in stored as a link holds only a name: installing it would replace the user's
    // working plug-in with a few bytes of text. Nothing is touched, and the run ends.
    auto* fileEntry = item.isFolder ? nullptr : payload.findEntry (item.payloadPrefix);

    if (fileEntry != nullptr && fileEntry->isSymbolicLink)
    {
        FileOperations::showInternalError (reporter, "Please contact support: Error Number: 42568\n" +
                                                         item.getDestination().getFullPathName());
        return Step::cancelled;
    }

    if (! item.folder.isDirectory())
    {
        reporter.log ("Create Path: " + item.folder.getFullPathName());

        if (createFolder (reporter, item.folder) == Outcome::cancelled)
            return Step::cancelled;
    }

    if (! removeExistingItem (item))
        return Step::cancelled;

    auto dest = item.getDestination();
    reporter.log ("Create File: " + dest.getFullPathName());

    if (item.isFolder)
    {
        if (createFolder (reporter, dest) == Outcome::cancelled)
            return Step::cancelled;

        auto error = extractPayloadFolder (item.payloadPrefix, dest);

        if (error.isNotEmpty())
            reporter.showNotice ("Error", "Could not create:\n" + dest.getFullPathName() + "\n" + error);

        Platform::setReadOnly (dest, true, false);
    }
    else if (fileEntry != nullptr)
    {
        // Bytes that do not check out against the archive fail like a write: never written short.
        auto outcome = FileOperations::retryOnFailure (
            reporter, [&] { return FileOperations::writeEntry (payload, item.payloadPrefix, dest); },
            [&] { return closeApplications + "Could not create the file:\n" + dest.getFullPathName(); });

        if (outcome == Outcome::cancelled)
            return Step::cancelled;
    }
    else
    {
        FileOperations::showInternalError (reporter,
                                           "Please contact support: Error Number: 42568\n" + dest.getFullPathName());
    }

    auto chosen = item.folder.getFullPathName();
    reporter.rememberFolder (item.productSettingsKey, chosen);
    reporter.rememberFolder (item.sharedSettingsKey, chosen);
    return Step::done;
}

bool InstallEngine::removeExistingItem (const InstallItem& item)
{
    auto dest = item.getDestination();

    // A page without a folder has no item anywhere.
    if (dest == juce::File())
        return true;

    reporter.log ("Remove File: " + dest.getFullPathName());

    // An item that is itself a link goes as a link: what it points to is not the item.
    if (dest.existsAsFile() || dest.isSymbolicLink())
    {
        reporter.log ("Remove Single File: " + dest.getFullPathName());
        return FileOperations::retryOnFailure (
                   reporter, [&] { return dest.deleteFile(); },
                   [&] {
                       return closeApplications + "Could not remove/replace the file:\n" + dest.getFullPathName();
                   }) != Outcome::cancelled;
    }

    if (! dest.isDirectory())
        return true;

    reporter.log ("Remove Folder: " + dest.getFullPathName());
    auto pattern = item.searchPattern;

    // A count the user cancelled is partial: deciding from it could delete what the limit
    // protects, so it is refused like a count over the limit.
    auto refuse = [&]
    {
        FileOperations::showInternalError (reporter, "Please contact support: Error Number: " +
                                                         juce::String (pattern.isNotEmpty() ? "57846\n" : "82468\n") +
                                                         dest.getFullPathName());
        return false;
    };

    // The removal searches never enter linked folders: what they find is deleted.
    if (pattern.isNotEmpty())
    {
        reporter.log ("Delete/Replace Files");

        juce::Array<juce::File> matching;
        bool cancelled = false;
        auto k = runSearch (matching, juce::File::findFiles, dest, true, pattern, false, &cancelled, lister);

        if (cancelled || k > maximumFilesRemoved)
            return refuse();

        if (k > 0)
            Platform::setReadOnly (dest, false, true);

        for (auto& file : matching)
            file.deleteFile();
    }

    juce::Array<juce::File> remaining;
    bool cancelled = false;
    auto m = runSearch (remaining, juce::File::findFiles, dest, true, "*", false, &cancelled, lister);

    if (cancelled || (pattern.isEmpty() && m > maximumFilesRemoved))
        return refuse();

    if (pattern.isNotEmpty() && m == 0)
    {
        reporter.log ("Delete Empty Folder " + dest.getFullPathName());
        dest.deleteRecursively (false);
    }

    if (dest.exists())
        Platform::setReadOnly (dest, false, true);

    if (pattern.isNotEmpty())
        return true;

    return FileOperations::retryOnFailure (
               reporter, [&] { return dest.deleteRecursively (false); },
               [&] {
                   return closeApplications + "Could not remove/replace the directory:\n" + dest.getFullPathName();
               }) != Outcome::cancelled;
}

InstallEngine::Step InstallEngine::uninstall (const InstallItem& item)
{
    if (item.name.length() < 3)
    {
        FileOperations::showInternalError (reporter, "Please contact support: Error Number: 28654\n" + item.name);
        return Step::cancelled;
    }

    if (! removeExistingItem (item))
        return Step::cancelled;

    return Step::done;
}

juce::int64 InstallEngine::getPayloadSize (const InstallItem& item) const
{
    if (item.isFolder)
        return payload.getTotalSizeOfEntries (item.payloadPrefix);

    // A link entry holds only its target's name and is never installed.
    auto* entry = payload.findEntry (item.payloadPrefix);

    if (entry == nullptr || entry->isSymbolicLink)
        return 0;

    if (auto stream = payload.openEntry (item.payloadPrefix))
        return PayloadArchive::measureStream (*stream);

    return 0;
}

void InstallEngine::addToInstallPlan (const InstallItem& item, InstallPlan& plan, bool computeSizes) const
{
    auto dest = item.getDestination();

    if (dest == juce::File())
        return;

    auto& folder = item.folder;

    if (! folder.isDirectory())
        plan.directoriesToCreate.add (folder);

    auto key = Platform::getVolumeKey (dest);
    auto space = plan.volumeSpace[key];

    if (computeSizes && space.availableBytes == -1)
        space.availableBytes = InstallPlan::usableBytes (Platform::getBytesFreeOnVolume (dest));

    if (dest.existsAsFile() || dest.isDirectory() || dest.isSymbolicLink())
    {
        plan.filesToReplace.add (dest);

        if (computeSizes)
        {
            space.requiredBytes += getPayloadSize (item);

            // A link frees only itself, whatever it points to.
            if (dest.isDirectory() && ! dest.isSymbolicLink())
            {
                // Measures what lies there without following links out of the item.
                juce::Array<juce::File> found;
                runSearch (found, juce::File::findFiles, dest, true, "*", false, nullptr, lister);

                for (auto& file : found)
                    space.requiredBytes -= file.getSize();
            }
            else if (! dest.isSymbolicLink())
            {
                space.requiredBytes -= dest.getSize();
            }
        }
    }
    else
    {
        plan.filesToCreate.add (dest);

        if (computeSizes)
            space.requiredBytes += getPayloadSize (item);
    }

    plan.volumeSpace[key] = space;
}
