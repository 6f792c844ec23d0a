#include "install/InstalledApps.h"

#include "install/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/Security.h"
#include "platform/SystemFolders.h"

namespace
{
    Registry::Value text (const juce::String& name, const juce::String& value)
    {
        return { name, value, 0, false };
    }

    Registry::Value number (const juce::String& name, juce::uint32 value)
    {
        return { name, {}, value, true };
    }

    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFullPathName() + "\"";
    }
}

namespace InstalledApps
{
    juce::String getKeyPath (const juce::String& makerName, const juce::String& productName)
    {
        return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + makerName + " " + productName;
    }

    juce::String getQuietSwitches()
    {
        // A quiet uninstallation must never wait for an answer nobody gives.
        return "/VERYSILENT /SUPPRESSMSGBOXES";
    }

    std::vector<Registry::Value> Entry::getValues() const
    {
        return { text ("DisplayName", fullName),
                 text ("DisplayVersion", version),
                 text ("Publisher", makerName),
                 text ("DisplayIcon", (icon != juce::File() ? icon : uninstaller).getFullPathName() + ",0"),
                 text ("InstallLocation", installLocation.getFullPathName()),
                 text ("UninstallString", quoted (uninstaller)),
                 text ("QuietUninstallString", quoted (uninstaller) + " " + getQuietSwitches()),
                 number ("EstimatedSize", (juce::uint32) juce::jmin ((juce::int64) 0xffffffff, (installedBytes + 1023) / 1024)),
                 text ("InstallDate", installTime.formatted ("%Y%m%d")),
                 number ("NoModify", 1),
                 number ("NoRepair", 1) };
    }

    bool secureProductFolder (const juce::File& productFolder)
    {
        auto makerFolder = productFolder.getParentDirectory();

        // A folder somebody else made first stays theirs: what they left in it (a program with
        // rights of its own, a record) would outlive a takeover. The product is then not listed.
        if ((productFolder.exists() || productFolder.isSymbolicLink()) && ! Security::isOwnedByAdministrators (productFolder))
            return false;

        // Whoever owns the maker's folder could swap the product's folder below it.
        return makerFolder.createDirectory().wasOk() && Security::isOwnedByAdministrators (makerFolder) &&
               Security::secureProgramFolder (productFolder);
    }

    juce::File findFolderMadeByAnother (const juce::File& folder)
    {
        auto common = SystemFolders::getSpecialLocation (juce::File::commonApplicationDataDirectory);
        juce::File outermost;

        if (! folder.isAChildOf (common))
            return {};

        for (auto f = folder; f != common; f = f.getParentDirectory())
            if ((f.exists() || f.isSymbolicLink()) && ! Security::isOwnedByAdministrators (f))
                outermost = f;

        return outermost;
    }

    bool isFolderOfOurs (const juce::File& folder)
    {
        return findFolderMadeByAnother (folder) == juce::File();
    }

    juce::File findFolderOfItsOwn (const juce::String& makerName, const juce::String& productName)
    {
        auto common = SystemFolders::getSpecialLocation (juce::File::commonApplicationDataDirectory);

        for (int n = 1;; ++n)
        {
            auto candidate = common.getChildFile (makerName + " " + productName + " Library" +
                                                  (n == 1 ? juce::String() : " " + juce::String (n)));

            if (isFolderOfOurs (candidate))
                return candidate;
        }
    }

    bool isTrustedRecord (const juce::File& recordFile)
    {
        auto folder = recordFile.getParentDirectory();
        return Security::isOwnedByAdministrators (folder) &&
               Security::isOwnedByAdministrators (folder.getParentDirectory());
    }

    namespace
    {
        juce::int64 recordedBytes (const UninstallRecord& record)
        {
            juce::int64 total = 0;

            for (auto& item : record.items)
                for (auto& file : item.files)
                    total += file.size;

            return total;
        }

        /** The installed program users know the product by, when it ships one: the 64-bit one
            where both widths are installed, as that is the one the Start menu leads to first. */
        juce::File findProgramIcon (const UninstallRecord& record)
        {
            auto programFiles32 = SystemFolders::getProgramFiles (SystemFolders::Bitness::bits32);
            auto programFiles64 = SystemFolders::getProgramFiles (SystemFolders::Bitness::bits64);
            juce::File found;

            for (auto& item : record.items)
            {
                auto program = item.getProgram();

                if (! program.existsAsFile())
                    continue;

                auto is32Bit = programFiles32 != programFiles64 && program.isAChildOf (programFiles32);

                if (found == juce::File() || ! is32Bit)
                    found = program;

                if (! is32Bit)
                    break;
            }

            return found;
        }

        juce::Result writeEntry (const UninstallRecord& record, InstallReporter& reporter)
        {
            auto folder = UninstallRecord::getProductFolder (record.makerName, record.productName);
            auto uninstaller = UninstallRecord::getUninstallerFile (folder);
            Entry entry { record.makerName, record.productName, record.fullName, record.version, uninstaller,
                          findProgramIcon (record), folder,
                          recordedBytes (record) + juce::jmax ((juce::int64) 0, uninstaller.getSize()),
                          juce::Time::getCurrentTime() };
            auto key = getKeyPath (record.makerName, record.productName);
            reporter.log ("Write Registry Key: HKEY_LOCAL_MACHINE\\" + key);

            if (! Registry::writeMachineKey (key, entry.getValues()))
                return juce::Result::fail ("Could not write the registry key:\nHKEY_LOCAL_MACHINE\\" + key);

            return juce::Result::ok();
        }

        void removeEmptyMadeFolders (juce::StringArray folders)
        {
            // The deepest first, so that a folder emptied by its child's removal goes too.
            std::sort (folders.begin(), folders.end(), [] (auto& a, auto& b) { return a.length() > b.length(); });

            for (auto& path : folders)
            {
                juce::File folder (path);

                if (folder.isDirectory() && ! folder.isSymbolicLink() &&
                    folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                    folder.deleteFile();
            }
        }
    }

    juce::Result registerInstallation (UninstallRecord record, InstallTransaction& run, const void* uninstallerData,
                                       size_t uninstallerSize, InstallReporter& reporter)
    {
        auto folder = UninstallRecord::getProductFolder (record.makerName, record.productName);
        auto recordFile = UninstallRecord::getRecordFile (folder);
        auto uninstaller = UninstallRecord::getUninstallerFile (folder);

        if (run.getRecordFile() == juce::File() || ! secureProductFolder (folder))
        {
            // The plug-ins are in place all the same; the installer's own "Uninstall" removes them.
            reporter.log ("Not Listed: " + folder.getFullPathName() +
                          " belongs to another user or is a link, so no uninstaller is written there and the"
                          " product is not listed among the installed apps");
            run.finish (record, false);
            return juce::Result::ok();
        }

        auto& journal = run.getJournal();
        record.keepEarlierItems (run.getEarlierRecord());

        for (auto& change : journal.changes)
            for (auto& made : change.madeFolders)
                record.madeFolders.addIfNotAlreadyThere (made);

        for (auto& made : run.getEarlierRecord().madeFolders)
            record.madeFolders.addIfNotAlreadyThere (made);

        for (auto& made : run.getMadeFolders())
            record.madeFolders.addIfNotAlreadyThere (made);

        reporter.log ("Create File: " + uninstaller.getFullPathName());

        // Written anew beside the program that is there and renamed over it, so that it takes the
        // folder's rights, and the entry never names a program that is missing.
        auto staged = journal.getStaged (uninstaller);
        InstallTransaction::removeCopy (staged);

        // Without its uninstaller the new version cannot be listed: the run is undone, every item
        // its earlier copy again, as the record and the entry still say.
        auto undo = [&]
        {
            auto reason = FileSystem::describeSystemError (FileSystem::getLastSystemError(), uninstaller);
            staged.deleteFile();
            run.rollBack();
            return juce::Result::fail ("Could not create the file:\n" + uninstaller.getFullPathName() + "\n" + reason);
        };

        if (uninstallerData == nullptr || uninstallerSize == 0 ||
            ! FileOperations::writeNewChecked (staged, uninstallerData, uninstallerSize))
            return undo();

        // Where programs carry an execute bit (the emulation), the uninstaller needs it.
        staged.setExecutePermission (true);

        if (! FileSystem::replaceFile (staged, uninstaller))
            return undo();

        // The moment the new version is installed: from here a stopped run is finished, not undone.
        reporter.log ("Create File: " + recordFile.getFullPathName());
        record.hasRun = true;
        record.run = journal;
        record.run.committed = true;

        if (! record.save (recordFile))
        {
            run.rollBack();
            return juce::Result::fail ("Could not create the file:\n" + recordFile.getFullPathName());
        }

        auto entry = writeEntry (record, reporter);
        run.finish (record);
        return entry;
    }

    InstalledVersion findInstalledVersion (const juce::File& recordFile, const juce::String& makerName,
                                           const juce::String& productName)
    {
        UninstallRecord record;

        if (recordFile.existsAsFile() && isTrustedRecord (recordFile) && record.load (recordFile)
            && record.version.trim().isNotEmpty())
            return { record.version, "the record" };

        juce::String listed;

        if (Registry::readMachineText (getKeyPath (makerName, productName), "DisplayVersion", listed)
            && listed.trim().isNotEmpty())
            return { listed, "the installed-apps entry" };

        return {};
    }

    void recoverInterruptedRun (const juce::File& recordFile, InstallReporter& reporter)
    {
        // An earlier uninstaller that could not delete its own file at once.
        FileSystem::removeLeftProgramCopies();

        // A record somebody else could have written must not decide what is moved or deleted.
        if (! isTrustedRecord (recordFile))
            return;

        // New copies of the record and the uninstaller that a stopped run had not renamed yet,
        // and the temporary files earlier versions wrote them through; first, so that the
        // folders the run made are empty when it is undone.
        auto folder = recordFile.getParentDirectory();
        auto uninstaller = UninstallRecord::getUninstallerFile (folder);

        for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        {
            auto name = file.getFileName();

            for (auto& own : { recordFile.getFileName(), uninstaller.getFileName() })
                if (RunJournal::isRunCopyOf (name, own) || RunJournal::isTemporaryCopyOf (name, own))
                    file.deleteFile();
        }

        if (recordFile.existsAsFile())
        {
            InstallTransaction::recover (recordFile, reporter,
                                         [&] (const UninstallRecord& record) { writeEntry (record, reporter); });
            return;
        }

        // A run stopped between making the product's folder and writing its first journal there
        // left that folder empty, and the maker's above it that it may have made too: they go, and
        // the next run makes them again as its own.
        if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            removeEmptyMadeFolders ({ folder.getParentDirectory().getFullPathName(), folder.getFullPathName() });
    }

    bool forgetRemovedItems (const juce::File& recordFile, InstallReporter& reporter)
    {
        auto folder = recordFile.getParentDirectory();
        UninstallRecord record;

        if (! isTrustedRecord (recordFile) || ! record.load (recordFile))
            return false;

        auto remaining = record.getRemainingItems();

        if (! remaining.empty())
        {
            if (remaining.size() != record.items.size())
            {
                record.items = remaining;
                record.save (recordFile);
            }

            removeEmptyMadeFolders (record.madeFolders);
            return false;
        }

        auto key = getKeyPath (record.makerName, record.productName);
        reporter.log ("Remove Registry Key: HKEY_LOCAL_MACHINE\\" + key);
        auto ok = Registry::deleteMachineKey (key);

        reporter.log ("Remove File: " + recordFile.getFullPathName());
        ok = recordFile.deleteFile() && ok;

        auto uninstaller = UninstallRecord::getUninstallerFile (folder);
        reporter.log ("Remove File: " + uninstaller.getFullPathName());
        ok = FileSystem::removeProgramFile (uninstaller) && ok;

        // The library's default folder is this one: kept while it holds the user's files.
        if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();

        removeEmptyMadeFolders (record.madeFolders);
        return ok;
    }
}
