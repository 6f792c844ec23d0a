/*
 * Takes a product from one version to the next and off again, and checks which files are replaced,
 * kept, restored or removed. Most of it works through the pages, where installPages() and
 * uninstallPages() open an installer, queue one answer and click. The stopped-run test instead
 * drives the engine and a transaction by hand, and lets the next start of an installer recover.
 * The record on disk links the runs: it names what an earlier version wrote, and it carries the
 * journal of an unfinished run. Contents hold their version number, so a file's text tells which
 * version it came from.
 */
#include "EmulatedSystem.h"
#include "FaultInjection.h"
#include "InstallFixture.h"
#include "install/InstalledApps.h"
#include "install/UninstallRecord.h"

// An update replaces each item as a whole, and what goes is what the record says the product
// wrote: never a user's file, never an earlier copy before the new one is in place.
class Update : public Install
{
protected:
    /** Corvane with its library, at a version, and the library's bytes of that version. */
    static PayloadBuilder version (const juce::String& number)
    {
        auto payload = PayloadBuilder::product ("Corvane", false, false);
        // The product already has a version file, so that one is taken out before the new text
        // goes in.
        payload.without ("metaData/version.txt").text ("metaData/version.txt", number);
        payload.folder ("ContentLibrary/");
        payload.folder ("ContentLibrary/Presets/");
        // The same path in each version with different text: "warm preset 1.0" becomes "warm
        // preset 2.0".
        payload.text ("ContentLibrary/Presets/Warm.orv3", "warm preset " + number);
        payload.text ("ContentLibrary/Readme.txt", "library readme " + number);

        // Each version has a file the other lacks.
        payload.text ("ContentLibrary/Presets/Only " + number + ".orv3", "only in " + number);
        return payload;
    }

    // The responder is replaced after the start, so its titles cover just the run itself. Only the
    // confirmation gets an answer, so an unexpected question would show in the titles.
    void installPages (PayloadBuilder payload)
    {
        start (std::move (payload));
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!");
        clickInstall();
    }

    // Works like installPages(), with the answer queued for the uninstaller's question.
    void uninstallPages (PayloadBuilder payload)
    {
        start (std::move (payload));
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Uninstall Now!");
        clickUninstall();
    }

    juce::String logText() { return setupLogOf (*mainComponent).getText(); }
    juce::File recordFile() const { return commonAppData().getChildFile ("Orvessa/Corvane/Uninstall.xml"); }
    juce::File dll() const { return programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"); }

    // There are three outcomes: "(not listed)" without a key, the version's text, or an empty text
    // when the key exists but has no DisplayVersion. An empty result therefore does not mean that
    // the product is gone.
    juce::String listedVersion() const
    {
        std::vector<Registry::Value> values;

        if (! EmulatedSystem::readMachineKey (InstalledApps::getKeyPath ("Orvessa", "Corvane"), values))
            return "(not listed)";

        for (auto& value : values)
            if (value.name == "DisplayVersion")
                return value.text;

        return {};
    }

    /** Every name below the system's root that a run gives its own copies. */
    juce::StringArray runCopies() const
    {
        // The search covers the whole root, because copies are set aside next to the items, which
        // lie in different folders.
        juce::StringArray found;

        for (auto& entry : juce::RangedDirectoryIterator (root(), true, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().contains (".marquill-"))
                found.add (entry.getFile().getRelativePathFrom (root()));

        return found;
    }
};

//==============================================================================
TEST_F (Update, TheUsersFilesAndChangesStayThroughUpdatesAndUninstallationsWhateverTheirNames)
{
    // Each count starts on fresh folders, with version 1.0 installed before the notes are written.
    for (int notes : { 1, 151 })
    {
        SCOPED_TRACE (notes);
        TearDown();
        SetUp();
        avid().createDirectory();
        installPages (version ("1.0"));
        ASSERT_EQ (listedVersion(), "1.0");

        // The user's notes match the library's pattern; one factory preset is edited.
        for (int i = 0; i < notes; ++i)
            write (library().getChildFile ("Notes/session notes " + juce::String (i) + ".txt"), "mine");

        // The path is one the record names, but the bytes are no longer those the product wrote.
        // That difference makes the file the user's.
        write (library().getChildFile ("Presets/Warm.orv3"), "warm, as I like it");

        installPages (version ("2.0"));
        EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
                   "Please confirm the installation settings:|Installation has finished!");
        EXPECT_EQ (library().getChildFile ("Notes").getNumberOfChildFiles (juce::File::findFiles), notes);
        EXPECT_EQ (library().getChildFile ("Presets/Warm.orv3").loadFileAsString(), "warm, as I like it");
        EXPECT_TRUE (logText().contains ("Kept (changed by the user): " +
                                         library().getChildFile ("Presets/Warm.orv3").getFullPathName()));
        // An unedited file at a recorded path is replaced, in contrast to the edited preset beside
        // it.
        EXPECT_EQ (library().getChildFile ("Readme.txt").loadFileAsString(), "library readme 2.0");
        // Version 2.0 does not contain this file, so it goes only because the record of 1.0 names
        // it.
        EXPECT_FALSE (library().getChildFile ("Presets/Only 1.0.orv3").exists()) << "the earlier version's own file";
        EXPECT_EQ (library().getChildFile ("Presets/Only 2.0.orv3").loadFileAsString(), "only in 2.0");
        EXPECT_EQ (listedVersion(), "2.0");
        EXPECT_EQ (runCopies().joinIntoString ("\n"), "");

        uninstallPages (version ("2.0"));
        EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), "Uninstalling: |Uninstallation has finished!");
        EXPECT_EQ (library().getChildFile ("Notes").getNumberOfChildFiles (juce::File::findFiles), notes);
        // The preset has now passed through an update as well. The record written by 2.0 must not
        // claim the kept file as its own, or the removal would take it.
        EXPECT_EQ (library().getChildFile ("Presets/Warm.orv3").loadFileAsString(), "warm, as I like it");
        EXPECT_FALSE (library().getChildFile ("Readme.txt").exists());
        EXPECT_FALSE (library().getChildFile ("Presets/Only 2.0.orv3").exists());
        EXPECT_FALSE (dll().exists());
        EXPECT_FALSE (logText().contains ("Internal Error"));
        EXPECT_EQ (listedVersion(), "(not listed)") << "the user's files are no part of the product";
    }
}

TEST_F (Update, ALibraryOfThousandsOfFilesIsUpdatedAndRemovedThroughTheRecord)
{
    // Each file holds its version and its number, for example "2.0 4999", so a file left over from
    // 1.0 can be told from its successor.
    auto many = [] (const juce::String& number)
    {
        auto payload = version (number);
        payload.folder ("ContentLibrary/Kits/");

        for (int i = 0; i < 5000; ++i)
            payload.text ("ContentLibrary/Kits/hit " + juce::String (i) + ".orv3", number + " " + juce::String (i), true);

        return payload;
    };

    installPages (many ("1.0"));
    installPages (many ("2.0"));
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Please confirm the installation settings:|Installation has finished!");
    EXPECT_EQ (library().getChildFile ("Kits/hit 4999.orv3").loadFileAsString(), "2.0 4999");
    // Both versions use the same 5000 names, so the count must not grow with the update.
    EXPECT_EQ (library().getChildFile ("Kits").getNumberOfChildFiles (juce::File::findFiles), 5000);

    uninstallPages (many ("2.0"));
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), "Uninstalling: |Uninstallation has finished!");
    // No user's file was added here, so the library folder itself goes too, unlike in the test
    // with the notes.
    EXPECT_FALSE (library().exists());
    EXPECT_EQ (listedVersion(), "(not listed)");
}

TEST_F (Update, ARunStoppedBeforeItsRecordIsUndoneAndOneStoppedAfterItIsFinished)
{
    avid().createDirectory();
    installPages (version ("1.0"));
    // Every file's path and bytes below the root as one text. The record is left out because a run
    // rewrites it, and so are paths containing "Users".
    auto before = [this]
    {
        juce::StringArray state;

        for (auto& entry : juce::RangedDirectoryIterator (root(), true, "*", juce::File::findFiles))
            if (! entry.getFile().getFullPathName().contains ("Users") && entry.getFile() != recordFile())
                state.add (entry.getFile().getRelativePathFrom (root()) + "=" + entry.getFile().loadFileAsString());

        state.sort (false);
        return state.joinIntoString ("\n");
    };
    auto earlierState = before();

    // The order matters. The undone pass returns to version 1.0, which the second pass needs as
    // its starting point, whereas the finished pass leaves 2.0 in place.
    for (auto committed : { false, true })
    {
        SCOPED_TRACE (committed ? "stopped after its record" : "stopped before its record");

        // Every item of version 2 in place and every earlier copy aside: where a killed run is
        // just before it writes the record, or just after.
        struct Recorder final : InstallReporter
        {
            void log (const juce::String& line) override { lines.add (line); }
            // Cancelling keeps a failed step from being tried again, so the assertion on the
            // engine's result catches it.
            Answer askRetryIgnoreCancel (const juce::String&) override { return Answer::cancel; }
            bool askYesNo (const juce::String&, const juce::String&) override { return false; }
            void showNotice (const juce::String& title, const juce::String&) override { lines.add ("! " + title); }
            void rememberFolder (const juce::String&, const juce::String&) override {}
            juce::StringArray lines;
        } recorder;

        auto payload = version ("2.0");
        auto table = payload.chunks();
        PayloadArchive archive;
        archive.open (table);
        InstallEngine engine (archive, recorder, {});
        UninstallRecord earlier;
        ASSERT_TRUE (earlier.load (recordFile()));
        engine.setRecord (&earlier);

        {
            InstallTransaction run (recordFile(), earlier, recorder);
            // The next record starts as a copy and is refilled with the items the engine reports.
            // The earlier one stays unchanged, since the engine and the loop below still read it.
            UninstallRecord next = earlier;
            next.version = "2.0";
            next.items.clear();

            for (auto item : earlier.items)
            {
                // Picks the payload's source for each recorded item. The search pattern is tested
                // first, so the library gets its own source whatever isFolder says. Corvane.dll
                // has no pattern, is no folder and ends in ".dll", so it comes from "VST
                // 64bit/Corvane.dll".
                item.payloadPrefix = item.searchPattern.isNotEmpty() ? "ContentLibrary/"
                                     : item.isFolder                 ? "AAX/Corvane.aaxplugin/"
                                     : item.name.endsWith (".dll")   ? "VST 64bit/Corvane.dll"
                                                                     : "VST3 64bit/Corvane.vst3";
                InstallItem installed;
                ASSERT_EQ (engine.install (item, run, installed), InstallEngine::Step::done) << item.name;
                next.items.push_back (installed);
            }

            EXPECT_NE (runCopies().joinIntoString ("\n"), "") << "the earlier copies wait aside";

            if (committed)
            {
                next.hasRun = true;
                next.run = run.getJournal();
                // Only a saved record with this mark tells the next start that the new copies
                // count and the old ones may go.
                next.run.committed = true;
                ASSERT_TRUE (next.save (recordFile()));
            }

            // The run ends here, as a kill would end it: nothing more is written.
        }

        // Opening the installer is enough for the recovery. No button is pressed in either pass.
        auto& installer = start (version ("2.0"));
        auto log = setupLogOf (installer).getText();
        // The same line is logged whether the item was put back or finished, so the checks below
        // have to tell the two apart.
        EXPECT_TRUE (log.contains ("Recovered: " + dll().getFullPathName() + "\n")) << log;
        EXPECT_EQ (runCopies().joinIntoString ("\n"), "");
        UninstallRecord after;
        ASSERT_TRUE (after.load (recordFile()));
        // The journal must be gone after the recovery, or the next start would try to recover
        // again.
        EXPECT_FALSE (after.hasRun);

        if (! committed)
        {
            EXPECT_EQ (before(), earlierState) << "every item is its earlier copy, byte for byte";
            EXPECT_EQ (after.version, "1.0");
            EXPECT_EQ (listedVersion(), "1.0");
        }
        else
        {
            EXPECT_EQ (library().getChildFile ("Readme.txt").loadFileAsString(), "library readme 2.0");
            // Finishing the run also completes its removals: this file belongs to version 1.0
            // alone.
            EXPECT_FALSE (library().getChildFile ("Presets/Only 1.0.orv3").exists());
            EXPECT_EQ (after.version, "2.0");
            EXPECT_EQ (listedVersion(), "2.0") << "the entry follows the record";
        }

        mainComponent = nullptr;
    }
}

TEST_F (Update, AnUpdateWithoutRoomForBothCopiesIsRefusedBeforeAnythingIsTouched)
{
    auto folder = root().getChildFile ("Small");
    ScopedSmallVolume volume (folder, 16 * 1024);

    if (! volume.isMounted())
        GTEST_SKIP() << "this machine does not let tests mount a small volume";

    auto big = [] (char fill)
    {
        auto payload = PayloadBuilder::product ("Corvane");
        // The usual plug-in is swapped for one of 2000000 bytes, filled with a character that
        // differs from the earlier copy's.
        payload.without ("VST3 64bit/Corvane.vst3").file ("VST3 64bit/Corvane.vst3", PayloadBuilder::bytes (2000000, fill));
        return payload;
    };

    // The earlier copy fits, and so would the new one in its place; both at once do not.
    write (folder.getChildFile ("Corvane.vst3"), juce::String::repeatedString ("o", 2000000));
    // This leaves 900000 bytes beyond the reserve. The new copy needs 2000000 and does not fit
    // beside the old one, though deleting the old one first would give 2900000. The refusal shows
    // that the plan counts both copies.
    volume.fill (InstallPlan::reserveBytes + 900000);
    start (big ('n'));
    chooseFolder ("VST3_64", folder);
    dialogs = std::make_unique<DialogResponder>();
    // No answer is queued, because the refusal has to come before the confirmation box.
    clickInstall();

    ASSERT_FALSE (dialogs->getBoxes().empty());
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), "Not Enough Space!") << dialogs->getBoxes()[0].message;
    // The file still consists of "o" throughout. A single "n" would mean that the new copy had
    // been started in its place.
    EXPECT_EQ (folder.getChildFile ("Corvane.vst3").loadFileAsString(), juce::String::repeatedString ("o", 2000000));
    EXPECT_EQ (runCopies().joinIntoString ("\n"), "");
}
