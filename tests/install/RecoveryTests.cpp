#include "InstalledAppsEntryFixture.h"
#include "install/InstallEngine.h"
#include "platform/Registry.h"

/** A first installation that was killed before its record named it: what the next run (the
    installer again, its /UNINSTALL, or the uninstaller it had already written) makes of it. The
    product is a VST 2 plug-in alone. */
class Recovery : public InstalledAppsEntry
{
public:
    static PayloadBuilder vst2Only()
    {
        PayloadBuilder payload;
        payload.metadata ("Corvane");
        payload.file ("VST 64bit/Corvane.dll", PayloadBuilder::bytes (3000, '6'));
        return payload;
    }

    juce::File makerFolder() const { return commonAppData().getChildFile ("Orvessa"); }
    juce::File pluginMakerFolder() const { return dll().getParentDirectory(); }

    static constexpr const char* quietly = "/VERYSILENT /SUPPRESSMSGBOXES";

    /** The maker's folders in ProgramData and in the plug-in folder, and all below them, as paths
        below the system root: nothing once the product is gone. */
    juce::String productLeft() const
    {
        juce::StringArray found;

        for (auto& folder : { makerFolder(), pluginMakerFolder() })
        {
            if (folder.exists())
                found.add (folder.getRelativePathFrom (root()));

            for (auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
                found.add (entry.getFile().getRelativePathFrom (root()));
        }

        return found.joinIntoString ("\n");
    }

    /** Where a first unattended installation is when it is killed right after it wrote the
        uninstaller: its folders made (the product's, the maker's above it, the plug-in's), the
        DLL in place, the journal in the record, no record of the items and no entry yet. */
    void killFirstInstallationAfterItsUninstaller()
    {
        // A whole installation gives the uninstaller program and the item as the engine records it.
        ASSERT_EQ (runUnattended (vst2Only(), quietly), 0);
        mainComponent = nullptr;
        juce::MemoryBlock program;
        ASSERT_TRUE (uninstaller().loadFileAsData (program));
        UninstallRecord whole;
        ASSERT_TRUE (whole.load (recordFile()));
        ASSERT_NE (whole.findItem (dll()), nullptr);
        auto item = *whole.findItem (dll());
        item.payloadPrefix = "VST 64bit/Corvane.dll";
        item.files.clear();
        item.hasRecordedFiles = false;

        ASSERT_TRUE (makerFolder().deleteRecursively());
        ASSERT_TRUE (pluginMakerFolder().deleteRecursively());
        ASSERT_TRUE (Registry::deleteMachineKey (keyPath()));

        struct Quiet final : InstallReporter
        {
            void log (const juce::String&) override {}
            Answer askRetryIgnoreCancel (const juce::String&) override { return Answer::cancel; }
            bool askYesNo (const juce::String&, const juce::String&) override { return false; }
            void showNotice (const juce::String&, const juce::String&) override {}
            void rememberFolder (const juce::String&, const juce::String&) override {}
        } reporter;

        auto payload = vst2Only();
        auto table = payload.chunks();
        PayloadArchive archive;
        archive.open (table);
        InstallEngine engine (archive, reporter, {});

        // As the session's run does it: the product's folder made safe, the run's own folders
        // handed to its transaction, the plug-in's folder made, the item, the uninstaller.
        ASSERT_TRUE (InstalledApps::secureProductFolder (productFolder()));
        UninstallRecord earlier;
        earlier.makerName = "Orvessa";
        earlier.productName = "Corvane";
        InstallTransaction run (recordFile(), earlier, reporter);
        run.addMadeFolders ({ makerFolder().getFullPathName(), productFolder().getFullPathName(),
                              pluginMakerFolder().getFullPathName() });
        ASSERT_TRUE (pluginMakerFolder().createDirectory());
        InstallItem installed;
        ASSERT_EQ (engine.install (item, run, installed), InstallEngine::Step::done);
        ASSERT_TRUE (uninstaller().replaceWithData (program.getData(), program.getSize()));
        ASSERT_TRUE (uninstaller().setExecutePermission (true));

        // The run ends here, as a kill would end it: nothing more is written.
    }
};

TEST_F (Recovery,
        AFirstInstallationKilledAfterItsUninstallerLeavesNothingOnceItIsUninstalledOrInstalledAgainAndUninstalled)
{
    struct Case
    {
        const char* name;
        bool installAgain;
    };

    for (auto& c :
         { Case { "its uninstaller at once", false }, Case { "the installer again, then the uninstaller", true } })
    {
        SCOPED_TRACE (c.name);
        killFirstInstallationAfterItsUninstaller();
        ASSERT_TRUE (dll().existsAsFile());
        auto log = root().getChildFile ("uninstall.log");
        log.deleteFile();

        if (c.installAgain)
        {
            EXPECT_EQ (runUnattended (vst2Only(), quietly), 0);
            mainComponent = nullptr;
            EXPECT_TRUE (dll().existsAsFile());
            EXPECT_EQ (entry()["DisplayVersion"], "1.6.047");
        }

        ASSERT_TRUE (uninstaller().existsAsFile());
        EXPECT_EQ (runCommand ("\"" + uninstaller().getFullPathName() + "\" " + quietly +
                               " \"/LOG=" + log.getFullPathName() + "\""),
                   ExitCodes::success)
            << log.loadFileAsString();

        // The folders the killed run made went with its recovery, or with the run that finished.
        EXPECT_EQ (productLeft(), "") << log.loadFileAsString();
        EXPECT_TRUE (entry().empty());

        if (! c.installAgain)
        {
            EXPECT_TRUE (log.loadFileAsString().contains ("Nothing to uninstall")) << log.loadFileAsString();
        }
    }
}

TEST_F (Recovery, TheInstallersUninstallAfterAKilledFirstInstallationLeavesNothing)
{
    killFirstInstallationAfterItsUninstaller();
    EXPECT_EQ (runUnattended (vst2Only(), "/UNINSTALL /VERYSILENT /SUPPRESSMSGBOXES"), 0);
    mainComponent = nullptr;
    EXPECT_EQ (productLeft(), "");
}

TEST_F (Recovery, TheRecordsTemporaryFilesThatAStoppedRunLeftGoAndNothingElseOfTheFolder)
{
    ASSERT_EQ (runUnattended (vst2Only(), quietly), 0);
    mainComponent = nullptr;

    struct Leftover
    {
        const char* name;
        bool ours;
    };

    // The temporary files earlier versions wrote the record's and the uninstaller's new copies
    // through, the new copies themselves, and names a user or another program may have given.
    const Leftover leftovers[] = {
        { ".Uninstall.xml_tempf05e69c.marquill-new-954fecc0", true },
        { ".Uninstall.xml_temp3.marquill-new-0123abcd", true },
        { ".Uninstall_temp9a8b7c6d.marquill-new-89abcdef", true },
        { "Uninstall.xml.marquill-new-954fecc0", true },
        { "Uninstall.marquill-new-954fecc0", true },
        { ".Uninstall.xml_tempf05e69c.marquill-new-954fecc0.txt", false },
        { "Uninstall.xml_tempf05e69c.marquill-new-954fecc0", false },
        { ".Uninstall.xml_tempnotes.marquill-new-954fecc0", false },
        { ".Uninstall.xml_temp.marquill-new-954fecc0", false },
        { ".Uninstall.xml_tempf05e69c0a.marquill-new-954fecc0", false },
        { ".Uninstall.xml_tempf05e69c.marquill-new-954fecc", false },
        { ".Settings.xml_tempf05e69c.marquill-new-954fecc0", false },
        { "Uninstall.xml.bak", false },
    };

    for (auto& leftover : leftovers)
        ASSERT_TRUE (productFolder().getChildFile (leftover.name).replaceWithText ("left"));

    // The next run recovers first.
    EXPECT_EQ (runUnattended (vst2Only(), quietly), 0);
    mainComponent = nullptr;

    for (auto& leftover : leftovers)
        EXPECT_EQ (productFolder().getChildFile (leftover.name).existsAsFile(), ! leftover.ours) << leftover.name;

    EXPECT_TRUE (recordFile().existsAsFile());
    EXPECT_TRUE (uninstaller().existsAsFile());
}
