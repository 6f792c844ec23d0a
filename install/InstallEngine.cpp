#include "install/InstallEngine.h"

#include "install/FileOperations.h"
#include "install/ParallelWork.h"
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

    // What cannot be written whole must not cost the earlier copy: checked before anything is touched.
    if (! verifyItem (item))
        return Step::cancelled;

    if (! item.folder.isDirectory())
    {
        reporter.log ("Create Path: " + item.folder.getFullPathName());

        if (createFolder (reporter, item.folder) == Outcome::cancelled)
            return Step::cancelled;
    }

    auto dest = item.getDestination();

    switch (removeExistingItem (item))
    {
        case Removal::cancelled:
            return Step::cancelled;
        case Removal::kept:
            // Writing over a bundle that could not go would leave a plug-in of old and new parts.
            reporter.log ("Skipped: " + dest.getFullPathName() + " (the earlier item is in use and stays as it was)");
            return Step::failed;
        case Removal::unreached:
            reporter.log ("Skipped: " + dest.getFullPathName() + " (its link leads to a folder that cannot be reached)");
            return Step::failed;
        case Removal::cleared:
            break;
    }

    reporter.log ("Create File: " + dest.getFullPathName());

    if (item.isFolder)
    {
        // A library the user moved elsewhere, leaving a link, is written where the link leads.
        auto linked = getLinkedLibraryFolder (item);
        auto writeTo = linked == juce::File() ? dest : linked;

        if (createFolder (reporter, writeTo) == Outcome::cancelled)
            return Step::cancelled;

        auto error = extractPayloadFolder (item.payloadPrefix, writeTo);

        if (error.isNotEmpty())
            reporter.showNotice ("Error", "Could not create:\n" + dest.getFullPathName() + "\n" + error);

        // The user's own folder behind a link keeps its attributes.
        if (linked == juce::File())
            Platform::setReadOnly (dest, true, false);

        // A part-written item is no installed item: its folder is not offered again as one.
        if (error.isNotEmpty())
            return Step::failed;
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

bool InstallEngine::verifyItem (const InstallItem& item)
{
    juce::StringArray names;

    if (! item.isFolder)
    {
        if (payload.findEntry (item.payloadPrefix) != nullptr)
            names.add (item.payloadPrefix);
    }
    else
    {
        // Every entry the extraction reads: files and links below the prefix, not folders.
        for (int i = 0; i < payload.getNumEntries(); ++i)
        {
            auto& name = payload.getEntry (i)->filename;

            if (name.startsWith (item.payloadPrefix) && name.length() > item.payloadPrefix.length() &&
                ! name.endsWithChar ('/') && ! name.endsWithChar ('\\'))
                names.add (name);
        }
    }

    auto failed = ParallelWork::forEach (names.size(), [&] (int index) { return payload.verifyEntry (names[index]); });

    if (failed >= 0)
    {
        auto& name = names[failed];
        reporter.log ("Damaged entry: " + name);
        reporter.showNotice ("The installer is damaged",
                             "Please download the installer again.\nThis part of it does not check out:\n" + name);
        return false;
    }

    return true;
}

juce::File InstallEngine::getLinkedLibraryFolder (const InstallItem& item)
{
    if (item.searchPattern.isEmpty())
        return {};

    auto dest = item.getDestination();
    return dest == juce::File() ? juce::File() : Platform::getLinkedFolder (dest);
}

juce::String InstallEngine::getAsideNamePrefix (const InstallItem& item)
{
    return item.name + ".marquill-removing-";
}

void InstallEngine::removeLeftovers (const InstallItem& item)
{
    std::vector<Platform::FolderEntry> entries;

    if (! Platform::listFolder (item.folder, entries))
        return;

    auto prefix = getAsideNamePrefix (item);

    for (auto& entry : entries)
    {
        if (! entry.name.startsWithIgnoreCase (prefix))
            continue;

        auto leftover = item.folder.getChildFile (entry.name);
        reporter.log ("Remove Leftover: " + leftover.getFullPathName());

        if (entry.isLink)
        {
            leftover.deleteFile();
            continue;
        }

        Platform::setReadOnly (leftover, false, true);

        if (! leftover.deleteRecursively (false))
            reporter.log ("Could not remove: " + leftover.getFullPathName());
    }
}

InstallEngine::Removal InstallEngine::removeFolderAsAWhole (const InstallItem& item, const juce::File& dest)
{
    // Renamed first, as a whole, within its own folder: Windows refuses that while a host keeps a
    // file of it open, and then nothing of it has gone. Deleting in place would remove everything
    // but the file in use and leave a broken plug-in.
    juce::File aside;
    juce::Random random;

    auto outcome = FileOperations::retryOnFailure (
        reporter,
        [&]
        {
            aside = dest.getSiblingFile (getAsideNamePrefix (item) +
                                         juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8));
            return ! aside.exists() && ! aside.isSymbolicLink() && Platform::moveAside (dest, aside);
        },
        [&] { return closeApplications + "Could not remove/replace the directory:\n" + dest.getFullPathName(); });

    if (outcome == Outcome::cancelled)
        return Removal::cancelled;

    if (outcome == Outcome::ignored)
        return Removal::kept;

    Platform::setReadOnly (aside, false, true);

    // Once aside, the item is out of the way; what cannot be deleted now goes at the next run.
    if (! aside.deleteRecursively (false))
        reporter.log ("Could not remove: " + aside.getFullPathName());

    return Removal::cleared;
}

InstallEngine::Removal InstallEngine::removeExistingItem (const InstallItem& item)
{
    auto dest = item.getDestination();

    // A page without a folder has no item anywhere.
    if (dest == juce::File())
        return Removal::cleared;

    removeLeftovers (item);
    reporter.log ("Remove File: " + dest.getFullPathName());

    auto linkedLibrary = getLinkedLibraryFolder (item);

    // A library link that leads to no folder most likely points at a drive that is not connected
    // (a sample drive): deleting it would cut the user's library off and start an empty one here.
    if (item.searchPattern.isNotEmpty() && linkedLibrary == juce::File() && dest.isSymbolicLink())
    {
        auto outcome = FileOperations::retryOnFailure (
            reporter,
            [&]
            {
                // Answered by connecting the drive, or by the user putting a folder in the link's place.
                return ! dest.isSymbolicLink() || (linkedLibrary = getLinkedLibraryFolder (item)) != juce::File();
            },
            [&]
            {
                return "The content library's folder is a link to a folder that cannot be reached:\n" +
                       dest.getFullPathName() + "\n" + dest.getNativeLinkedTarget() +
                       "\nPlease connect the drive that holds it.";
            });

        if (outcome == Outcome::cancelled)
            return Removal::cancelled;

        if (outcome == Outcome::ignored)
            return Removal::unreached;
    }

    // An item that is itself a link goes as a link: what it points to is not the item. A library
    // behind a link is the exception: the user moved it, and the link stays.
    if (linkedLibrary == juce::File() && (dest.existsAsFile() || dest.isSymbolicLink()))
    {
        reporter.log ("Remove Single File: " + dest.getFullPathName());
        return FileOperations::retryOnFailure (
                   reporter,
                   [&]
                   {
                       // Windows refuses to delete a read-only file, and asking again would not help.
                       if (dest.existsAsFile() && ! dest.isSymbolicLink())
                           Platform::setReadOnly (dest, false, false);

                       return dest.deleteFile();
                   },
                   [&] {
                       return closeApplications + "Could not remove/replace the file:\n" + dest.getFullPathName();
                   }) == Outcome::cancelled
                   ? Removal::cancelled
                   : Removal::cleared;
    }

    if (! dest.isDirectory())
        return Removal::cleared;

    reporter.log ("Remove Folder: " + dest.getFullPathName());
    auto pattern = item.searchPattern;
    auto folder = linkedLibrary == juce::File() ? dest : linkedLibrary;

    // A count the user cancelled is partial: deciding from it could delete what the limit
    // protects, so it is refused like a count over the limit.
    auto refuse = [&]
    {
        FileOperations::showInternalError (reporter, "Please contact support: Error Number: " +
                                                         juce::String (pattern.isNotEmpty() ? "57846\n" : "82468\n") +
                                                         dest.getFullPathName());
        return Removal::cancelled;
    };

    // The removal searches never enter linked folders: what they find is deleted.
    if (pattern.isNotEmpty())
    {
        reporter.log ("Delete/Replace Files");

        juce::Array<juce::File> matching;
        bool cancelled = false;
        auto k = runSearch (matching, juce::File::findFiles, folder, true, pattern, false, &cancelled, lister);

        if (cancelled || k > maximumFilesRemoved)
            return refuse();

        // Behind a link the folder and everything the library did not put there are the user's,
        // read-only flags included: only the files that go lose theirs.
        if (k > 0 && linkedLibrary == juce::File())
            Platform::setReadOnly (folder, false, true);

        for (auto& file : matching)
        {
            if (linkedLibrary != juce::File())
                Platform::setReadOnly (file, false, false);

            file.deleteFile();
        }
    }

    juce::Array<juce::File> remaining;
    bool cancelled = false;
    auto m = runSearch (remaining, juce::File::findFiles, folder, true, "*", false, &cancelled, lister);

    if (cancelled || (pattern.isEmpty() && m > maximumFilesRemoved))
        return refuse();

    if (pattern.isNotEmpty())
    {
        // The folder a library's link leads to is the user's, as is the link: both stay.
        if (m == 0 && linkedLibrary == juce::File())
        {
            reporter.log ("Delete Empty Folder " + dest.getFullPathName());
            dest.deleteRecursively (false);
        }

        if (linkedLibrary == juce::File() && folder.exists())
            Platform::setReadOnly (folder, false, true);

        return Removal::cleared;
    }

    return removeFolderAsAWhole (item, dest);
}

InstallEngine::Step InstallEngine::uninstall (const InstallItem& item)
{
    if (item.name.length() < 3)
    {
        FileOperations::showInternalError (reporter, "Please contact support: Error Number: 28654\n" + item.name);
        return Step::cancelled;
    }

    switch (removeExistingItem (item))
    {
        case Removal::cancelled:
            return Step::cancelled;
        case Removal::kept:
            reporter.log ("Skipped: " + item.getDestination().getFullPathName() +
                          " (the item is in use and stays as it was)");
            return Step::failed;
        case Removal::unreached:
            reporter.log ("Skipped: " + item.getDestination().getFullPathName() +
                          " (its link leads to a folder that cannot be reached)");
            return Step::failed;
        case Removal::cleared:
            break;
    }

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

    // A library behind a link is written, and takes its space, where the link leads.
    auto linked = getLinkedLibraryFolder (item);
    auto measured = linked == juce::File() ? dest : linked;
    auto key = Platform::getVolumeKey (measured);
    auto space = plan.volumeSpace[key];

    if (computeSizes && space.availableBytes == -1)
        space.availableBytes = InstallPlan::usableBytes (Platform::getBytesFreeOnVolume (measured));

    if (dest.existsAsFile() || dest.isDirectory() || dest.isSymbolicLink())
    {
        plan.filesToReplace.add (dest);

        if (computeSizes)
        {
            space.requiredBytes += getPayloadSize (item);

            // A link frees only itself, whatever it points to.
            if (measured.isDirectory() && ! measured.isSymbolicLink())
            {
                // Measures what lies there without following links out of the item.
                juce::Array<juce::File> found;
                runSearch (found, juce::File::findFiles, measured, true, "*", false, nullptr, lister);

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
