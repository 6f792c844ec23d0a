/*
 * Installs and uninstalls over copies that are already there and compares the folders before and
 * after. The tests plant an earlier plug-in, bundle or library, then let the scripted responder
 * press the buttons, with callbacks that change the disk while a box is open. Afterwards they
 * check the exact sequence of boxes, the page states, the log and the files. Tests with a table of
 * cases call TearDown and SetUp by hand to get a fresh system for each row. Those that follow an
 * installation with an uninstallation stay on the same system and create a new responder, so that
 * its boxes start from none.
 */
#include "FaultInjection.h"
#include "InstallFixture.h"
#include "install/UninstallRecord.h"
#include "platform/FileSystem.h"

#include <map>
#include <unistd.h>

// What an installation does to the copy it replaces: never lose it to a damaged installer or to
// a plug-in in use, never write inside an earlier bundle, and keep a library the user moved.
class Replace : public Install
{
protected:
    /** Everything below a folder, as it lies: file bytes, links with their targets, folders. */
    static std::map<juce::String, juce::String> tree (const juce::File& folder)
    {
        std::map<juce::String, juce::String> found;
        addTree (folder, folder, found);
        return found;
    }

    // Recurses with the top folder passed along, so the names stay relative to it and two pictures
    // of one tree can be compared directly.
    static void addTree (const juce::File& top, const juce::File& folder, std::map<juce::String, juce::String>& found)
    {
        std::vector<FileSystem::FolderEntry> entries;
        FileSystem::listFolder (folder, entries);

        for (auto& entry : entries)
        {
            auto file = folder.getChildFile (entry.name);
            auto name = file.getRelativePathFrom (top);

            // Asked before the folder question, because a link to a folder may count as both. Such
            // a link is recorded by its target and not entered.
            if (entry.isLink)
                found[name] = "link to " + file.getLinkedTarget().getFullPathName();
            else if (entry.isFolder)
            {
                // Folders get an entry of their own, so that an empty one left behind or gone
                // missing shows as a difference.
                found[name] = "folder";
                addTree (top, file, found);
            }
            else
                found[name] = file.loadFileAsString();
        }
    }

    // Runs one confirmed installation. The responder is replaced after the start, so titles()
    // afterwards holds just the boxes from the click on.
    void install (PayloadBuilder payload)
    {
        start (std::move (payload));
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!");
        clickInstall();
    }

    // Gives the titles in the order shown, so one comparison checks which boxes appeared, how many
    // and in what sequence.
    juce::String titles() const { return dialogs->getTitles().joinIntoString ("|"); }
    // Reads from the live component, so it has to be called before mainComponent is cleared.
    juce::String logText() { return setupLogOf (*mainComponent).getText(); }
    // A folder named after another maker than the product's own "Orvessa". The installer can
    // propose it only because an earlier copy lies there.
    juce::File vst3Folder (bool is64Bit) const
    {
        return (is64Bit ? programFiles() : programFilesX86()).getChildFile ("Common Files/VST3/Maker");
    }
};

//==============================================================================
TEST_F (Replace, ADamagedItemLeavesTheEarlierCopyByteExactAndEndsCanceled)
{
    using F = PayloadBuilder::Field;

    struct Case
    {
        const char* what;
        juce::String entry;
        F field;
        juce::uint32 value;
        // A function and not a path, because this table is built before the loop sets up the
        // system anew. It is called after that.
        std::function<juce::File()> item;
        const char* page;
    };

    // The values are wrong by little where that matters: the 64-bit VST3 file has 4000 bytes and
    // is declared as 4001. The rows cover a single file, the first and last entries of the bundle,
    // and a library file, so damage must be found wherever it sits in an item.
    const Case cases[] = {
        { "a file item with a wrong CRC-32", "VST 64bit/Corvane.dll", F::crc, 1,
          [this] { return programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"); }, "VST_64" },
        { "a file item with a wrong size", "VST3 64bit/Corvane.vst3", F::uncompressedSize, 4001,
          [this] { return programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3"); }, "VST3_64" },
        { "the bundle's binary, its first file", "AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin", F::crc, 7,
          [this] { return bundle(); }, "AAX_64" },
        { "the bundle's last entry", "AAX/Corvane.aaxplugin/desktop.ini", F::uncompressedSize, 3,
          [this] { return bundle(); }, "AAX_64" },
        { "a file of the library", "ContentLibrary/Presets/Warm.orv3", F::crc, 0, [this] { return library(); },
          "ContentLibrary" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // GoogleTest runs these once per test, not per row. Without them a row would start from
        // what the row before left.
        TearDown();
        SetUp();
        avid().createDirectory();

        // Earlier copies unlike what the payload holds, so that a rewrite would show.
        write (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"), "old dll");
        write (programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3"), "old vst3");
        write (bundle().getChildFile ("Contents/x64/Corvane.aaxplugin"), "old binary");
        write (bundle().getChildFile ("Contents/Resources/old.rsrc"), "old resource");
        write (library().getChildFile ("Presets/Old.orv3"), "old preset");
        // Not a file of the product, so it must outlast the run in any case.
        write (library().getChildFile ("Mine.wav"), "the user's");

        auto item = c.item();
        // Takes in the folder around the item, so that a temporary or renamed copy left beside it
        // would show too.
        auto before = tree (item.getParentDirectory());
        auto payload = PayloadBuilder::product ("Corvane", false, true);
        // The archive is built whole and one recorded field is then changed. The contents are
        // intact, and just the comparison with the record can fail.
        auto damaged = PayloadBuilder::withField (payload.build(), c.entry, c.field, c.value);

        createInstaller (damaged);
        agreeAndPrepare();
        dialogs->thenPress ("Install Now!");
        clickInstall();

        // The damage is reported after the confirmation and ends the run as canceled, with no
        // question to retry or ignore.
        EXPECT_EQ (titles(),
                   "Please confirm the installation settings:|The installer is damaged|Installation canceled!");
        ASSERT_NE (boxTitled ("The installer is damaged"), nullptr);
        EXPECT_EQ (boxTitled ("The installer is damaged")->message,
                   "Please download the installer again.\nThis part of it does not check out:\n" + c.entry);
        EXPECT_EQ (tree (item.getParentDirectory()), before) << "the earlier copy and its folder are as they were";
        EXPECT_NE (page (c.page).statusText, "finished");
        EXPECT_TRUE (logText().contains ("Damaged entry: " + c.entry + "\n"));
        // Together with the unchanged tree this shows that the entry was checked before the
        // earlier copy was touched, not that the copy was removed and put back.
        EXPECT_FALSE (logText().contains ("Remove File: " + item.getFullPathName()));
        // The settings are read once the component is gone, so that anything it stores while
        // closing is included.
        mainComponent = nullptr;
        EXPECT_EQ (settingsValue (juce::String ("InstallLocation_Corvane_") + c.page), "(none)");
    }
}

// The counterpart to a damaged entry: here the archive is sound, but a file cannot be written
// because its parent name is already a file. The run goes on with the other pages and reports the
// failure at the end.
TEST_F (Replace, AFailedExtractionLeavesThePageUnfinishedAndItsFolderUnremembered)
{
    struct Case
    {
        const char* what;
        juce::String entry; // a file below a name the payload already has as a file
        const char* page;
        // A page that has to finish although the other one fails.
        const char* finishedPage;
    };

    // The payload holds both "Corvane.aaxplugin" and "Readme.txt" as files, so "inner" below them
    // has no folder to go into.
    const Case cases[] = {
        { "the bundle", "AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin/inner", "AAX_64", "VST_64" },
        { "the library", "ContentLibrary/Readme.txt/inner", "ContentLibrary", "AAX_64" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        avid().createDirectory();
        install (PayloadBuilder::product ("Corvane", false, true).text (c.entry, "x"));

        EXPECT_EQ (titles(), "Please confirm the installation settings:|Error|Installation has failed!");
        EXPECT_EQ (page (c.page).statusText, "");
        EXPECT_EQ (page (c.finishedPage).statusText, "finished") << "the other pages go on";
        mainComponent = nullptr;
        EXPECT_EQ (settingsValue (juce::String ("InstallLocation_Corvane_") + c.page), "(none)");
        // The location is also kept under a key without the product's name. Neither may point to a
        // folder whose page did not finish.
        EXPECT_EQ (settingsValue (juce::String ("InstallLocation_") + c.page), "(none)");
        // The finished page is remembered as usual, which shows that the missing values above are
        // not merely settings that were never saved.
        EXPECT_NE (settingsValue (juce::String ("InstallLocation_Corvane_") + c.finishedPage), "(none)");
    }
}

//==============================================================================
TEST_F (Replace, AVST3FileReplacesAnEarlierBundleOfEitherFormAsAWhole)
{
    struct Case
    {
        const char* page;
        const char* form;
    };

    // Each page meets both forms, including the one for the other architecture, since a bundle is
    // replaced whatever binary it contains.
    const Case cases[] = { { "VST3_64", "x86_64-win" },
                           { "VST3_64", "x86-win" },
                           { "VST3_32", "x86-win" },
                           { "VST3_32", "x86_64-win" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.page) + " over " + c.form);
        TearDown();
        SetUp();
        bool is64Bit = juce::String (c.page) == "VST3_64";
        auto folder = vst3Folder (is64Bit);
        auto earlier = folder.getChildFile ("Corvane.vst3");
        // The earlier copy is a folder with the very name that the new file needs, so the two
        // cannot exist side by side.
        write (earlier.getChildFile ("Contents").getChildFile (c.form).getChildFile ("Corvane.vst3"), "old binary");
        write (earlier.getChildFile ("Contents/Resources/moduleinfo.json"), "{}");
        write (earlier.getChildFile ("desktop.ini"), "[.ShellClassInfo]");

        start (PayloadBuilder::product ("Corvane", true));
        // The path comes from the place where the old bundle was found, though that folder belongs
        // to another maker.
        EXPECT_EQ (page (c.page).folderChooser.getCurrentFile(), folder) << "proposed by the folder holding it";
        dialogs->thenPress ("Install Now!");
        clickInstall();

        EXPECT_EQ (titles(), "Please confirm the installation settings:|Installation has finished!");
        // The line breaks on both sides make sure that the bundle is listed by its own path, on a
        // line of its own, and not by the files within it.
        EXPECT_TRUE (dialogs->getBoxes()[0].message.contains ("The following files will be replaced:\n" +
                                                              earlier.getFullPathName() + "\n"));
        ASSERT_TRUE (earlier.existsAsFile()) << "the bundle went as a whole and the file took its place";
        // The size tells which plug-in arrived: 4000 bytes for the 64-bit one and 2500 for the
        // 32-bit one.
        EXPECT_EQ (earlier.getSize(), is64Bit ? 4000 : 2500);
        // Nothing else may remain in the folder, such as the old bundle under another name.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

        // A second installer on the same system, to show that the file which replaced the bundle
        // is found and removed as well.
        start (PayloadBuilder::product ("Corvane", true));
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Uninstall Now!");
        clickUninstall();
        EXPECT_EQ (titles(), "Uninstalling: |Uninstallation has finished!");
        EXPECT_FALSE (earlier.exists());
        // The folder is the other maker's, so it stays even when it is empty.
        EXPECT_TRUE (folder.isDirectory());
    }
}

//==============================================================================
TEST_F (Replace, ALibraryMovedToAnotherVolumeBehindALinkIsKeptAndWrittenThrough)
{
    // The user's sample drive: a volume of its own.
    auto drive = root().getChildFile ("D");
    // The volume is mounted for as long as this object lives, so it stays in scope for the whole
    // test.
    ScopedSmallVolume volume (drive, 16 * 1024);

    if (! volume.isMounted())
        GTEST_SKIP() << "this machine does not let tests mount a volume";

    auto moved = drive.getChildFile ("Samples/Library.Corvane");
    write (moved.getChildFile ("Mine.wav"), "the user's");
    // This file has the library's extension but is not in the payload, so it must go, whereas the
    // .wav beside it must stay.
    write (moved.getChildFile ("Old.orv3"), "old preset");
    write (moved.getChildFile ("Presets/Warm.orv3"), "older preset");
    library().getParentDirectory().createDirectory();
    // The link comes first and its target second, the other way round from JUCE's own
    // createSymbolicLink.
    ASSERT_TRUE (FileSystem::createSymbolicLink (library(), moved, true));

    // Checks the target as well as the kind, because a link put back with another target would not
    // be the user's any more.
    auto isTheUsersLink = [&] { return library().isSymbolicLink() && library().getLinkedTarget() == moved; };

    // Planned on the volume the link leads to.
    auto& installer = start (PayloadBuilder::product ("Corvane", false, true));
    // Asks the session for a plan directly, so the figures can be checked before anything is
    // written.
    auto plan = installer.getSession().plan (installer.collectItems(), true);
    auto key = FileSystem::getVolumeKey (moved);
    // If both folders were on one volume, the checks below could not tell which of them the plan
    // had measured.
    EXPECT_NE (key, FileSystem::getVolumeKey (library().getParentDirectory()));
    // Must hold before the next line, because the index operator would add an empty entry for a
    // missing key.
    ASSERT_EQ (plan.volumeSpace.count (key), 1u);
    EXPECT_EQ (plan.volumeSpace[key].availableBytes, InstallPlan::usableBytes (moved.getBytesFreeOnVolume()));
    // The user is shown the path they know, that of the link and not of the folder behind it.
    EXPECT_EQ (plan.filesToReplace[0], library());

    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (titles(), "Please confirm the installation settings:|Installation has finished!");
    EXPECT_TRUE (isTheUsersLink());
    EXPECT_EQ (moved.getChildFile ("Mine.wav").loadFileAsString(), "the user's");
    EXPECT_FALSE (moved.getChildFile ("Old.orv3").exists());
    // A file that exists on both sides is overwritten through the link with the payload's text.
    EXPECT_EQ (moved.getChildFile ("Presets/Warm.orv3").loadFileAsString(), "warm preset");
    EXPECT_EQ (moved.getChildFile ("Readme.txt").loadFileAsString(), "library readme");
    // Beside the link lie only the uninstaller and its record, which the product's folder holds.
    auto productFolder = library().getParentDirectory();
    juce::StringArray beside;

    // Looks at this folder's direct entries only. A temporary folder or a second library beside
    // the link would be caught here.
    for (auto& entry : productFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (entry != UninstallRecord::getRecordFile (productFolder) && entry != UninstallRecord::getUninstallerFile (productFolder))
            beside.add (entry.getFileName());

    EXPECT_EQ (beside.joinIntoString ("|"), library().getFileName()) << "nothing is written beside the link";

    // Uninstalled likewise: only matching files go, the link and the user's folder stay, also
    // when nothing else is left in it.
    for (bool withOwnFile : { true, false })
    {
        SCOPED_TRACE (withOwnFile ? "with a file of the user's" : "with only the library's files");

        // The first pass uninstalls what was installed above and leaves nothing to remove, so the
        // second has to install again.
        if (! withOwnFile)
            install (PayloadBuilder::product ("Corvane", false, true));

        start (PayloadBuilder::product ("Corvane", false, true));
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Uninstall Now!");
        clickUninstall();
        EXPECT_EQ (titles(), "Uninstalling: |Uninstallation has finished!");
        EXPECT_TRUE (isTheUsersLink());
        EXPECT_TRUE (moved.isDirectory());
        EXPECT_FALSE (moved.getChildFile ("Presets/Warm.orv3").exists());
        EXPECT_FALSE (moved.getChildFile ("Readme.txt").exists());
        // True in the first pass, where the file must have been kept, and false in the second,
        // where it was deleted beforehand.
        EXPECT_EQ (moved.getChildFile ("Mine.wav").existsAsFile(), withOwnFile);
        // Prepares the second pass, in which the folder becomes empty and must still not be
        // removed.
        moved.getChildFile ("Mine.wav").deleteFile();
    }
}

//==============================================================================
TEST_F (Replace, ALibraryLinkToAFolderNotThereStaysAndIsAskedAbout)
{
    struct Case
    {
        bool uninstalling;
        const char* answer;
        const char* lastTitle;
    };

    // The three answers are tried in both directions. Ignore and Retry both end as finished and
    // differ in whether the library page itself was done.
    const Case cases[] = {
        { false, "Cancel Installation", "Installation canceled!" },
        { false, "Ignore", "Installation has finished!" },
        { false, "Retry", "Installation has finished!" },
        { true, "Cancel Installation", "Uninstallation canceled!" },
        { true, "Ignore", "Uninstallation has finished!" },
        { true, "Retry", "Uninstallation has finished!" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.uninstalling ? "uninstall, " : "install, ") + c.answer);
        TearDown();
        SetUp();

        // A sample drive that is not plugged in: the link leads nowhere until it is.
        auto moved = root().getChildFile ("D/Samples/Library.Corvane");
        library().getParentDirectory().createDirectory();
        // Only the folder that holds the link is created, so the target does not exist at this
        // point.
        ASSERT_TRUE (FileSystem::createSymbolicLink (library(), moved, true));
        // Called from the answer's callback to stand for the drive being plugged in while the box
        // is open.
        auto connectDrive = [&]
        {
            write (moved.getChildFile ("Mine.wav"), "the user's");
            write (moved.getChildFile ("Kits/Mine/Deep.wav"), "the user's, deeper");
            write (moved.getChildFile ("Old.orv3"), "old preset");

            // The old preset is read-only as well: the flag must not save a file of the library,
            // and removing that file must not clear the flag on the user's own.
            for (auto* name : { "Mine.wav", "Kits/Mine/Deep.wav", "Old.orv3" })
                FileSystem::setReadOnly (moved.getChildFile (name), true, false);
        };

        start (PayloadBuilder::product ("Corvane", false, true));
        // The presses are taken in order, and the second one's callback runs while the question is
        // on screen, before the answer takes effect.
        dialogs->thenPress (c.uninstalling ? "Uninstall Now!" : "Install Now!")
            .thenPress (c.answer,
                        [&]
                        {
                            EXPECT_TRUE (library().isSymbolicLink()) << "asked with the link in place";

                            if (juce::String (c.answer) == "Retry")
                                connectDrive();
                        });
        c.uninstalling ? clickUninstall() : clickInstall();

        EXPECT_EQ (titles(),
                   juce::String (c.uninstalling ? "Uninstalling: " : "Please confirm the installation settings:") +
                       "|An error has occurred|" + c.lastTitle);
        // Box 0 is the confirmation or the uninstaller's first box, so the question is box 1.
        EXPECT_EQ (dialogs->getBoxes()[1].message,
                   "The content library's folder is a link to a folder that cannot be reached:\n" +
                       library().getFullPathName() + "\n" + moved.getFullPathName() +
                       "\nPlease connect the drive that holds it.");
        EXPECT_TRUE (library().isSymbolicLink() && library().getLinkedTarget() == moved) << "the user's link stays";
        EXPECT_EQ (logText().contains ("Skipped: " + library().getFullPathName()), juce::String (c.answer) == "Ignore");

        // Only Retry comes with a connected drive, so the two other answers must leave the page
        // without a status.
        const bool reached = juce::String (c.answer) == "Retry";
        EXPECT_EQ (page ("ContentLibrary").statusText, reached ? "finished" : "");
        // Creating folders along the dangling link would put a new library in a place that the
        // real drive later covers.
        EXPECT_EQ (moved.exists(), reached) << "nothing is made where the link leads while it leads nowhere";

        if (reached)
        {
            // Written through (or removed through) the link: only the library's own files change,
            // and the user's file keeps its read-only flag.
            EXPECT_EQ (moved.getChildFile ("Readme.txt").existsAsFile(), ! c.uninstalling);
            EXPECT_FALSE (moved.getChildFile ("Old.orv3").exists());
            EXPECT_EQ (moved.getChildFile ("Mine.wav").loadFileAsString(), "the user's");
            EXPECT_EQ (moved.getChildFile ("Kits/Mine/Deep.wav").loadFileAsString(), "the user's, deeper");

            for (auto* name : { "Mine.wav", "Kits/Mine/Deep.wav" })
                EXPECT_TRUE (FileSystem::isReadOnly (moved.getChildFile (name))) << name;
        }

        if (juce::String (c.answer) != "Cancel Installation")
        {
            EXPECT_EQ (page ("VST_64").statusText, "finished") << "the other pages are done";
        }
    }

    // The user answers by putting a folder of their own where the link was.
    TearDown();
    // A fresh system for one more answer, which does not fit the table: Retry after the link
    // itself has been replaced.
    SetUp();
    library().getParentDirectory().createDirectory();
    ASSERT_TRUE (FileSystem::createSymbolicLink (library(), root().getChildFile ("D/Samples/Library.Corvane"), true));
    start (PayloadBuilder::product ("Corvane", false, true));
    dialogs->thenPress ("Install Now!")
        .thenPress ("Retry",
                    [&]
                    {
                        // Removes the link, whose target does not exist. Writing below the same
                        // path then makes a real folder of it.
                        library().deleteFile();
                        write (library().getChildFile ("Mine.wav"), "the user's");
                    });
    clickInstall();
    EXPECT_EQ (titles(), "Please confirm the installation settings:|An error has occurred|Installation has finished!");
    // The retry must look at the path afresh. Holding on to the old target would put the library
    // where the link used to lead.
    EXPECT_FALSE (library().isSymbolicLink());
    EXPECT_EQ (library().getChildFile ("Readme.txt").loadFileAsString(), "library readme");
    EXPECT_EQ (library().getChildFile ("Mine.wav").loadFileAsString(), "the user's");
    EXPECT_EQ (page ("ContentLibrary").statusText, "finished");
}

//==============================================================================
TEST_F (Replace, ABundleInUseStaysWholeUntilItCanGoAsAWhole)
{
    struct Case
    {
        bool uninstalling;
        const char* answer;
        const char* lastTitle;
        // Holds for Cancel and Ignore. With Retry the file has been released, and the bundle is
        // replaced or removed.
        bool earlierStays;
    };

    const Case cases[] = {
        { false, "Cancel Installation", "Installation canceled!", true },
        { false, "Ignore", "Installation has finished!", true },
        { false, "Retry", "Installation has finished!", false },
        { true, "Cancel Installation", "Uninstallation canceled!", true },
        { true, "Ignore", "Uninstallation has finished!", true },
        { true, "Retry", "Uninstallation has finished!", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.uninstalling ? "uninstall, " : "install, ") + c.answer);
        TearDown();
        SetUp();
        avid().createDirectory();
        write (bundle().getChildFile ("Contents/x64/Corvane.aaxplugin"), "old binary");
        write (bundle().getChildFile ("Contents/Resources/old.rsrc"), "old resource");
        write (bundle().getChildFile ("desktop.ini"), "old");
        // Adds a read-only folder to the difficulty, which must neither be taken for the cause nor
        // keep Retry from working.
        FileSystem::setReadOnly (bundle(), true, false);
        const auto before = tree (bundle());

        // Held through a pointer so that the callback can release the file in the middle of the
        // run, and so that it can be dropped before the checks.
        auto inUse = std::make_unique<FileInUse> (bundle().getChildFile ("Contents/x64/Corvane.aaxplugin"));
        start (PayloadBuilder::product ("Corvane"));
        dialogs->thenPress (c.uninstalling ? "Uninstall Now!" : "Install Now!")
            .thenPress (c.answer,
                        [&]
                        {
                            // The question must come before the first file is removed. Deleting
                            // one by one up to the busy file would already have broken the bundle.
                            EXPECT_EQ (tree (bundle()), before) << "asked with every file in place";

                            if (juce::String (c.answer) == "Retry")
                                inUse->release();
                        });
        c.uninstalling ? clickUninstall() : clickInstall();
        inUse = nullptr;

        EXPECT_EQ (titles(),
                   juce::String (c.uninstalling ? "Uninstalling: " : "Please confirm the installation settings:") +
                       "|An error has occurred|" + c.lastTitle);
        // Names the whole bundle and not the busy file, in keeping with its being replaced as a
        // unit.
        EXPECT_EQ (dialogs->getBoxes()[1].message,
                   "Please close all running applications. Could not remove/replace the directory:\n" +
                       bundle().getFullPathName() + "\nThe file is in use.");
        EXPECT_EQ (dialogs->getBoxes()[1].buttons, juce::StringArray ({ "Retry", "Ignore", "Cancel Installation" }));

        if (c.earlierStays)
            EXPECT_EQ (tree (bundle()), before);
        else if (c.uninstalling)
            EXPECT_FALSE (bundle().exists());
        else
            EXPECT_EQ (bundle().getChildFile ("Contents/x64/Corvane.aaxplugin").getSize(), 5000);

        // An ignored item leaves the run finished but its page without a status, so the page does
        // not claim work that was not done.
        EXPECT_EQ (page ("AAX_64").statusText, c.earlierStays ? "" : "finished");
        EXPECT_EQ (logText().contains ("Skipped: " + bundle().getFullPathName()), juce::String (c.answer) == "Ignore");
        // An installation cancelled is undone as a whole: the page before says nothing is in place.
        auto undone = ! c.uninstalling && juce::String (c.answer) == "Cancel Installation";
        EXPECT_EQ (page ("VST_64").statusText, undone ? "" : "finished") << "the page before was done";
        // The bundle's folder may hold the bundle and nothing more: one entry where it exists,
        // none where it was removed. A copy moved aside during the attempt would raise the count.
        EXPECT_EQ (avid().getChildFile ("Orvessa").getNumberOfChildFiles (juce::File::findFilesAndDirectories),
                   bundle().exists() ? 1 : 0)
            << "no copy is left aside";
    }
}

// Plants a bundle under the name used for copies moved aside and expects it to be gone after an
// installation and after an uninstallation.
TEST_F (Replace, ACopyLeftAsideIsRemovedByTheNextRun)
{
    auto leftover = bundle().getSiblingFile ("Corvane.aaxplugin.marquill-removing-0badf00d");
    // Begins like the leftover but lacks the marker in its name. It shows that the clean-up goes
    // by the full pattern and not by the bundle's name alone.
    auto backup = bundle().getSiblingFile ("Corvane.aaxplugin backup");
    auto canary = root().getChildFile ("canary");
    write (canary.getChildFile ("precious"));

    // Both passes share one system: the uninstallation removes what the first pass installed. The
    // leftover is planted again each time, because the pass before removed it.
    for (bool uninstalling : { false, true })
    {
        SCOPED_TRACE (uninstalling ? "uninstall" : "install");
        avid().createDirectory();
        write (leftover.getChildFile ("Contents/x64/Corvane.aaxplugin"), "old binary");
        ASSERT_TRUE (FileSystem::createSymbolicLink (leftover.getChildFile ("Contents/link"), canary, true));
        // Comes after the files and the link are in place. The clean-up has to get past the flag,
        // as a copy set aside may have been read-only.
        FileSystem::setReadOnly (leftover, true, true);
        write (backup.getChildFile ("Contents/x64/Corvane.aaxplugin"), "the user's own copy");

        start (PayloadBuilder::product ("Corvane"));
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress (uninstalling ? "Uninstall Now!" : "Install Now!");
        uninstalling ? clickUninstall() : clickInstall();

        // Compares just the end, since the two passes show different titles that close with the
        // same words.
        EXPECT_TRUE (titles().endsWith ("has finished!")) << titles();
        EXPECT_FALSE (leftover.exists());
        EXPECT_TRUE (logText().contains ("Remove Leftover: " + leftover.getFullPathName() + "\n"));
        EXPECT_EQ (backup.getChildFile ("Contents/x64/Corvane.aaxplugin").loadFileAsString(), "the user's own copy");
        EXPECT_TRUE (canary.getChildFile ("precious").existsAsFile()) << "a link in it is not followed";
        // The real bundle is there after the installation and gone after the uninstallation, so
        // clearing the leftover did not replace the actual work.
        EXPECT_EQ (bundle().exists(), ! uninstalling);
    }
}
