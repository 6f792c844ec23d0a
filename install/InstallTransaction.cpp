#include "install/InstallTransaction.h"

#include "platform/GuardedFolder.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <set>

namespace
{
    /** The library's own folder is read-only once installed, which keeps the copies beside its
        files from going (on the emulation, where read-only means the folder's write bit): it is
        writable while they are handled, and as it was again afterwards. */
    struct ScopedWritableFolder
    {
        explicit ScopedWritableFolder (juce::File f)
            : folder (std::move (f)), wasReadOnly (folder.isDirectory() && ! folder.isSymbolicLink() && FileSystem::isReadOnly (folder))
        {
            if (wasReadOnly)
                FileSystem::setReadOnly (folder, false, false);
        }

        ~ScopedWritableFolder()
        {
            if (wasReadOnly && folder.isDirectory())
                FileSystem::setReadOnly (folder, true, false);
        }

        juce::File folder;
        bool wasReadOnly;
    };

    /** A copy below a guarded folder removed as removeCopy removes one: a link as a link, a folder
        with everything below it, the read-only flag cleared first. */
    bool removeGuardedCopy (GuardedFolder& guard, const juce::String& relative)
    {
        int error = 0;

        switch (guard.getKind (relative))
        {
            case GuardedFolder::Kind::none:
                return true;
            case GuardedFolder::Kind::folder:
                guard.setReadOnly (relative, false, error);
                return guard.removeTree (relative, error);
            case GuardedFolder::Kind::file:
                guard.setReadOnly (relative, false, error);
                return guard.removeFile (relative, error);
            case GuardedFolder::Kind::link:
                return guard.removeFile (relative, error);
        }

        return false;
    }

    bool isThere (const juce::File& file)
    {
        return file.exists() || file.isSymbolicLink();
    }

    /** Puts an earlier copy back where it was, over whatever the run put there. */
    bool moveBack (const juce::File& aside, const juce::File& destination)
    {
        if (isThere (destination) && ! InstallTransaction::removeCopy (destination))
            return false;

        return InstallTransaction::moveCopy (aside, destination);
    }

    void removeEmptyFolders (const juce::StringArray& folders, const std::function<juce::File (const juce::String&)>& fileOf)
    {
        // Made outermost first, so removed innermost first; a folder the user put a file into stays.
        for (int i = folders.size(); --i >= 0;)
        {
            auto folder = fileOf (folders[i]);

            if (folder.isDirectory() && ! folder.isSymbolicLink() &&
                folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                folder.deleteFile();
        }
    }
}

InstallTransaction::InstallTransaction (juce::File recordFileToUse, UninstallRecord earlier, InstallReporter& reporterToUse)
    : recordFile (std::move (recordFileToUse)),
      earlierRecord (std::move (earlier)),
      journalRecord (earlierRecord),
      reporter (reporterToUse)
{
    journalRecord.hasRun = true;
    journalRecord.run = {};
    journalRecord.run.id = RunJournal::makeId();
}

bool InstallTransaction::add (const RunJournal::Change& change)
{
    journalRecord.run.changes.push_back (change);

    if (recordFile == juce::File() || journalRecord.save (recordFile))
        return true;

    journalRecord.run.changes.pop_back();
    return false;
}

bool InstallTransaction::addMadeFolders (const juce::StringArray& folders)
{
    for (auto& folder : folders)
        journalRecord.run.madeFolders.addIfNotAlreadyThere (folder);

    return recordFile == juce::File() || folders.isEmpty() || journalRecord.save (recordFile);
}

void InstallTransaction::rollBackLast()
{
    auto& run = journalRecord.run;

    if (run.changes.empty())
        return;

    // A change that could not be undone stays in the journal for the next run to finish undoing.
    if (! undo (run, run.changes.back(), reporter, "Rolled back: "))
        return;

    run.changes.pop_back();

    if (recordFile != juce::File())
        journalRecord.save (recordFile);
}

void InstallTransaction::rollBack()
{
    auto& run = journalRecord.run;

    auto undone = true;

    for (auto change = run.changes.rbegin(); change != run.changes.rend(); ++change)
        undone = undo (run, *change, reporter, "Rolled back: ") && undone;

    // What could not be put back is put back by the next run, which finds the journal.
    if (! undone)
        return;

    if (recordFile == juce::File())
    {
        removeEmptyFolders (run.madeFolders, [] (auto& path) { return juce::File (path); });
        return;
    }

    run.changes.clear();

    // The record is the earlier one again; a journal that was all there was goes with the run.
    auto recordGoes = earlierRecord.items.empty() && ! earlierRecord.hasRun;

    if (! recordGoes)
        earlierRecord.save (recordFile);

    forgetUndoneRun (recordFile, recordGoes, run, reporter);
}

void InstallTransaction::finish (const UninstallRecord& committed, bool writeRecord)
{
    for (auto& change : journalRecord.run.changes)
        tidy (journalRecord.run, change, reporter);

    journalRecord.run.changes.clear();

    if (recordFile != juce::File() && writeRecord)
    {
        auto withoutJournal = committed;
        withoutJournal.hasRun = false;
        withoutJournal.run = {};
        withoutJournal.save (recordFile);
    }
}

void InstallTransaction::recover (const juce::File& recordFile, InstallReporter& reporter,
                                  const std::function<void (const UninstallRecord&)>& registerCommitted)
{
    UninstallRecord record;

    if (! record.load (recordFile) || ! record.hasRun)
        return;

    auto& run = record.run;

    if (run.committed)
    {
        for (auto& change : run.changes)
        {
            tidy (run, change, reporter);
            reporter.log ("Recovered: " + change.destination.getFullPathName());
        }

        record.hasRun = false;
        record.run = {};
        record.save (recordFile);

        // The run may have ended before its entry was written.
        if (registerCommitted != nullptr)
            registerCommitted (record);

        return;
    }

    auto undone = true;

    for (auto change = run.changes.rbegin(); change != run.changes.rend(); ++change)
        undone = undo (run, *change, reporter, "Recovered: ") && undone;

    // An earlier copy that cannot be put back yet (a file in use) keeps the journal for later.
    if (! undone)
        return;

    const auto undoneRun = run;
    record.hasRun = false;
    record.run = {};

    // A first installation's journal was all the record held.
    if (! record.items.empty())
        record.save (recordFile);

    forgetUndoneRun (recordFile, record.items.empty(), undoneRun, reporter);
}

void InstallTransaction::forgetUndoneRun (const juce::File& recordFile, bool recordGoes, const RunJournal& run,
                                          InstallReporter& reporter)
{
    // Nothing is installed then, and the uninstaller the run may already have written is nobody's.
    // It may be the program running now, recovering the run before it removes anything.
    if (recordGoes)
    {
        auto uninstaller = UninstallRecord::getUninstallerFile (recordFile.getParentDirectory());
        recordFile.deleteFile();

        if (isThere (uninstaller))
        {
            reporter.log ("Remove File: " + uninstaller.getFullPathName());

            if (! FileSystem::removeProgramFile (uninstaller))
                reporter.log ("Could not remove: " + uninstaller.getFullPathName());
        }
    }

    removeEmptyFolders (run.madeFolders, [] (auto& path) { return juce::File (path); });
}

bool InstallTransaction::removeCopy (const juce::File& file)
{
    if (! isThere (file))
        return true;

    // Its folder may be one a user can change (a plug-in folder of their own, the library): it is
    // opened once, nothing on the way followed as a link, and the copy removed from there.
    juce::String error;
    auto guard = GuardedFolder::open (FileSystem::getRealFolder (file.getParentDirectory()), error);
    return guard != nullptr && removeGuardedCopy (*guard, file.getFileName());
}

bool InstallTransaction::moveCopy (const juce::File& from, const juce::File& to)
{
    jassert (from.getParentDirectory() == to.getParentDirectory());
    juce::String openError;
    auto guard = GuardedFolder::open (FileSystem::getRealFolder (from.getParentDirectory()), openError);
    int error = 0;
    return guard != nullptr && guard->rename (from.getFileName(), to.getFileName(), false, error);
}

bool InstallTransaction::undo (const RunJournal& run, const RunJournal::Change& change, InstallReporter& reporter,
                               const juce::String& logPrefix)
{
    auto& destination = change.destination;
    auto touched = false;
    auto restored = true;
    const ScopedWritableFolder writable (change.changedFileByFile ? destination : juce::File());

    if (! change.changedFileByFile)
    {
        auto staged = run.getStaged (destination);
        auto aside = run.getAside (destination);

        if (isThere (staged))
            touched = removeCopy (staged) || touched;

        if (isThere (aside))
        {
            touched = true;

            if (! moveBack (aside, destination))
            {
                restored = false;
                reporter.log ("Could not restore: " + destination.getFullPathName());
            }
        }
        else if (! change.existed && isThere (destination))
        {
            touched = true;
            removeCopy (destination);
        }
    }
    else if (isThere (destination))
    {
        // Users add to the library: it is worked on through the folder opened once, nothing on
        // the way followed as a link. Where it cannot be opened so, the journal stays for later.
        juce::String error;
        auto guard = GuardedFolder::open (FileSystem::getRealFolder (destination), error);

        if (guard == nullptr)
        {
            reporter.log ("Could not restore: " + destination.getFullPathName() + " " + error);
            return false;
        }

        for (auto* list : { &change.replaced, &change.created, &change.obsolete })
        {
            for (auto& path : *list)
            {
                auto staged = path + RunJournal::newMark + run.id;
                auto aside = path + RunJournal::oldMark + run.id;

                if (guard->getKind (staged) != GuardedFolder::Kind::none)
                {
                    touched = true;
                    removeGuardedCopy (*guard, staged);
                }

                if (guard->getKind (aside) != GuardedFolder::Kind::none)
                {
                    touched = true;
                    int code = 0;

                    if ((guard->getKind (path) != GuardedFolder::Kind::none && ! removeGuardedCopy (*guard, path)) ||
                        ! guard->rename (aside, path, false, code))
                    {
                        restored = false;
                        reporter.log ("Could not restore: " + destination.getChildFile (path).getFullPathName());
                    }
                }
                else if (list == &change.created && guard->getKind (path) != GuardedFolder::Kind::none)
                {
                    touched = true;
                    removeGuardedCopy (*guard, path);
                }
            }
        }

        // Made outermost first, so removed innermost first; a folder the user put a file into stays.
        for (int i = change.folders.size(); --i >= 0;)
        {
            int code = 0;
            guard->removeEmptyFolder (change.folders[i], code);
        }

        guard = nullptr;

        if (! change.existed)
            removeEmptyFolders ({ destination.getFullPathName() }, [] (auto& path) { return juce::File (path); });
    }

    removeEmptyFolders (change.madeFolders, [] (auto& path) { return juce::File (path); });

    if (touched && restored)
        reporter.log (logPrefix + destination.getFullPathName());

    return restored;
}

void InstallTransaction::tidy (const RunJournal& run, const RunJournal::Change& change, InstallReporter& reporter)
{
    const ScopedWritableFolder writable (change.changedFileByFile ? change.destination : juce::File());

    auto removeIfThere = [&] (const juce::File& copy)
    {
        // What cannot go now (a file in use on Windows) goes at the next run with the leftovers.
        if (isThere (copy) && ! removeCopy (copy))
            reporter.log ("Could not remove: " + copy.getFullPathName());
    };

    if (! change.changedFileByFile)
    {
        removeIfThere (run.getStaged (change.destination));
        removeIfThere (run.getAside (change.destination));
        return;
    }

    juce::String error;
    auto guard = GuardedFolder::open (FileSystem::getRealFolder (change.destination), error);

    if (guard == nullptr)
    {
        reporter.log ("Could not remove the earlier copies in: " + change.destination.getFullPathName() + " " + error);
        return;
    }

    for (auto* list : { &change.replaced, &change.created, &change.obsolete })
    {
        for (auto& path : *list)
        {
            for (auto& copy : { path + RunJournal::newMark + run.id, path + RunJournal::oldMark + run.id })
            {
                if (guard->getKind (copy) != GuardedFolder::Kind::none && ! removeGuardedCopy (*guard, copy))
                    reporter.log ("Could not remove: " + change.destination.getChildFile (copy).getFullPathName());
            }
        }
    }

    // A folder whose files the new version no longer has goes once nothing else is in it, the
    // deepest first; one that holds anything of the user's stays, and so does every one above it.
    std::set<juce::String> emptied;

    for (auto& path : change.obsolete)
        for (auto parent = path; parent.containsChar ('/');)
            emptied.insert (parent = parent.upToLastOccurrenceOf ("/", false, false));

    std::vector<juce::String> deepestFirst (emptied.begin(), emptied.end());
    std::sort (deepestFirst.begin(), deepestFirst.end(), [] (auto& a, auto& b) { return a.length() > b.length(); });

    for (auto& below : deepestFirst)
    {
        int code = 0;
        guard->removeEmptyFolder (below, code);
    }
}
