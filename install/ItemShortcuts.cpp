#include "install/ItemShortcuts.h"

#include "install/FailedSteps.h"
#include "install/FileOperations.h"
#include "install/PathRules.h"
#include "platform/Shortcuts.h"

using FailedSteps::Outcome;

namespace
{
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        // Windows does not tell names apart by letter case.
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }

    juce::StringArray missingFolders (const juce::File& folder)
    {
        juce::StringArray missing;

        for (auto f = folder; ! PathRules::existsOrIsALink (f) && f.getParentDirectory() != f;
             f = f.getParentDirectory())
            missing.insert (0, f.getFullPathName());

        return missing;
    }

    /** Writes the journal's word on the change; false when the run goes on without it. */
    Outcome journal (InstallTransaction& run, const RunJournal::Change& change, InstallReporter& reporter)
    {
        return FailedSteps::retryOnFailure (
            reporter, [&] { return run.add (change); },
            [&]
            {
                return FailedSteps::closeApplicationsFirst ("Could not create the file:\n" +
                                                            run.getRecordFile().getFullPathName() + "\n" +
                                                            FailedSteps::lastSystemError (run.getRecordFile()));
            });
    }

    /** One shortcut as one change: written under a name of its own, the earlier one moved aside,
        the new one moved in. */
    Outcome makeShortcut (const InstallItem& item, const ItemShortcut& shortcut, InstallTransaction& run,
                          InstallReporter& reporter)
    {
        auto link = shortcut.link;
        RunJournal::Change change;
        change.destination = link;
        change.existed = PathRules::existsOrIsALink (link);
        change.madeFolders = missingFolders (link.getParentDirectory());

        auto begun = journal (run, change, reporter);

        if (begun != Outcome::done)
            return begun;

        reporter.log ("Create Shortcut: " + link.getFullPathName());

        auto& runJournal = run.getJournal();
        auto staged = runJournal.getStaged (link);
        auto aside = runJournal.getAside (link);
        auto program = item.getProgram();

        Shortcuts::Link written;
        written.target = program;
        written.workingFolder = program.getParentDirectory();
        written.icon = program;
        written.description = shortcut.description;

        juce::String error;
        auto made = FailedSteps::retryOnFailure (
            reporter,
            [&]
            {
                error.clear();
                InstallTransaction::removeCopy (staged);
                auto folder = link.getParentDirectory().createDirectory();

                if (folder.failed())
                {
                    error = folder.getErrorMessage();
                    return false;
                }

                return Shortcuts::create (staged, written, error);
            },
            [&]
            {
                return FailedSteps::closeApplicationsFirst ("Could not create the file:\n" + link.getFullPathName() +
                                                            "\n" + error);
            });

        if (made == Outcome::done && change.existed)
        {
            made = FailedSteps::retryOnFailure (
                reporter, [&] { return InstallTransaction::moveCopy (link, aside); },
                [&] {
                    return FailedSteps::closeApplicationsFirst ("Could not remove/replace the file:\n" +
                                                                link.getFullPathName());
                });
        }

        if (made == Outcome::done)
        {
            made = FailedSteps::retryOnFailure (
                reporter, [&] { return InstallTransaction::moveCopy (staged, link); },
                [&]
                {
                    return FailedSteps::closeApplicationsFirst ("Could not create the file:\n" +
                                                                link.getFullPathName() + "\n" +
                                                                FailedSteps::lastSystemError (link));
                });
        }

        // A shortcut the run goes on without leaves the earlier one as it was.
        if (made == Outcome::ignored)
            run.rollBackLast();

        return made;
    }

    /** An earlier shortcut this installation no longer makes (the desktop's, unticked), moved
        aside as a change of the run: it goes when the run ends well, and comes back otherwise. */
    Outcome takeAway (const ItemShortcut& shortcut, InstallTransaction& run, InstallReporter& reporter)
    {
        RunJournal::Change change;
        change.destination = shortcut.link;
        change.existed = true;

        auto begun = journal (run, change, reporter);

        if (begun != Outcome::done)
            return begun;

        reporter.log ("Remove Shortcut: " + shortcut.link.getFullPathName());
        auto aside = run.getJournal().getAside (shortcut.link);
        auto moved = FailedSteps::retryOnFailure (
            reporter, [&] { return InstallTransaction::moveCopy (shortcut.link, aside); },
            [&]
            {
                return FailedSteps::closeApplicationsFirst ("Could not remove/replace the file:\n" +
                                                            shortcut.link.getFullPathName());
            });

        if (moved == Outcome::ignored)
            run.rollBackLast();

        return moved;
    }

    /** The shortcut with the bytes its link has now, as the record keeps them. */
    ItemShortcut withRecordedBytes (ItemShortcut shortcut)
    {
        juce::MemoryBlock bytes;

        if (! shortcut.link.isSymbolicLink() && shortcut.link.loadFileAsData (bytes))
        {
            shortcut.size = (juce::int64) bytes.getSize();
            shortcut.crc = PayloadArchive::continueCrc32 (0, bytes.getData(), bytes.getSize());
        }

        return shortcut;
    }

    void removeEmptyFolder (const juce::File& folder)
    {
        // Only the maker's folder in the Start menu: the Start menu and the desktop stay.
        auto programs = Shortcuts::getCommonProgramsFolder();

        if (programs != juce::File() && folder.isAChildOf (programs) && folder.isDirectory() &&
            ! folder.isSymbolicLink() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();
    }
}

namespace ItemShortcuts
{
    bool leadsTo (const juce::File& link, const juce::File& program)
    {
        Shortcuts::Link read;
        return Shortcuts::read (link, read) && sameFile (read.target, program);
    }

    bool isStillOurs (const ItemShortcut& shortcut, const juce::File& program)
    {
        if (shortcut.size >= 0)
            return FileOperations::matchesRecordedFile (shortcut.link, { {}, shortcut.size, shortcut.crc });

        return program != juce::File() && leadsTo (shortcut.link, program);
    }

    ItemStep install (const InstallItem& item, const InstallItem* recorded, InstallTransaction& run,
                      InstallReporter& reporter, InstallItem& installed)
    {
        installed.shortcuts.clear();

        for (auto& shortcut : item.shortcuts)
        {
            auto outcome = makeShortcut (item, shortcut, run, reporter);

            if (outcome == Outcome::cancelled)
                return ItemStep::cancelled;

            if (outcome == Outcome::done)
                installed.shortcuts.push_back (withRecordedBytes (shortcut));
        }

        if (recorded == nullptr)
            return ItemStep::done;

        for (auto& earlier : recorded->shortcuts)
        {
            auto kept = std::any_of (item.shortcuts.begin(), item.shortcuts.end(),
                                     [&] (auto& shortcut) { return sameFile (shortcut.link, earlier.link); });

            if (kept || ! isStillOurs (earlier, recorded->getProgram()))
                continue;

            if (takeAway (earlier, run, reporter) == Outcome::cancelled)
                return ItemStep::cancelled;
        }

        return ItemStep::done;
    }

    ItemStep remove (const InstallItem& item, const InstallItem* recorded, InstallReporter& reporter)
    {
        std::vector<std::pair<ItemShortcut, juce::File>> candidates;

        // What the record says of a shortcut comes first: its bytes tell the product's from the user's.
        if (recorded != nullptr)
            for (auto& shortcut : recorded->shortcuts)
                candidates.emplace_back (shortcut, recorded->getProgram());

        for (auto& shortcut : item.shortcuts)
            candidates.emplace_back (shortcut, item.getProgram());

        auto allGone = true;
        juce::Array<juce::File> handled;

        for (auto& [shortcut, program] : candidates)
        {
            auto& link = shortcut.link;

            if (std::any_of (handled.begin(), handled.end(), [&] (auto& done) { return sameFile (done, link); }))
                continue;

            handled.add (link);

            if (! link.existsAsFile() || ! isStillOurs (shortcut, program))
                continue;

            reporter.log ("Remove Shortcut: " + link.getFullPathName());
            auto outcome = FailedSteps::retryOnFailure (
                reporter, [&] { return link.deleteFile(); },
                [&] {
                    return FailedSteps::closeApplicationsFirst ("Could not remove/replace the file:\n" +
                                                                link.getFullPathName());
                });

            if (outcome == Outcome::cancelled)
                return ItemStep::cancelled;

            allGone = allGone && outcome == Outcome::done;
            removeEmptyFolder (link.getParentDirectory());
        }

        return allGone ? ItemStep::done : ItemStep::failed;
    }
}
