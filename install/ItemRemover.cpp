#include "install/ItemRemover.h"

#include "install/FileOperations.h"
#include "install/InstallTransaction.h"
#include "install/PathRules.h"
#include "platform/GuardedFolder.h"
#include "platform/FileSystem.h"

#include <set>

using FailedSteps::Outcome;

namespace
{
    constexpr int maximumFilesRemoved = 150;
}

ItemRemover::ItemRemover (InstallReporter& reporterToUse, FolderLister listerToUse)
    : reporter (reporterToUse),
      lister (std::move (listerToUse)),
      libraryLinks (reporterToUse)
{
}

void ItemRemover::setFileSearch (FileSearch searchToUse)
{
    search = std::move (searchToUse);
}

void ItemRemover::setRecord (const UninstallRecord* recordToUse)
{
    record = recordToUse;
}

const InstallItem* ItemRemover::findRecordedItem (const InstallItem& item) const
{
    if (item.hasRecordedFiles)
        return &item;

    if (record == nullptr)
        return nullptr;

    auto* found = record->findItem (item.getDestination());
    return found != nullptr && found->hasRecordedFiles && found->isFolder == item.isFolder ? found : nullptr;
}

FailedSteps::Outcome ItemRemover::moveEarlierCopyAside (const juce::File& dest, const juce::File& aside)
{
    // Renamed as a whole, within its own folder: Windows refuses that while a host keeps a file
    // of it open, and then nothing of it has moved. The earlier copy stays whole either way.
    return FailedSteps::retryOnFailure (
        reporter, [&] { return ! FileSystem::isInUse (dest) && InstallTransaction::moveCopy (dest, aside); },
        [&]
        {
            return FailedSteps::closeApplicationsFirst (
                "Could not remove/replace the " +
                juce::String (dest.isDirectory() && ! dest.isSymbolicLink() ? "directory" : "file") + ":\n" +
                dest.getFullPathName() + "\nThe file is in use.");
        });
}

void ItemRemover::removeLeftovers (const InstallItem& item)
{
    std::vector<FileSystem::FolderEntry> entries;

    if (! FileSystem::listFolder (item.folder, entries))
        return;

    // Copies of a run that ended before it could remove them (a file in use, a kill with no
    // journal to say more); one run at a time, so none of them is another run's.
    auto dest = item.getDestination();

    for (auto& entry : entries)
    {
        if (! RunJournal::isRunCopyOf (entry.name, item.name))
            continue;

        auto leftover = item.folder.getChildFile (entry.name);

        // An earlier copy moved aside by a run that no journal describes, with nothing in its
        // place: it is the item, and it goes back.
        if (entry.name.startsWithIgnoreCase (item.name + RunJournal::oldMark) && ! PathRules::existsOrIsALink (dest) &&
            InstallTransaction::moveCopy (leftover, dest))
        {
            reporter.log ("Recovered: " + dest.getFullPathName());
            continue;
        }

        reporter.log ("Remove Leftover: " + leftover.getFullPathName());

        if (! InstallTransaction::removeCopy (leftover))
            reporter.log ("Could not remove: " + leftover.getFullPathName());
    }
}

ItemRemover::Removal ItemRemover::removeFolderAsAWhole (const InstallItem& item, const juce::File& dest)
{
    // Renamed first, as a whole, within its own folder: Windows refuses that while a host keeps a
    // file of it open, and then nothing of it has gone. Deleting in place would remove everything
    // but the file in use and leave a broken plug-in.
    auto aside = dest.getSiblingFile (item.name + RunJournal::oldMark + RunJournal::makeId());

    switch (moveEarlierCopyAside (dest, aside))
    {
        case Outcome::cancelled:
            return Removal::cancelled;
        case Outcome::ignored:
            return Removal::kept;
        case Outcome::done:
            break;
    }

    // Once aside, the item is out of the way; what cannot be deleted now goes at the next run.
    if (! InstallTransaction::removeCopy (aside))
        reporter.log ("Could not remove: " + aside.getFullPathName());

    return Removal::cleared;
}

ItemRemover::Removal ItemRemover::removeRecordedFiles (const InstallItem& item, const InstallItem& recorded,
                                                       const juce::File& folder)
{
    auto dest = item.getDestination();
    auto linked = LibraryLinks::getLinkedFolder (item) != juce::File();
    reporter.log ("Delete/Replace Files");

    if (! linked)
        FileSystem::setReadOnly (folder, false, false);

    // Users add to the library and to a program's folder: every deletion goes through the folder
    // opened once, nothing on the way followed as a link.
    juce::String openError;
    auto guard = GuardedFolder::open (folder, openError);

    auto outcome = FailedSteps::retryOnFailure (
        reporter, [&] { return guard != nullptr || (guard = GuardedFolder::open (folder, openError)) != nullptr; },
        [&]
        {
            return FailedSteps::closeApplicationsFirst ("Could not remove/replace the directory:\n" +
                                                        folder.getFullPathName() + "\n" + openError);
        });

    if (outcome == Outcome::cancelled)
        return Removal::cancelled;

    if (outcome == Outcome::ignored)
        return Removal::kept;

    std::set<juce::String> parents;

    for (auto& file : recorded.files)
    {
        auto target = folder.getChildFile (file.path);

        for (auto parent = file.path; parent.containsChar ('/');)
        {
            parent = parent.upToLastOccurrenceOf ("/", false, false);
            parents.insert (parent);
        }

        if (guard->getKind (file.path) == GuardedFolder::Kind::none)
        {
            // Gone, or out of reach because a folder on its way became a link: the latter is asked
            // about, as any step that cannot be done.
            auto linkOnTheWay = false;

            for (auto parent = file.path; parent.containsChar ('/') && ! linkOnTheWay;)
            {
                parent = parent.upToLastOccurrenceOf ("/", false, false);
                linkOnTheWay = guard->getKind (parent) == GuardedFolder::Kind::link;
            }

            if (linkOnTheWay)
            {
                auto reached = FailedSteps::retryOnFailure (
                    reporter, [&] { return guard->getKind (file.path) != GuardedFolder::Kind::none; },
                    [&]
                    {
                        return FailedSteps::closeApplicationsFirst ("Could not remove/replace the file:\n" +
                                                                    target.getFullPathName() + "\n" +
                                                                    guard->describeError (0, file.path));
                    });

                if (reached == Outcome::cancelled)
                    return Removal::cancelled;

                if (reached == Outcome::ignored)
                    continue;
            }
            else
            {
                continue;
            }
        }

        // Exactly the bytes the installation wrote go; what the user changed is theirs.
        if (! FileOperations::matchesRecordedFile (*guard, file.path, file))
        {
            reporter.log ("Kept (changed by the user): " + target.getFullPathName());
            continue;
        }

        int error = 0;
        auto removed = FailedSteps::retryOnFailure (
            reporter,
            [&]
            {
                guard->setReadOnly (file.path, false, error);
                return guard->removeFile (file.path, error);
            },
            [&]
            {
                return FailedSteps::closeApplicationsFirst ("Could not remove/replace the file:\n" +
                                                            target.getFullPathName() + "\n" +
                                                            guard->describeError (error, file.path));
            });

        if (removed == Outcome::cancelled)
            return Removal::cancelled;
    }

    // The folders the item's files lay in go once empty, the deepest first; a folder that
    // holds anything of the user's stays, and so does every folder above it.
    std::vector<juce::String> deepestFirst (parents.begin(), parents.end());
    std::sort (deepestFirst.begin(), deepestFirst.end(), [] (auto& a, auto& b) { return a.length() > b.length(); });

    for (auto& below : deepestFirst)
    {
        int error = 0;
        guard->removeEmptyFolder (below, error);
    }

    guard = nullptr;

    // The folder a library's link leads to is the user's, as is the link: both stay.
    if (! linked && folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
    {
        reporter.log ("Delete Empty Folder " + dest.getFullPathName());
        folder.deleteFile();
    }

    return Removal::cleared;
}

ItemRemover::Removal ItemRemover::removeExistingItem (const InstallItem& item)
{
    auto dest = item.getDestination();

    // A page without a folder has no item anywhere.
    if (dest == juce::File())
        return Removal::cleared;

    removeLeftovers (item);
    reporter.log ("Remove File: " + dest.getFullPathName());

    juce::File linkedLibrary;
    auto linkOfAnotherAccount = false;

    switch (libraryLinks.reach (item, false, linkedLibrary, linkOfAnotherAccount))
    {
        case LibraryLinks::Reach::cancelled:
            return Removal::cancelled;
        case LibraryLinks::Reach::unreached:
            return Removal::unreached;
        case LibraryLinks::Reach::declined:
            return Removal::declined;
        case LibraryLinks::Reach::reached:
            break;
    }

    // An item that is itself a link goes as a link: what it points to is not the item. A library
    // behind a link is the exception: the user moved it, and the link stays.
    if (linkedLibrary == juce::File() && (dest.existsAsFile() || dest.isSymbolicLink()))
        return removeFileOrLink (dest);

    if (! dest.isDirectory())
        return Removal::cleared;

    reporter.log ("Remove Folder: " + dest.getFullPathName());
    auto folder =
        linkedLibrary == juce::File() ? FileSystem::getRealFolder (item.folder).getChildFile (item.name) : linkedLibrary;
    auto* recorded = findRecordedItem (item);

    // The record says which files are the product's: exactly those go, however many. Without
    // one, the library's pattern says, and a folder item goes as a whole, each within the limit.
    if (item.searchPattern.isNotEmpty())
        return recorded != nullptr
                   ? removeRecordedFiles (item, *recorded, folder)
                   : removeLibraryByPattern (item, folder, linkedLibrary != juce::File(), linkOfAnotherAccount);

    // A program's folder holds what its user put there too (presets, settings): only the files
    // the installation wrote go, and the folder once it is empty. A plug-in bundle is the product's.
    if (item.program.isNotEmpty() && recorded != nullptr)
    {
        // A running program keeps its files open: it stays whole rather than lose the rest of them.
        auto inUse = [&] (juce::File& held)
        {
            for (auto& file : recorded->files)
                if (FileSystem::isInUse (held = folder.getChildFile (file.path)))
                    return true;

            return false;
        };

        juce::File held;

        switch (FailedSteps::retryOnFailure (
            reporter, [&] { return ! inUse (held); },
            [&]
            {
                return FailedSteps::closeApplicationsFirst ("Could not remove/replace the file:\n" +
                                                            held.getFullPathName() + "\nThe file is in use.");
            }))
        {
            case Outcome::cancelled:
                return Removal::cancelled;
            case Outcome::ignored:
                return Removal::kept;
            case Outcome::done:
                break;
        }

        return removeRecordedFiles (item, *recorded, folder);
    }

    juce::Array<juce::File> remaining;

    if (recorded == nullptr && ! findWithinTheLimit (item, folder, "*", true, remaining))
        return Removal::cancelled;

    return removeFolderAsAWhole (item, dest);
}

ItemRemover::Removal ItemRemover::removeFileOrLink (const juce::File& dest)
{
    reporter.log ("Remove Single File: " + dest.getFullPathName());
    return FailedSteps::retryOnFailure (
               reporter,
               [&]
               {
                   // Windows refuses to delete a read-only file, and asking again would not help.
                   if (dest.existsAsFile() && ! dest.isSymbolicLink())
                       FileSystem::setReadOnly (dest, false, false);

                   return dest.deleteFile();
               },
               [&]
               {
                   return FailedSteps::closeApplicationsFirst ("Could not remove/replace the file:\n" +
                                                               dest.getFullPathName() + "\n" +
                                                               FailedSteps::lastSystemError (dest));
               }) == Outcome::cancelled
               ? Removal::cancelled
               : Removal::cleared;
}

ItemRemover::Removal ItemRemover::removeLibraryByPattern (const InstallItem& item, const juce::File& folder,
                                                          bool linked, bool linkOfAnotherAccount)
{
    reporter.log ("Delete/Replace Files");

    juce::Array<juce::File> matching;

    if (! findWithinTheLimit (item, folder, item.searchPattern, true, matching))
        return Removal::cancelled;

    // Through another account's link, only what a record names may go: with no record, nothing.
    if (linkOfAnotherAccount)
    {
        if (! matching.isEmpty())
            reporter.log ("Kept: " + juce::String (matching.size()) + " files in " + folder.getFullPathName() +
                          " (no record of the installation names them, and the library lies behind a link)");

        return Removal::cleared;
    }

    // Only the files that go lose their read-only flags, and the library's own folder.
    if (! matching.isEmpty() && ! linked)
        FileSystem::setReadOnly (folder, false, false);

    // Each goes through the folder opened once, nothing on the way followed as a link.
    juce::String openError;
    auto guard = GuardedFolder::open (folder, openError);

    for (auto& file : matching)
    {
        int error = 0;
        auto relative = file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        auto removed = FailedSteps::retryOnFailure (
            reporter,
            [&]
            {
                if (guard == nullptr && (guard = GuardedFolder::open (folder, openError)) == nullptr)
                    return false;

                guard->setReadOnly (relative, false, error);
                return guard->removeFile (relative, error);
            },
            [&]
            {
                return FailedSteps::closeApplicationsFirst (
                    "Could not remove/replace the file:\n" + file.getFullPathName() + "\n" +
                    (guard == nullptr ? openError : guard->describeError (error, relative)));
            });

        if (removed == Outcome::cancelled)
            return Removal::cancelled;
    }

    guard = nullptr;
    juce::Array<juce::File> remaining;

    if (! findWithinTheLimit (item, folder, "*", false, remaining))
        return Removal::cancelled;

    // The folder a library's link leads to is the user's, as is the link: both stay.
    if (remaining.isEmpty() && ! linked)
    {
        auto dest = item.getDestination();
        reporter.log ("Delete Empty Folder " + dest.getFullPathName());
        InstallTransaction::removeCopy (dest);
    }

    if (! linked && folder.exists())
        FileSystem::setReadOnly (folder, false, false);

    return Removal::cleared;
}

bool ItemRemover::mayReplaceEarlierFolder (const InstallItem& item)
{
    // An earlier folder that no record describes goes only within the limit that keeps a wrong
    // choice of folder from taking a user's whole folder.
    auto dest = item.getDestination();
    auto* recorded = findRecordedItem (item);

    if (! dest.isDirectory() || dest.isSymbolicLink() || (recorded != nullptr && recorded->isFolder))
        return true;

    juce::Array<juce::File> found;
    return findWithinTheLimit (item, dest, "*", true, found);
}

bool ItemRemover::findWithinTheLimit (const InstallItem& item, const juce::File& folder, const juce::String& pattern,
                                      bool limited, juce::Array<juce::File>& found)
{
    auto walk = search != nullptr ? search : FileSearch (searchWithoutWindow);
    bool cancelled = false;
    auto count = walk (found, juce::File::findFiles, folder, true, pattern, false, &cancelled, lister);

    // A count the user cancelled is partial: deciding from it could delete what the limit
    // protects, so it is refused like a count over the limit.
    if (! cancelled && ! (limited && count > maximumFilesRemoved))
        return true;

    // The user stopped the run while the walk counted: no error of the installer's to report.
    if (cancelled && FailedSteps::isStopRequested (reporter))
        return false;

    FailedSteps::showInternalError (reporter,
                                    item.searchPattern.isNotEmpty() ? InternalError::libraryOverTheLimit
                                                                    : InternalError::folderOverTheLimit,
                                    item.getDestination().getFullPathName());
    return false;
}
