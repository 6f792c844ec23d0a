#include "install/ItemExtractor.h"

#include "install/FileOperations.h"
#include "install/ParallelWork.h"
#include "install/PathRules.h"
#include "platform/GuardedFolder.h"
#include "platform/FileSystem.h"

#include <set>

using FailedSteps::Outcome;

namespace
{
    /** Creates a folder, asking Retry/Ignore/Cancel while that fails. */
    Outcome createFolder (InstallReporter& reporter, const juce::File& folder)
    {
        juce::Result result = juce::Result::ok();
        return FailedSteps::retryOnFailure (
            reporter, [&] { return (result = folder.createDirectory()).wasOk(); },
            [&]
            {
                return FailedSteps::closeApplicationsFirst ("Could not create the directory:\n" +
                                                            folder.getFullPathName() + "\n" + result.getErrorMessage());
            });
    }

    /** The folder and its parents that do not exist yet, outermost first. */
    juce::StringArray missingFolders (const juce::File& folder)
    {
        juce::StringArray missing;

        for (auto f = folder; ! PathRules::existsOrIsALink (f) && f.getParentDirectory() != f;
             f = f.getParentDirectory())
            missing.insert (0, f.getFullPathName());

        return missing;
    }

    /** Writes the journal's word on the change, then makes the item's folder; done, or how the
        run goes on without the item. */
    ItemStep beginChange (InstallReporter& reporter, InstallTransaction& run, const RunJournal::Change& change,
                          const InstallItem& item)
    {
        auto outcome = FailedSteps::retryOnFailure (
            reporter, [&] { return run.add (change); },
            [&]
            {
                return FailedSteps::closeApplicationsFirst ("Could not create the file:\n" +
                                                            run.getRecordFile().getFullPathName() + "\n" +
                                                            FailedSteps::lastSystemError (run.getRecordFile()));
            });

        if (outcome != Outcome::done)
            return outcome == Outcome::cancelled ? ItemStep::cancelled : ItemStep::failed;

        auto& folder = item.folder;

        if (! folder.isDirectory())
        {
            reporter.log ("Create Path: " + folder.getFullPathName());

            if (createFolder (reporter, folder) == Outcome::cancelled)
                return ItemStep::cancelled;
        }

        reporter.log ("Create File: " + item.getDestination().getFullPathName());
        return ItemStep::done;
    }

    bool isInside (const juce::File& file, const juce::File& folder)
    {
        return file == folder || file.isAChildOf (folder);
    }
}

ItemExtractor::ItemExtractor (const PayloadArchive& payloadToUse, InstallReporter& reporterToUse,
                              ItemRemover& removerToUse)
    : payload (payloadToUse),
      reporter (reporterToUse),
      remover (removerToUse),
      libraryLinks (reporterToUse)
{
}

ItemStep ItemExtractor::write (const InstallItem& item, InstallTransaction& run, InstallItem& installed)
{
    RunJournal::Change change;
    change.destination = item.getDestination();
    change.isFolder = item.isFolder;
    change.madeFolders = missingFolders (item.folder);

    // Users add to the library, and to a program's folder (presets, settings): an earlier one is
    // changed file by file so that what the installer never wrote stays. A plug-in bundle is the
    // product's alone, and a program's folder that is a link or a file is replaced as it is.
    auto dest = change.destination;
    auto earlierProgramFolder = item.program.isNotEmpty() && dest.isDirectory() && ! dest.isSymbolicLink();

    return item.searchPattern.isNotEmpty() || earlierProgramFolder ? writeFileByFile (item, run, change, installed)
                                                                   : writeFileOrBundle (item, run, change, installed);
}

ItemExtractor::LibraryCheck ItemExtractor::checkLibraryFiles()
{
    auto* files = payload.getLibraryFiles();

    if (files == nullptr)
        return LibraryCheck::good;

    // The status line says what the run waits for when the hashes lag behind the writing.
    reporter.log ("Check Data Files: " + files->getFolder().getFullPathName());

    switch (files->waitForCheck ([this] { return FailedSteps::isStopRequested (reporter); }))
    {
        case LibraryFiles::Check::good:
            return LibraryCheck::good;
        case LibraryFiles::Check::stopped:
            return LibraryCheck::stopped;
        case LibraryFiles::Check::damaged:
            break;
    }

    auto name = files->getDamaged();
    reporter.log ("Damaged data file: " + files->getFolder().getChildFile (name).getFullPathName());
    reporter.showNotice (LibraryFiles::problemTitle, LibraryFiles::describeProblem (name, files->getInstallerName()));
    return LibraryCheck::damaged;
}

void ItemExtractor::reportDamaged (const juce::String& entryName)
{
    // An entry of the data files that does not check out most likely lies in a damaged data
    // file: the user is told which one, once its hash says so.
    if (payload.isInLibraryFiles (entryName) && checkLibraryFiles() != LibraryCheck::good)
        return;

    reporter.log ("Damaged entry: " + entryName);
    reporter.showNotice ("The installer is damaged",
                         "Please download the installer again.\nThis part of it does not check out:\n" + entryName);
}

ItemStep ItemExtractor::writeFileOrBundle (const InstallItem& item, InstallTransaction& run, RunJournal::Change& change,
                                           InstallItem& installed)
{
    auto dest = change.destination;
    change.existed = PathRules::existsOrIsALink (dest);

    if (! remover.mayReplaceEarlierFolder (item))
        return ItemStep::cancelled;

    auto begun = beginChange (reporter, run, change, item);

    if (begun != ItemStep::done)
        return begun;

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
                return FailedSteps::closeApplicationsFirst ("Could not create the file:\n" + dest.getFullPathName() +
                                                            "\n" + result.reason);
            });

        if (outcome == Outcome::cancelled)
            return ItemStep::cancelled;

        if (outcome == Outcome::ignored)
            return ItemStep::failed;

        if (result.status == FileOperations::WriteResult::Status::stopped)
            return ItemStep::cancelled;

        if (! result.wasWritten())
        {
            reportDamaged (item.payloadPrefix);
            return ItemStep::cancelled;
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
            return ItemStep::cancelled;
        }

        if (extracted.failed() && FailedSteps::isStopRequested (reporter))
        {
            InstallTransaction::removeCopy (staged);
            return ItemStep::cancelled;
        }

        if (extracted.failed())
        {
            InstallTransaction::removeCopy (staged);
            reporter.showNotice ("Error",
                                 "Could not create:\n" + dest.getFullPathName() + "\n" + extracted.getErrorMessage());
            return ItemStep::failed;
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

    if (PathRules::existsOrIsALink (dest))
    {
        reporter.log ("Remove File: " + dest.getFullPathName());

        switch (remover.moveEarlierCopyAside (dest, aside))
        {
            case Outcome::cancelled:
                InstallTransaction::removeCopy (staged);
                return ItemStep::cancelled;
            case Outcome::ignored:
                // Writing over a bundle that could not go would leave a plug-in of old and new parts.
                InstallTransaction::removeCopy (staged);
                reporter.log ("Skipped: " + dest.getFullPathName() +
                              " (the earlier item is in use and stays as it was)");
                return ItemStep::failed;
            case Outcome::done:
                break;
        }
    }

    auto placed = FailedSteps::retryOnFailure (
        reporter, [&] { return InstallTransaction::moveCopy (staged, dest); },
        [&]
        {
            return FailedSteps::closeApplicationsFirst ("Could not create the file:\n" + dest.getFullPathName() + "\n" +
                                                        FailedSteps::lastSystemError (dest));
        });

    if (placed != Outcome::done)
    {
        // The earlier copy goes back: an item is never left missing.
        InstallTransaction::removeCopy (staged);

        if (PathRules::existsOrIsALink (aside))
            InstallTransaction::moveCopy (aside, dest);

        return placed == Outcome::cancelled ? ItemStep::cancelled : ItemStep::failed;
    }

    if (item.isFolder)
        FileSystem::setReadOnly (dest, true, false);

    installed = item;
    installed.files = std::move (written);
    installed.hasRecordedFiles = true;
    return ItemStep::done;
}

ItemStep ItemExtractor::writeFileByFile (const InstallItem& item, InstallTransaction& run, RunJournal::Change& change,
                                         InstallItem& installed)
{
    auto dest = change.destination;

    // A program is whole or not there: every file of the payload is written, whoever's file lies
    // at its name, and one that cannot take its place leaves the earlier version as it was.
    auto isProgram = item.program.isNotEmpty();
    juce::File linked;
    auto linkOfAnotherAccount = false;

    switch (libraryLinks.reach (item, true, linked, linkOfAnotherAccount))
    {
        case LibraryLinks::Reach::cancelled:
            return ItemStep::cancelled;
        case LibraryLinks::Reach::unreached:
            reporter.log ("Skipped: " + dest.getFullPathName() +
                          " (its link leads to a folder that cannot be reached)");
            return ItemStep::failed;
        case LibraryLinks::Reach::declined:
            return ItemStep::failed;
        case LibraryLinks::Reach::reached:
            break;
    }

    // The library is changed file by file where it really lies, so that the user's files stay;
    // a junction on the way to its folder (a folder the user moved) is resolved once, here.
    auto folder = linked == juce::File() ? FileSystem::getRealFolder (item.folder).getChildFile (item.name) : linked;

    if (linked == juce::File() && folder != dest)
        reporter.log (juce::String (isProgram ? "Program Folder: " : "Library Folder: ") + dest.getFullPathName() +
                      " lies at " + folder.getFullPathName());
    change.destination = folder;
    change.changedFileByFile = true;
    change.existed = PathRules::existsOrIsALink (folder);

    auto* recorded = remover.findRecordedItem (item);
    std::map<juce::String, const RecordedFile*> earlierFiles;

    if (recorded != nullptr)
        for (auto& file : recorded->files)
            earlierFiles[file.path] = &file;

    auto failWith = [&] (const juce::String& error)
    {
        reporter.showNotice ("Error", "Could not create:\n" + dest.getFullPathName() + "\n" + error);
        return ItemStep::failed;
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

        if (kind == Kind::folder || folderSet.count (relative) != 0 ||
            PathRules::leavesFolderThroughALink (target, folder))
            return failWith ("Could not create:\n" + target.getFullPathName());

        payloadFiles.insert (relative);

        if (kind == Kind::none)
        {
            change.created.add (relative);
        }
        else if (isProgram)
        {
            change.replaced.add (relative);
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
    else if (guard != nullptr && ! throughLinkWithoutRecord && ! isProgram)
    {
        // With no record, the library's pattern names the product's files, within the limit that
        // keeps a wrong pattern from taking a user's whole folder. A program has no pattern: nothing
        // tells its earlier files from the user's, so only the payload's names are replaced.
        juce::Array<juce::File> matching;

        if (! remover.findWithinTheLimit (item, folder, item.searchPattern, true, matching))
            return ItemStep::cancelled;

        for (auto& file : matching)
        {
            auto relative = file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');

            if (payloadFiles.count (relative) == 0)
                change.obsolete.add (relative);
        }
    }

    auto begun = beginChange (reporter, run, change, item);

    if (begun != ItemStep::done)
        return begun;

    // The library's own folder is made in the product's folder, which only administrators change.
    if (! PathRules::existsOrIsALink (folder) && createFolder (reporter, folder) == Outcome::cancelled)
        return ItemStep::cancelled;

    if (guard == nullptr && (guard = GuardedFolder::open (folder, guardError)) == nullptr)
    {
        run.rollBackLast();
        return failWith (folder.getFullPathName() + "\n" + guardError);
    }

    // Behind a link the folder and everything the library did not put there are the user's,
    // read-only flags included.
    if (linked == juce::File())
        FileSystem::setReadOnly (folder, false, false);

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
            return ItemStep::cancelled;

        if (result.status == FileOperations::WriteResult::Status::damaged)
        {
            reportDamaged (file.first);
            return ItemStep::cancelled;
        }

        return failWith ("Could not create:\n" + folder.getChildFile (file.second).getFullPathName() + "\n" +
                         result.reason);
    }

    // A library read from data files takes its place only once every data file has the hash the
    // installer names: until then nothing of the earlier library has been touched. That holds when
    // it writes nothing new too: its directory alone decides what of the earlier library goes.
    if (! isProgram && payload.hasLibraryFiles() && checkLibraryFiles() != LibraryCheck::good)
    {
        guard = nullptr;
        run.rollBackLast();
        return ItemStep::cancelled;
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

    // A program of old and new parts would not start: the whole item goes back as it was.
    auto skipProgram = [&]
    {
        guard = nullptr;
        run.rollBackLast();
        reporter.log ("Skipped: " + dest.getFullPathName() + " (the earlier item is in use and stays as it was)");
        return ItemStep::failed;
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
                    return ! FileSystem::isInUse (target) && guard->rename (below, asideName (below), false, error);
                },
                [&]
                {
                    return FailedSteps::closeApplicationsFirst (
                        "Could not remove/replace the file:\n" + target.getFullPathName() + "\n" +
                        (error == 0 ? juce::String ("The file is in use.") : guard->describeError (error, below)));
                });

            if (outcome == Outcome::cancelled)
                return ItemStep::cancelled;

            if (outcome == Outcome::ignored && isProgram)
                return skipProgram();

            if (outcome == Outcome::ignored)
            {
                removeStaged (below);
                reporter.log ("Skipped: " + target.getFullPathName() +
                              " (the earlier file is in use and stays as it was)");
                keepEarlier (below);
                continue;
            }
        }

        auto placed = FailedSteps::retryOnFailure (
            reporter, [&] { return guard->rename (stagedName (below), below, false, error); },
            [&]
            {
                return FailedSteps::closeApplicationsFirst ("Could not create the file:\n" + target.getFullPathName() +
                                                            "\n" + guard->describeError (error, below));
            });

        if (placed != Outcome::done)
        {
            removeStaged (below);

            if (guard->getKind (asideName (below)) != Kind::none)
                guard->rename (asideName (below), below, false, error);

            if (placed == Outcome::cancelled)
                return ItemStep::cancelled;

            if (isProgram)
                return skipProgram();

            keepEarlier (below);
            continue;
        }

        written.push_back (FileOperations::describeEntry (payload, file.first, below));
    }

    // Only once every new file is in place do the earlier version's own files leave.
    for (auto& below : change.obsolete)
    {
        int error = 0;

        if (FileSystem::isInUse (folder.getChildFile (below)) || ! guard->rename (below, asideName (below), false, error))
        {
            reporter.log ("Could not remove: " + folder.getChildFile (below).getFullPathName() + " " +
                          (error == 0 ? juce::String ("The file is in use.") : guard->describeError (error, below)));
            keepEarlier (below);
        }
    }

    auto links = createLibraryLinks (item.payloadPrefix, folder, std::move (guard));

    if (links.failed())
        reporter.showNotice ("Error", "Could not create:\n" + dest.getFullPathName() + "\n" + links.getErrorMessage());

    // The user's own folder behind a link keeps its attributes.
    if (linked == juce::File())
        FileSystem::setReadOnly (dest, true, false);

    installed = item;
    installed.files = std::move (written);
    installed.hasRecordedFiles = true;
    return links.wasOk() ? ItemStep::done : ItemStep::failed;
}

juce::Result ItemExtractor::extractPayloadFolder (const juce::String& prefix, const juce::File& destination,
                                                  const juce::File& finalDestination)
{
    auto shown = [&] (const juce::File& file)
    {
        return finalDestination == juce::File()
                   ? file
                   : finalDestination.getChildFile (file.getRelativePathFrom (destination));
    };
    auto finalFolder = finalDestination == juce::File() ? destination : finalDestination;

    // Links are made last, once what they point to is there, and never written through. Files
    // are written once every folder is made, several at a time.
    std::vector<std::pair<juce::String, juce::File>> files;

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);

        if (! entry->filename.startsWith (prefix))
            continue;

        bool isFolder = false;
        auto relative = PathRules::nameBelowPrefix (entry->filename, prefix, isFolder);

        if (relative.isEmpty())
            continue;

        // A name that climbs out of the destination is never written.
        if (! PathRules::isSafeRelativePath (relative))
            return juce::Result::fail ("Unsafe entry name: " + entry->filename);

        if (entry->isSymbolicLink)
            continue;

        auto target = destination.getChildFile (relative.replaceCharacter ('\\', '/'));

        if (PathRules::leavesFolderThroughALink (target, destination))
            return juce::Result::fail ("Could not create:\n" + shown (target).getFullPathName());

        if (isFolder)
        {
            auto result = target.createDirectory();

            if (result.failed())
                return juce::Result::fail (shown (target).getFullPathName() + "\n" + result.getErrorMessage());

            continue;
        }

        auto stream = payload.openEntry (entry->filename);

        if (stream == nullptr)
        {
            FailedSteps::showInternalError (reporter, InternalError::entryUnreadable);
            continue;
        }

        stream.reset();
        files.emplace_back (entry->filename, target);
    }

    // Bytes that do not check out against the archive fail like a write: never written short.
    std::vector<FileOperations::WriteResult> results (files.size());
    auto failed =
        ParallelWork::forEach ((int) files.size(),
                               [&] (int index)
                               {
                                   auto& file = files[(size_t) index];
                                   results[(size_t) index] = FileOperations::writeEntryAsNewFile (
                                       payload, file.first, file.second, { reporter.getMeter(), shown (file.second) });
                                   return results[(size_t) index].wasWritten();
                               });

    if (failed >= 0)
    {
        if (results[(size_t) failed].status == FileOperations::WriteResult::Status::damaged)
            damagedEntry = files[(size_t) failed].first;

        return juce::Result::fail ("Could not create:\n" + shown (files[(size_t) failed].second).getFullPathName() +
                                   "\n" + results[(size_t) failed].reason);
    }

    return createPayloadLinks (prefix, destination, finalFolder);
}

ItemExtractor::LinkEntries ItemExtractor::findLinkEntries (const juce::String& prefix) const
{
    LinkEntries links;

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);
        bool isFolder = false;

        if (! entry->isSymbolicLink || ! entry->filename.startsWith (prefix))
            continue;

        auto relative = PathRules::nameBelowPrefix (entry->filename, prefix, isFolder);

        if (relative.isNotEmpty())
            links.emplace_back (entry, relative);
    }

    return links;
}

juce::Result ItemExtractor::createLibraryLinks (const juce::String& prefix, const juce::File& folder,
                                                std::unique_ptr<GuardedFolder> guard)
{
    // The payload's own links are made by path: each is made only where every folder on its way
    // is a plain folder of the library now, as the guard sees it.
    for (auto& link : findLinkEntries (prefix))
    {
        for (auto parent = link.second; parent.containsChar ('/');)
        {
            parent = parent.upToLastOccurrenceOf ("/", false, false);

            if (guard->getKind (parent) != GuardedFolder::Kind::folder)
                return juce::Result::fail ("Failed to create symbolic link: " +
                                           folder.getChildFile (link.second).getFullPathName());
        }
    }

    guard = nullptr;
    return createPayloadLinks (prefix, folder, folder);
}

juce::Result ItemExtractor::createPayloadLinks (const juce::String& prefix, const juce::File& destination,
                                                const juce::File& finalDestination)
{
    auto links = findLinkEntries (prefix);

    for (auto& link : links)
        if (! PathRules::isSafeRelativePath (link.second))
            return juce::Result::fail ("Unsafe entry name: " + link.first->filename);

    auto names = payload.getEntryNames();

    for (auto& link : links)
    {
        auto* entry = link.first;
        auto& relative = link.second;
        auto target = destination.getChildFile (relative);

        // Made where the item is written, pointing where it will lie once in place.
        auto finalTarget = finalDestination.getChildFile (relative);
        auto stream = payload.openEntry (entry->filename);

        if (stream == nullptr)
        {
            FailedSteps::showInternalError (reporter, InternalError::entryUnreadable);
            continue;
        }

        stream.reset();
        juce::MemoryBlock data;

        if (! payload.readEntry (entry->filename, data))
            return juce::Result::fail ("Could not create:\n" + finalTarget.getFullPathName());

        auto stored =
            juce::String::createStringFromData (data.getData(), (int) data.getSize()).replaceCharacter ('\\', '/');
        auto linkTarget = finalTarget.getParentDirectory().getChildFile (stored);

        // A link may point anywhere inside its item, never out of it.
        if (! isInside (linkTarget, finalDestination) ||
            PathRules::leavesFolderThroughALink (target.getParentDirectory(), destination) ||
            ! FileSystem::createSymbolicLink (target, linkTarget,
                                            PathRules::linkTargetIsFolder (names, prefix, relative, stored)))
            return juce::Result::fail ("Failed to create symbolic link: " + finalTarget.getFullPathName());
    }

    return juce::Result::ok();
}
