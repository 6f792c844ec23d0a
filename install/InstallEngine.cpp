#include "install/InstallEngine.h"

#include "install/FileOperations.h"
#include "install/InstalledApps.h"
#include "install/ParallelWork.h"
#include "install/PathRules.h"
#include "platform/GuardedFolder.h"
#include "platform/Platform.h"

#include <set>

using FailedSteps::Outcome;

namespace
{
    constexpr int maximumFilesRemoved = 150;
    const juce::String closeApplications ("Please close all running applications. ");

    /** Creates a folder, asking Retry/Ignore/Cancel while that fails. */
    Outcome createFolder (InstallReporter& reporter, const juce::File& folder)
    {
        juce::Result result = juce::Result::ok();
        return FailedSteps::retryOnFailure (
            reporter, [&] { return (result = folder.createDirectory()).wasOk(); },
            [&]
            {
                return closeApplications + "Could not create the directory:\n" + folder.getFullPathName() + "\n" +
                       result.getErrorMessage();
            });
    }

    bool isThere (const juce::File& file)
    {
        return file.exists() || file.isSymbolicLink();
    }

    /** The folder and its parents that do not exist yet, outermost first. */
    juce::StringArray missingFolders (const juce::File& folder)
    {
        juce::StringArray missing;

        for (auto f = folder; ! isThere (f) && f.getParentDirectory() != f; f = f.getParentDirectory())
            missing.insert (0, f.getFullPathName());

        return missing;
    }


    juce::String systemReason (const juce::File& file)
    {
        return Platform::describeSystemError (Platform::getLastSystemError(), file);
    }

    /** Writes the journal's word on the change, then makes the item's folder. */
    Outcome beginChange (InstallReporter& reporter, InstallTransaction& run, const RunJournal::Change& change,
                                const juce::File& folder)
    {
        auto outcome = FailedSteps::retryOnFailure (
            reporter, [&] { return run.add (change); },
            [&]
            {
                return closeApplications + "Could not create the file:\n" + run.getRecordFile().getFullPathName() + "\n" +
                       systemReason (run.getRecordFile());
            });

        if (outcome != Outcome::done)
            return outcome;

        if (folder.isDirectory())
            return Outcome::done;

        reporter.log ("Create Path: " + folder.getFullPathName());
        return createFolder (reporter, folder) == Outcome::cancelled ? Outcome::cancelled : Outcome::done;
    }
}

bool InstallEngine::stopRequested() const
{
    auto* meter = reporter.getMeter();
    return meter != nullptr && meter->isStopRequested();
}

InstallEngine::InstallEngine (const PayloadArchive& payloadToUse, InstallReporter& reporterToUse,
                              FolderLister listerToUse)
    : payload (payloadToUse),
      reporter (reporterToUse),
      lister (std::move (listerToUse))
{
}

void InstallEngine::setFileSearch (FileSearch searchToUse)
{
    search = std::move (searchToUse);
}

int InstallEngine::findFiles (juce::Array<juce::File>& results, const juce::File& folder, const juce::String& pattern,
                              bool& cancelled)
{
    // Every file below the folder that matches; a linked folder is never entered, since what a
    // walk finds here is counted for removal.
    auto walk = search != nullptr ? search : FileSearch (searchWithoutWindow);
    return walk (results, juce::File::findFiles, folder, true, pattern, false, &cancelled, lister);
}

void InstallEngine::setRecord (const UninstallRecord* recordToUse)
{
    record = recordToUse;
}

const InstallItem* InstallEngine::findRecordedItem (const InstallItem& item) const
{
    if (item.hasRecordedFiles)
        return &item;

    if (record == nullptr)
        return nullptr;

    auto* found = record->findItem (item.getDestination());
    return found != nullptr && found->hasRecordedFiles && found->isFolder == item.isFolder ? found : nullptr;
}

Outcome InstallEngine::askAboutUnreachableLibrary (const InstallItem& item, juce::File& linked)
{
    auto dest = item.getDestination();

    return FailedSteps::retryOnFailure (
        reporter,
        [&]
        {
            // Answered by connecting the drive, or by the user putting a folder in the link's place.
            return ! dest.isSymbolicLink() || (linked = getLinkedLibraryFolder (item)) != juce::File();
        },
        [&]
        {
            return "The content library's folder is a link to a folder that cannot be reached:\n" +
                   dest.getFullPathName() + "\n" + dest.getNativeLinkedTarget() +
                   "\nPlease connect the drive that holds it.";
        });
}

bool InstallEngine::mayFollowLibraryLink (const juce::File& link, const juce::File& target, bool installing,
                                          bool& madeByAnotherAccount)
{
    juce::String owner;
    auto trusted = false;

    if (! Platform::getLinkOwner (link, owner, trusted))
        owner = "an account whose name cannot be read";

    madeByAnotherAccount = ! trusted;

    reporter.log ("Library Link: " + link.getFullPathName() + " leads to " + target.getFullPathName() + " (made by " +
                  owner + ")");

    // Another account's link could lead the administrator's run into any folder of the machine.
    if (trusted)
        return true;

    if (reporter.askYesNo ("The content library's folder is a link",
                           "The content library's folder leads to " + target.getFullPathName() + ". " +
                               (installing ? "Install the library there?" : "Remove the library's files from there?") +
                               "\n\nThe link " + link.getFullPathName() + " was made by " + owner +
                               ", another user account."))
        return true;

    reporter.log ("Skipped: " + link.getFullPathName() + " (its link was made by " + owner + " and is not followed)");
    return false;
}

void InstallEngine::reportDamaged (const juce::String& entryName)
{
    reporter.log ("Damaged entry: " + entryName);
    reporter.showNotice ("The installer is damaged",
                         "Please download the installer again.\nThis part of it does not check out:\n" + entryName);
}

InstallEngine::Step InstallEngine::install (const InstallItem& item, InstallTransaction& run, InstallItem& installed)
{
    if (item.name.length() < 3)
    {
        FailedSteps::showInternalError (reporter, InternalError::installedNameTooShort, item.name);
        return Step::cancelled;
    }

    if (item.folder == juce::File())
        return Step::skipped;

    // A plug-in stored as a link holds only a name: installing it would replace the user's
    // working plug-in with a few bytes of text. Nothing is touched, and the run ends.
    auto* fileEntry = item.isFolder ? nullptr : payload.findEntry (item.payloadPrefix);

    if (fileEntry != nullptr && fileEntry->isSymbolicLink)
    {
        FailedSteps::showInternalError (reporter, InternalError::fileItemIsALink, item.getDestination().getFullPathName());
        return Step::cancelled;
    }

    // A folder that another account made where every account may make folders is used for
    // nothing an administrator writes: it could hold a link to anywhere.
    auto made = InstalledApps::findFolderMadeByAnother (item.folder);

    if (made != juce::File())
    {
        reporter.showNotice ("Error", made.getFullPathName() + " was made by another user account and is not used.");
        return Step::failed;
    }

    removeLeftovers (item);

    if (! item.isFolder && fileEntry == nullptr)
    {
        FailedSteps::showInternalError (reporter, InternalError::fileItemMissing, item.getDestination().getFullPathName());
        return Step::done;
    }

    RunJournal::Change change;
    change.destination = item.getDestination();
    change.isFolder = item.isFolder;
    change.madeFolders = missingFolders (item.folder);

    auto step = item.searchPattern.isNotEmpty() ? installLibrary (item, run, change, installed)
                                                : installFileOrBundle (item, run, change, installed);

    if (step != Step::done)
        return step;

    auto chosen = item.folder.getFullPathName();
    reporter.rememberFolder (item.productSettingsKey, chosen);
    reporter.rememberFolder (item.sharedSettingsKey, chosen);
    return Step::done;
}

Outcome InstallEngine::moveEarlierCopyAside (const juce::File& dest, const juce::File& aside)
{
    // Renamed as a whole, within its own folder: Windows refuses that while a host keeps a file
    // of it open, and then nothing of it has moved. The earlier copy stays whole either way.
    return FailedSteps::retryOnFailure (
        reporter, [&] { return ! Platform::isInUse (dest) && InstallTransaction::moveCopy (dest, aside); },
        [&]
        {
            return closeApplications + "Could not remove/replace the " +
                   (dest.isDirectory() && ! dest.isSymbolicLink() ? "directory" : "file") + ":\n" +
                   dest.getFullPathName() + "\nThe file is in use.";
        });
}

InstallEngine::Step InstallEngine::installFileOrBundle (const InstallItem& item, InstallTransaction& run,
                                                        RunJournal::Change& change, InstallItem& installed)
{
    auto dest = change.destination;
    change.existed = isThere (dest);

    // An earlier folder that no record describes goes only within the limit that keeps a wrong
    // choice of folder from taking a user's whole folder; a count the user cancelled is partial.
    auto* recorded = findRecordedItem (item);

    if (dest.isDirectory() && ! dest.isSymbolicLink() && (recorded == nullptr || ! recorded->isFolder))
    {
        juce::Array<juce::File> found;
        bool cancelled = false;
        auto count = findFiles (found, dest, "*", cancelled);

        if (cancelled || count > maximumFilesRemoved)
        {
            FailedSteps::showInternalError (reporter, InternalError::folderOverTheLimit, dest.getFullPathName());
            return Step::cancelled;
        }
    }

    switch (beginChange (reporter, run, change, item.folder))
    {
        case Outcome::cancelled:
            return Step::cancelled;
        case Outcome::ignored:
            return Step::failed;
        case Outcome::done:
            break;
    }

    reporter.log ("Create File: " + dest.getFullPathName());
    auto& journal = run.getJournal();
    auto staged = journal.getStaged (dest);
    auto aside = journal.getAside (dest);
    std::vector<RecordedFile> written;

    if (! item.isFolder)
    {
        FileOperations::WriteResult result;

        // Bytes that do not check out against the archive are never written: the earlier copy stays.
        auto outcome = FailedSteps::retryOnFailure (
            reporter,
            [&]
            {
                InstallTransaction::removeCopy (staged);
                result = FileOperations::writeEntryAsNewFile (payload, item.payloadPrefix, staged,
                                                              { reporter.getMeter(), dest });
                return result.status != FileOperations::WriteResult::Status::failed;
            },
            [&]
            {
                return closeApplications + "Could not create the file:\n" + dest.getFullPathName() + "\n" + result.reason;
            });

        if (outcome == Outcome::cancelled)
            return Step::cancelled;

        if (outcome == Outcome::ignored)
            return Step::failed;

        if (result.status == FileOperations::WriteResult::Status::stopped)
            return Step::cancelled;

        if (! result.wasWritten())
        {
            reportDamaged (item.payloadPrefix);
            return Step::cancelled;
        }

        written.push_back (FileOperations::describeEntry (payload, item.payloadPrefix, {}));
    }
    else
    {
        InstallTransaction::removeCopy (staged);
        damagedEntry.clear();
        auto made = staged.createDirectory();
        auto extracted = made.wasOk() ? extractPayloadFolder (item.payloadPrefix, staged, dest)
                                      : juce::Result::fail (staged.getFullPathName() + "\n" + made.getErrorMessage());

        if (damagedEntry.isNotEmpty())
        {
            InstallTransaction::removeCopy (staged);
            reportDamaged (damagedEntry);
            return Step::cancelled;
        }

        if (extracted.failed() && stopRequested())
        {
            InstallTransaction::removeCopy (staged);
            return Step::cancelled;
        }

        if (extracted.failed())
        {
            InstallTransaction::removeCopy (staged);
            reporter.showNotice ("Error", "Could not create:\n" + dest.getFullPathName() + "\n" + extracted.getErrorMessage());
            return Step::failed;
        }

        for (int i = 0; i < payload.getNumEntries(); ++i)
        {
            auto* entry = payload.getEntry (i);
            bool isFolder = false;

            if (! entry->filename.startsWith (item.payloadPrefix) || entry->isSymbolicLink)
                continue;

            auto relative = PathRules::nameBelowPrefix (entry->filename, item.payloadPrefix, isFolder);

            if (! isFolder && relative.isNotEmpty())
                written.push_back (FileOperations::describeEntry (payload, entry->filename, relative));
        }
    }

    if (isThere (dest))
    {
        reporter.log ("Remove File: " + dest.getFullPathName());

        switch (moveEarlierCopyAside (dest, aside))
        {
            case Outcome::cancelled:
                InstallTransaction::removeCopy (staged);
                return Step::cancelled;
            case Outcome::ignored:
                // Writing over a bundle that could not go would leave a plug-in of old and new parts.
                InstallTransaction::removeCopy (staged);
                reporter.log ("Skipped: " + dest.getFullPathName() + " (the earlier item is in use and stays as it was)");
                return Step::failed;
            case Outcome::done:
                break;
        }
    }

    auto placed = FailedSteps::retryOnFailure (
        reporter, [&] { return InstallTransaction::moveCopy (staged, dest); },
        [&]
        { return closeApplications + "Could not create the file:\n" + dest.getFullPathName() + "\n" + systemReason (dest); });

    if (placed != Outcome::done)
    {
        // The earlier copy goes back: an item is never left missing.
        InstallTransaction::removeCopy (staged);

        if (isThere (aside))
            InstallTransaction::moveCopy (aside, dest);

        return placed == Outcome::cancelled ? Step::cancelled : Step::failed;
    }

    if (item.isFolder)
        Platform::setReadOnly (dest, true, false);

    installed = item;
    installed.files = std::move (written);
    installed.hasRecordedFiles = true;
    return Step::done;
}

InstallEngine::Step InstallEngine::installLibrary (const InstallItem& item, InstallTransaction& run,
                                                   RunJournal::Change& change, InstallItem& installed)
{
    auto dest = change.destination;
    auto linked = getLinkedLibraryFolder (item);

    // A library link that leads to no folder most likely points at a drive that is not connected
    // (a sample drive): writing here would cut the user's library off and start an empty one.
    if (linked == juce::File() && dest.isSymbolicLink())
    {
        auto outcome = askAboutUnreachableLibrary (item, linked);

        if (outcome == Outcome::cancelled)
            return Step::cancelled;

        if (outcome == Outcome::ignored)
        {
            reporter.log ("Skipped: " + dest.getFullPathName() + " (its link leads to a folder that cannot be reached)");
            return Step::failed;
        }
    }

    auto linkOfAnotherAccount = false;

    if (linked != juce::File() && ! mayFollowLibraryLink (dest, linked, true, linkOfAnotherAccount))
        return Step::failed;

    // The library is changed file by file where it really lies, so that the user's files stay;
    // a junction on the way to its folder (a folder the user moved) is resolved once, here.
    auto folder = linked == juce::File() ? Platform::getRealFolder (item.folder).getChildFile (item.name) : linked;

    if (linked == juce::File() && folder != dest)
        reporter.log ("Library Folder: " + dest.getFullPathName() + " lies at " + folder.getFullPathName());
    change.destination = folder;
    change.changedFileByFile = true;
    change.existed = isThere (folder);

    auto* recorded = findRecordedItem (item);
    std::map<juce::String, const RecordedFile*> earlierFiles;

    if (recorded != nullptr)
        for (auto& file : recorded->files)
            earlierFiles[file.path] = &file;

    auto failWith = [&] (const juce::String& error)
    {
        reporter.showNotice ("Error", "Could not create:\n" + dest.getFullPathName() + "\n" + error);
        return Step::failed;
    };

    // Users add their own files and folders to the library: every step below it goes through the
    // folder opened once, no folder on the way followed as a link, so that a folder swapped for a
    // link makes the step fail rather than act elsewhere.
    std::unique_ptr<GuardedFolder> guard;
    juce::String guardError;

    if (change.existed && (guard = GuardedFolder::open (folder, guardError)) == nullptr)
        return failWith (folder.getFullPathName() + "\n" + guardError);

    using Kind = GuardedFolder::Kind;
    auto kindOf = [&] (const juce::String& below) { return guard == nullptr ? Kind::none : guard->getKind (below); };
    auto matches = [&] (const juce::String& below, const RecordedFile& file)
    { return guard != nullptr && FileOperations::matchesRecordedFile (*guard, below, file); };

    // What the new version writes, and where.
    std::vector<std::pair<juce::String, juce::String>> toWrite; // entry name, path below the folder
    std::set<juce::String> payloadFiles;
    std::set<juce::String> folderSet;

    auto addFolders = [&] (const juce::String& path, bool includingItself)
    {
        auto parts = juce::StringArray::fromTokens (path, "/", {});
        juce::String below;

        for (int i = 0; i < parts.size() - (includingItself ? 0 : 1); ++i)
        {
            below = below.isEmpty() ? parts[i] : below + "/" + parts[i];

            if (folderSet.insert (below).second && kindOf (below) == Kind::none)
                change.folders.add (below);
        }
    };

    // Where the library lies behind another account's link and no record says what is the
    // product's, nothing that is there is replaced or removed: only what a record names may go.
    // The user's own moved library is worked on as where it was.
    auto throughLinkWithoutRecord = linkOfAnotherAccount && recorded == nullptr;

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);

        if (! entry->filename.startsWith (item.payloadPrefix))
            continue;

        bool isFolder = false;
        auto relative = PathRules::nameBelowPrefix (entry->filename, item.payloadPrefix, isFolder);

        if (relative.isEmpty() || entry->isSymbolicLink)
            continue;

        // A name that climbs out of the library is never written.
        if (! PathRules::isSafeRelativePath (relative))
            return failWith ("Unsafe entry name: " + entry->filename);

        addFolders (relative, isFolder);

        if (isFolder)
            continue;

        auto target = folder.getChildFile (relative);

        // A name the payload holds as a folder too, a folder in the way, or a user's link on the way
        // out of the library: nothing of the item is written.
        auto kind = kindOf (relative);

        if (kind == Kind::folder || folderSet.count (relative) != 0 || PathRules::leavesFolderThroughALink (target, folder))
            return failWith ("Could not create:\n" + target.getFullPathName());

        payloadFiles.insert (relative);

        if (kind == Kind::none)
        {
            change.created.add (relative);
        }
        else if (recorded == nullptr)
        {
            if (throughLinkWithoutRecord)
            {
                reporter.log ("Kept (not installed by this product): " + target.getFullPathName());
                continue;
            }

            // No record says what is whose: the payload's names are the product's, as they always were.
            change.replaced.add (relative);
        }
        else
        {
            auto earlier = earlierFiles.find (relative);

            if (earlier == earlierFiles.end())
            {
                reporter.log ("Kept (not installed by this product): " + target.getFullPathName());
                continue;
            }

            if (! matches (relative, *earlier->second))
            {
                reporter.log ("Kept (changed by the user): " + target.getFullPathName());
                continue;
            }

            change.replaced.add (relative);
        }

        toWrite.emplace_back (entry->filename, relative);
    }

    for (auto& relative : payloadFiles)
        if (folderSet.count (relative) != 0)
            return failWith ("Could not create:\n" + folder.getChildFile (relative).getFullPathName());

    // What the earlier version had and this one has not.
    if (recorded != nullptr)
    {
        for (auto& file : recorded->files)
        {
            if (payloadFiles.count (file.path) != 0)
                continue;

            if (matches (file.path, file))
                change.obsolete.add (file.path);
            else if (kindOf (file.path) != Kind::none)
                reporter.log ("Kept (changed by the user): " + folder.getChildFile (file.path).getFullPathName());
        }
    }
    else if (guard != nullptr && ! throughLinkWithoutRecord)
    {
        // With no record, the pattern names the product's files, within the limit that keeps a
        // wrong pattern from taking a user's whole folder. The search never enters linked folders.
        juce::Array<juce::File> matching;
        bool cancelled = false;
        auto k = findFiles (matching, folder, item.searchPattern, cancelled);

        if (cancelled || k > maximumFilesRemoved)
        {
            FailedSteps::showInternalError (reporter, InternalError::libraryOverTheLimit, dest.getFullPathName());
            return Step::cancelled;
        }

        for (auto& file : matching)
        {
            auto relative = file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');

            if (payloadFiles.count (relative) == 0)
                change.obsolete.add (relative);
        }
    }

    switch (beginChange (reporter, run, change, item.folder))
    {
        case Outcome::cancelled:
            return Step::cancelled;
        case Outcome::ignored:
            return Step::failed;
        case Outcome::done:
            break;
    }

    reporter.log ("Create File: " + dest.getFullPathName());

    // The library's own folder is made in the product's folder, which only administrators change.
    if (! isThere (folder) && createFolder (reporter, folder) == Outcome::cancelled)
        return Step::cancelled;

    if (guard == nullptr && (guard = GuardedFolder::open (folder, guardError)) == nullptr)
    {
        run.rollBackLast();
        return failWith (folder.getFullPathName() + "\n" + guardError);
    }

    // Behind a link the folder and everything the library did not put there are the user's,
    // read-only flags included.
    if (linked == juce::File())
        Platform::setReadOnly (folder, false, false);

    for (auto& below : change.folders)
    {
        int error = 0;

        if (! guard->createFolder (below, error))
        {
            auto reason = guard->describeError (error, below);
            guard = nullptr;
            run.rollBackLast();
            return failWith (folder.getChildFile (below).getFullPathName() + "\n" + reason);
        }
    }

    // Every new file is written and checked under its own name first, several at a time: until
    // all are there, the earlier library is untouched.
    auto& journal = run.getJournal();
    auto stagedName = [&] (const juce::String& below) { return below + RunJournal::newMark + journal.id; };
    auto asideName = [&] (const juce::String& below) { return below + RunJournal::oldMark + journal.id; };
    std::vector<FileOperations::WriteResult> results (toWrite.size());
    auto failed = ParallelWork::forEach ((int) toWrite.size(),
                                         [&] (int index)
                                         {
                                             auto& file = toWrite[(size_t) index];
                                             results[(size_t) index] = FileOperations::writeEntryAsNewFile (
                                                 payload, file.first, *guard, stagedName (file.second),
                                                 { reporter.getMeter(), folder.getChildFile (file.second) });
                                             return results[(size_t) index].wasWritten();
                                         });

    if (failed >= 0)
    {
        auto& result = results[(size_t) failed];
        auto& file = toWrite[(size_t) failed];
        guard = nullptr;
        run.rollBackLast();

        if (result.status == FileOperations::WriteResult::Status::stopped)
            return Step::cancelled;

        if (result.status == FileOperations::WriteResult::Status::damaged)
        {
            reportDamaged (file.first);
            return Step::cancelled;
        }

        return failWith ("Could not create:\n" + folder.getChildFile (file.second).getFullPathName() + "\n" + result.reason);
    }

    // Then each takes its place, the earlier copy moved aside first.
    std::vector<RecordedFile> written;

    // An earlier file that stays where it was (in use, say) is still the product's.
    auto keepEarlier = [&] (const juce::String& below)
    {
        auto earlier = earlierFiles.find (below);

        if (earlier != earlierFiles.end())
            written.push_back (*earlier->second);
    };

    auto removeStaged = [&] (const juce::String& below)
    {
        int ignored = 0;
        guard->removeFile (stagedName (below), ignored);
    };

    for (auto& file : toWrite)
    {
        auto& below = file.second;
        auto target = folder.getChildFile (below);
        int error = 0;

        if (guard->getKind (below) != Kind::none)
        {
            // Windows refuses to move a file that a program holds open; the emulation says the same.
            auto outcome = FailedSteps::retryOnFailure (
                reporter,
                [&]
                {
                    error = 0;
                    return ! Platform::isInUse (target) && guard->rename (below, asideName (below), false, error);
                },
                [&]
                {
                    return closeApplications + "Could not remove/replace the file:\n" + target.getFullPathName() + "\n" +
                           (error == 0 ? juce::String ("The file is in use.") : guard->describeError (error, below));
                });

            if (outcome == Outcome::cancelled)
                return Step::cancelled;

            if (outcome == Outcome::ignored)
            {
                removeStaged (below);
                reporter.log ("Skipped: " + target.getFullPathName() + " (the earlier file is in use and stays as it was)");
                keepEarlier (below);
                continue;
            }
        }

        auto placed = FailedSteps::retryOnFailure (
            reporter, [&] { return guard->rename (stagedName (below), below, false, error); },
            [&]
            {
                return closeApplications + "Could not create the file:\n" + target.getFullPathName() + "\n" +
                       guard->describeError (error, below);
            });

        if (placed != Outcome::done)
        {
            removeStaged (below);

            if (guard->getKind (asideName (below)) != Kind::none)
                guard->rename (asideName (below), below, false, error);

            if (placed == Outcome::cancelled)
                return Step::cancelled;

            keepEarlier (below);
            continue;
        }

        written.push_back (FileOperations::describeEntry (payload, file.first, below));
    }

    // Only once every new file is in place do the earlier version's own files leave.
    for (auto& below : change.obsolete)
    {
        int error = 0;

        if (Platform::isInUse (folder.getChildFile (below)) || ! guard->rename (below, asideName (below), false, error))
        {
            reporter.log ("Could not remove: " + folder.getChildFile (below).getFullPathName() + " " +
                          (error == 0 ? juce::String ("The file is in use.") : guard->describeError (error, below)));
            keepEarlier (below);
        }
    }

    // The payload's own links are made by path: each is made only where every folder on its way
    // is a plain folder of the library now, as the guard sees it.
    auto links = juce::Result::ok();

    for (int i = 0; i < payload.getNumEntries() && links.wasOk(); ++i)
    {
        auto* entry = payload.getEntry (i);
        bool isFolder = false;

        if (! entry->isSymbolicLink || ! entry->filename.startsWith (item.payloadPrefix))
            continue;

        auto relative = PathRules::nameBelowPrefix (entry->filename, item.payloadPrefix, isFolder);

        for (auto parent = relative; parent.containsChar ('/') && links.wasOk();)
        {
            parent = parent.upToLastOccurrenceOf ("/", false, false);

            if (guard->getKind (parent) != Kind::folder)
                links = juce::Result::fail ("Failed to create symbolic link: " +
                                            folder.getChildFile (relative).getFullPathName());
        }
    }

    guard = nullptr;

    if (links.wasOk())
        links = createPayloadLinks (item.payloadPrefix, folder, folder);

    if (links.failed())
        reporter.showNotice ("Error", "Could not create:\n" + dest.getFullPathName() + "\n" + links.getErrorMessage());

    // The user's own folder behind a link keeps its attributes.
    if (linked == juce::File())
        Platform::setReadOnly (dest, true, false);

    installed = item;
    installed.files = std::move (written);
    installed.hasRecordedFiles = true;
    return links.wasOk() ? Step::done : Step::failed;
}

juce::File InstallEngine::getLinkedLibraryFolder (const InstallItem& item)
{
    if (item.searchPattern.isEmpty())
        return {};

    auto dest = item.getDestination();
    return dest == juce::File() ? juce::File() : Platform::getLinkedFolder (dest);
}

void InstallEngine::removeLeftovers (const InstallItem& item)
{
    std::vector<Platform::FolderEntry> entries;

    if (! Platform::listFolder (item.folder, entries))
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
        if (entry.name.startsWithIgnoreCase (item.name + RunJournal::oldMark) && ! isThere (dest) &&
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

InstallEngine::Removal InstallEngine::removeFolderAsAWhole (const InstallItem& item, const juce::File& dest)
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

InstallEngine::Removal InstallEngine::removeRecordedLibraryFiles (const InstallItem& item, const InstallItem& recorded,
                                                                  const juce::File& folder)
{
    auto dest = item.getDestination();
    auto linked = getLinkedLibraryFolder (item) != juce::File();
    reporter.log ("Delete/Replace Files");

    if (! linked)
        Platform::setReadOnly (folder, false, false);

    // Users add to the library: every deletion goes through the folder opened once, nothing on
    // the way followed as a link.
    juce::String openError;
    auto guard = GuardedFolder::open (folder, openError);
    juce::String reason;

    auto outcome = FailedSteps::retryOnFailure (
        reporter, [&] { return guard != nullptr || (guard = GuardedFolder::open (folder, openError)) != nullptr; },
        [&] {
            return closeApplications + "Could not remove/replace the directory:\n" + folder.getFullPathName() + "\n" +
                   openError;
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
                        return closeApplications + "Could not remove/replace the file:\n" + target.getFullPathName() +
                               "\n" + guard->describeError (0, file.path);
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
                return closeApplications + "Could not remove/replace the file:\n" + target.getFullPathName() + "\n" +
                       guard->describeError (error, file.path);
            });

        if (removed == Outcome::cancelled)
            return Removal::cancelled;
    }

    // The folders the library's files lay in go once empty, the deepest first; a folder that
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
        auto outcome = askAboutUnreachableLibrary (item, linkedLibrary);

        if (outcome == Outcome::cancelled)
            return Removal::cancelled;

        if (outcome == Outcome::ignored)
            return Removal::unreached;
    }

    auto linkOfAnotherAccount = false;

    if (linkedLibrary != juce::File() && ! mayFollowLibraryLink (dest, linkedLibrary, false, linkOfAnotherAccount))
        return Removal::declined;

    // An item that is itself a link goes as a link: what it points to is not the item. A library
    // behind a link is the exception: the user moved it, and the link stays.
    if (linkedLibrary == juce::File() && (dest.existsAsFile() || dest.isSymbolicLink()))
    {
        reporter.log ("Remove Single File: " + dest.getFullPathName());
        return FailedSteps::retryOnFailure (
                   reporter,
                   [&]
                   {
                       // Windows refuses to delete a read-only file, and asking again would not help.
                       if (dest.existsAsFile() && ! dest.isSymbolicLink())
                           Platform::setReadOnly (dest, false, false);

                       return dest.deleteFile();
                   },
                   [&]
                   {
                       return closeApplications + "Could not remove/replace the file:\n" + dest.getFullPathName() +
                              "\n" + systemReason (dest);
                   }) == Outcome::cancelled
                   ? Removal::cancelled
                   : Removal::cleared;
    }

    if (! dest.isDirectory())
        return Removal::cleared;

    reporter.log ("Remove Folder: " + dest.getFullPathName());
    auto pattern = item.searchPattern;
    auto folder = linkedLibrary == juce::File() ? Platform::getRealFolder (item.folder).getChildFile (item.name)
                                                : linkedLibrary;
    auto* recorded = findRecordedItem (item);

    // The record says which files are the product's: exactly those go, however many.
    if (pattern.isNotEmpty() && recorded != nullptr)
        return removeRecordedLibraryFiles (item, *recorded, folder);

    if (pattern.isEmpty() && recorded != nullptr)
        return removeFolderAsAWhole (item, dest);

    // A count the user cancelled is partial: deciding from it could delete what the limit
    // protects, so it is refused like a count over the limit.
    auto refuse = [&]
    {
        FailedSteps::showInternalError (reporter,
                                        pattern.isNotEmpty() ? InternalError::libraryOverTheLimit
                                                             : InternalError::folderOverTheLimit,
                                        dest.getFullPathName());
        return Removal::cancelled;
    };

    // The removal searches never enter linked folders: what they find is deleted.
    if (pattern.isNotEmpty())
    {
        reporter.log ("Delete/Replace Files");

        juce::Array<juce::File> matching;
        bool cancelled = false;
        auto k = findFiles (matching, folder, pattern, cancelled);

        if (cancelled || k > maximumFilesRemoved)
            return refuse();

        // Through another account's link, only what a record names may go: with no record, nothing.
        if (linkOfAnotherAccount)
        {
            if (k > 0)
                reporter.log ("Kept: " + juce::String (k) + " files in " + folder.getFullPathName() +
                              " (no record of the installation names them, and the library lies behind a link)");

            return Removal::cleared;
        }

        // Only the files that go lose their read-only flags, and the library's own folder.
        if (k > 0 && linkedLibrary == juce::File())
            Platform::setReadOnly (folder, false, false);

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
                    return closeApplications + "Could not remove/replace the file:\n" + file.getFullPathName() + "\n" +
                           (guard == nullptr ? openError : guard->describeError (error, relative));
                });

            if (removed == Outcome::cancelled)
                return Removal::cancelled;
        }
    }

    juce::Array<juce::File> remaining;
    bool cancelled = false;
    auto m = findFiles (remaining, folder, "*", cancelled);

    if (cancelled || (pattern.isEmpty() && m > maximumFilesRemoved))
        return refuse();

    if (pattern.isNotEmpty())
    {
        // The folder a library's link leads to is the user's, as is the link: both stay.
        if (m == 0 && linkedLibrary == juce::File())
        {
            reporter.log ("Delete Empty Folder " + dest.getFullPathName());
            InstallTransaction::removeCopy (dest);
        }

        if (linkedLibrary == juce::File() && folder.exists())
            Platform::setReadOnly (folder, false, false);

        return Removal::cleared;
    }

    return removeFolderAsAWhole (item, dest);
}

InstallEngine::Step InstallEngine::uninstall (const InstallItem& item)
{
    if (item.name.length() < 3)
    {
        FailedSteps::showInternalError (reporter, InternalError::removedNameTooShort, item.name);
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
        case Removal::declined:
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
    juce::int64 size = 0;
    juce::uint32 crc = 0;

    if (entry == nullptr || entry->isSymbolicLink || ! payload.getRecordedSizeAndCrc (item.payloadPrefix, size, crc))
        return 0;

    return size;
}

int InstallEngine::getPayloadFileCount (const InstallItem& item) const
{
    if (! item.isFolder)
        return payload.findEntry (item.payloadPrefix) != nullptr ? 1 : 0;

    int count = 0;

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);

        if (entry->filename.startsWith (item.payloadPrefix) && ! entry->filename.endsWithChar ('/')
            && ! entry->isSymbolicLink)
            ++count;
    }

    return count;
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

    if (isThere (dest))
        plan.filesToReplace.add (dest);
    else
        plan.filesToCreate.add (dest);

    // The earlier copy goes only once the whole run is in place, and a user's files never go:
    // the new copy needs its whole size beside what lies there now.
    if (computeSizes)
        space.requiredBytes += getPayloadSize (item);

    plan.volumeSpace[key] = space;
}
