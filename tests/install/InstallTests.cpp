/*
 * Drives whole installations and uninstallations against a temporary file system and checks the
 * boxes shown, the files on disk and the remembered settings. A test starts an installer on a
 * payload from PayloadBuilder, changes folders or switches on its pages, queues the answers to the
 * coming boxes with thenPress and then clicks. Answers have to be queued before the click, because
 * the boxes come up during it. Calling start again stands for a later launch that finds what the
 * earlier one left. Settings are read once mainComponent has been released, since that writes
 * them.
 */
#include "FaultInjection.h"
#include "InstallFixture.h"
#include "TestSystem.h"
#include "install/InstallEngine.h"
#include "pages/PluginLocationInstaller.h"
#include "pages/ProgressComponent.h"
#include "platform/FileSystem.h"

// Plans the same two items three times: into an empty place, over earlier copies, and without
// sizes. The plan is compared directly, so no box is shown and nothing is installed.
TEST_F (Install, PlansFoldersItemsAndTheNetNeedPerVolume)
{
    auto& installer = start (PayloadBuilder::product ("Corvane"));
    auto shared = root().getChildFile ("Shared");
    chooseFolder ("VST_64", shared);
    chooseFolder ("VST3_64", shared);
    page ("AAX_64").enableSwitch.setToggleState (false, juce::dontSendNotification);

    auto withSizes = installer.getSession().plan (installer.collectItems(), true);
    // The folder appears once per item, not once per path: both pages point at it and it does not
    // exist yet, so it is listed twice.
    EXPECT_EQ (withSizes.directoriesToCreate, juce::Array<juce::File> ({ shared, shared }));
    EXPECT_EQ (withSizes.filesToCreate,
               juce::Array<juce::File> ({ shared.getChildFile ("Corvane.dll"), shared.getChildFile ("Corvane.vst3") }));
    ASSERT_EQ (withSizes.volumeSpace.size(), 1u);
    // The two items lie on one volume, so their sizes meet in a single entry: 3000 bytes for the
    // dll and 4000 for the vst3. The AAX page is switched off and adds nothing.
    auto& space = withSizes.volumeSpace.begin()->second;
    EXPECT_EQ (withSizes.volumeSpace.begin()->first, FileSystem::getVolumeKey (shared));
    EXPECT_EQ (space.requiredBytes, 3000 + 4000);
    EXPECT_GT (space.availableBytes, 0);

    // A bigger earlier file, and a folder where a file item belongs (its link is not followed).
    write (shared.getChildFile ("Corvane.dll"), juce::String::repeatedString ("x", 10000));
    write (shared.getChildFile ("Corvane.vst3/a"), juce::String::repeatedString ("x", 100));
    write (shared.getChildFile ("Corvane.vst3/b/c"), juce::String::repeatedString ("x", 150));
    write (root().getChildFile ("canary/big"), juce::String::repeatedString ("x", 50000));
    root().getChildFile ("canary").createSymbolicLink (shared.getChildFile ("Corvane.vst3/outside"), false);

    // The earlier dll has 10000 bytes and the earlier folder 250, yet the need stays at 7000. It
    // is neither lowered by what will be replaced nor raised by the 50000 bytes behind the link.
    auto replacing = installer.getSession().plan (installer.collectItems(), true);
    EXPECT_TRUE (replacing.directoriesToCreate.isEmpty());
    EXPECT_EQ (replacing.filesToReplace, withSizes.filesToCreate);
    EXPECT_EQ (replacing.volumeSpace.begin()->second.requiredBytes, 3000 + 4000)
        << "the earlier copies are still there while the new ones are written: nothing counts as freed";

    // Leaving out the sizes changes nothing about the files and folders planned. The space entry
    // is still there, with 0 required and -1 available; -1 means "not measured" and must not be
    // mixed up with 0, which a full volume gives.
    auto withoutSizes = installer.getSession().plan (installer.collectItems(), false);
    EXPECT_EQ (withoutSizes.filesToReplace, replacing.filesToReplace);
    EXPECT_EQ (withoutSizes.directoriesToCreate, replacing.directoriesToCreate);
    EXPECT_EQ (withoutSizes.volumeSpace.begin()->second.requiredBytes, 0);
    EXPECT_EQ (withoutSizes.volumeSpace.begin()->second.availableBytes, -1);
    // Planning alone does not bring up the progress display; that is left to a run.
    EXPECT_FALSE (control<MainContentComponent::ProgressComponent> (installer, "progress").isVisible());
}

TEST_F (Install, SkipsSwitchedOffPagesAnd64BitPagesOn32BitWindows)
{
    setWindowsBits (32);
    // The true adds the 32-bit items to the payload. Without them a 32-bit Windows would have
    // nothing to install, and the plan would be empty for a different reason.
    auto& installer = start (PayloadBuilder::product ("Corvane", true));
    page ("VST3_32").enableSwitch.setToggleState (false, juce::dontSendNotification);

    // The 64-bit pages drop out because of the Windows bitness and VST3_32 because of its switch,
    // which leaves the VST_32 file alone in the plan.
    auto plan = installer.getSession().plan (installer.collectItems(), true);
    EXPECT_EQ (plan.filesToCreate, juce::Array<juce::File> ({ page ("VST_32").getDestination() }));

    page ("VST_32").enableSwitch.setToggleState (false, juce::dontSendNotification);
    plan = installer.getSession().plan (installer.collectItems(), true);
    // With no item left, volumeSpace has no entry at all, not one with zeros. Code that reads its
    // first element has to check for that.
    EXPECT_TRUE (plan.filesToCreate.isEmpty() && plan.volumeSpace.empty());
    EXPECT_FALSE (control<MainContentComponent::ProgressComponent> (installer, "progress").isVisible());
}

// Fills one folder with earlier 64-bit items and has the settings point the three 64-bit pages at
// it. An installation and then an uninstallation run on 32-bit Windows, and the folder must hold
// the same names and contents after both.
TEST_F (Install, On32BitWindowsARememberedFolderOfA64BitPageIsNeitherWrittenNorEmptied)
{
    setWindowsBits (32);
    auto saved = root().getChildFile ("Audio/Plugins64");
    write (saved.getChildFile ("Corvane.dll"), "old dll");
    write (saved.getChildFile ("Corvane.vst3"), "old vst3");
    write (saved.getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin"), "old bundle");

    {
        // These are the shared keys, without a product name. The inner scope ends this properties
        // object before the installer opens the same settings.
        MarquillProperties properties (maker.makerName);

        for (auto* key : { "InstallLocation_VST_64", "InstallLocation_VST3_64", "InstallLocation_AAX_64" })
            properties.setValue (key, saved.getFullPathName());
    }

    // Takes a picture of the folder as sorted "path=content" lines, so that an added, a removed
    // and a rewritten file each show up as a difference. Folders are listed too, with empty
    // content.
    auto contents = [&saved]
    {
        juce::StringArray files;

        for (const auto& entry : juce::RangedDirectoryIterator (saved, true, "*", juce::File::findFilesAndDirectories))
            files.add (entry.getFile().getRelativePathFrom (saved) + "=" + entry.getFile().loadFileAsString());

        files.sort (false);
        return files;
    };
    const auto before = contents();

    start (PayloadBuilder::product ("Corvane", true));
    EXPECT_EQ (page ("VST_64").folderChooser.getCurrentFile(), saved) << "the remembered folder is proposed";
    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (dialogs->getTitles()[dialogs->getTitles().size() - 1], "Installation has finished!");
    EXPECT_TRUE (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll").existsAsFile())
        << "the 32-bit items are installed";
    EXPECT_EQ (contents().joinIntoString ("|"), before.joinIntoString ("|"));

    start (PayloadBuilder::product ("Corvane", true));
    // A new responder begins with an empty list of boxes. The titles compared below are therefore
    // the uninstallation's own, without those of the installation before it.
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();
    EXPECT_EQ (dialogs->getTitles(), juce::StringArray ({ "Uninstalling: ", "Uninstallation has finished!" }));
    EXPECT_FALSE (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll").exists())
        << "the 32-bit items are removed";
    EXPECT_EQ (contents().joinIntoString ("|"), before.joinIntoString ("|"));
}

// The reference case for the tests after it: a full product on a system without earlier items. It
// checks the confirmation text, the bytes of the plug-ins, the structure of the bundle and the two
// settings keys of each page.
TEST_F (Install, AFreshSystemGetsEveryItemItsFoldersAndRemembersThem)
{
    // Made in advance, so this folder does not belong to those the run creates itself.
    // Uninstalling later depends on that difference.
    avid().createDirectory();
    auto& installer = start (fullProduct());
    dialogs->thenPress ("Install Now!");
    clickInstall();

    EXPECT_EQ (dialogs->getTitles(),
               juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));
    // The text is built from sections, and a section without entries is left out. On a fresh
    // system there is nothing to replace, so the word "replaced" must not occur.
    auto& confirm = dialogs->getBoxes()[0];
    EXPECT_TRUE (confirm.message.startsWith ("The following directories will be created:\n"));
    EXPECT_TRUE (confirm.message.contains ("\n\nThe following files will be created:\n"));
    EXPECT_FALSE (confirm.message.contains ("replaced"));
    EXPECT_TRUE (confirm.message.endsWith ("\n\n"));
    EXPECT_EQ (confirm.buttons, juce::StringArray ({ "Install Now!", "Cancel" }));
    EXPECT_EQ (confirm.icon, juce::MessageBoxIconType::QuestionIcon);
    // A finished run asks the application to quit exactly once and leaves the button off, whereas
    // a declined confirmation turns it on again.
    EXPECT_EQ (quitRequests, 1);
    EXPECT_FALSE (button (installer, "install").isEnabled());

    // Whole contents are compared, not sizes alone. The payload fills its items with different
    // characters ('6' for the 64-bit dll, '2' for the 32-bit one), so two files of the same name
    // cannot be swapped unnoticed.
    auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    };
    EXPECT_EQ (bytesOf (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll")),
               PayloadBuilder::bytes (3000, '6'));
    EXPECT_EQ (bytesOf (programFilesX86().getChildFile ("VSTPlugins/Orvessa/Corvane.dll")),
               PayloadBuilder::bytes (2000, '2'));
    EXPECT_EQ (bytesOf (programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3")),
               PayloadBuilder::bytes (4000, '3'));
    EXPECT_TRUE (programFilesX86().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3").existsAsFile())
        << "an empty item is an empty file";
    EXPECT_EQ (programFilesX86().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3").getSize(), 0);

    auto bundle = avid().getChildFile ("Orvessa/Corvane.aaxplugin");
    EXPECT_EQ (bytesOf (bundle.getChildFile ("Contents/x64/Corvane.aaxplugin")), PayloadBuilder::bytes (5000, 'a'));
    EXPECT_TRUE (bundle.getChildFile ("Contents/Resources").isDirectory());
    // The payload's link has to arrive as a link. A copied folder would hold the same files, but
    // it would fail this check, and the target must lie in the installed bundle.
    EXPECT_TRUE (bundle.getChildFile ("Contents/Current").isSymbolicLink());
    EXPECT_EQ (bundle.getChildFile ("Contents/Current").getLinkedTarget(), bundle.getChildFile ("Contents/x64"));
    // The mark is set on the bundle's top folder and not on the folders below it. Replacing or
    // removing the bundle has to clear it first.
    EXPECT_TRUE (FileSystem::isReadOnly (bundle));
    EXPECT_FALSE (FileSystem::isReadOnly (bundle.getChildFile ("Contents")));

    auto library = commonAppData().getChildFile ("Orvessa/Corvane/Library.Corvane");
    EXPECT_EQ (library.getChildFile ("Presets/Warm.orv3").loadFileAsString(), "warm preset");

    mainComponent = nullptr; // writes the settings

    // Each page remembers its folder twice, under a key shared by products and under one with the
    // product's name. "(none)" stands for a missing key; without the first check, two missing keys
    // would count as equal.
    for (auto* suffix : { "VST_32", "VST_64", "VST3_32", "VST3_64", "AAX_64", "ContentLibrary" })
    {
        auto expected = settingsValue ("InstallLocation_" + juce::String (suffix));
        EXPECT_NE (expected, "(none)") << suffix;
        EXPECT_EQ (settingsValue ("InstallLocation_Corvane_" + juce::String (suffix)), expected) << suffix;
    }

    EXPECT_EQ (settingsValue ("InstallLocation_VST3_64"),
               programFiles().getChildFile ("Common Files/VST3/Orvessa").getFullPathName());
}

// Three launches in a row: install, install again over the first, uninstall. Two files added by
// the user in between have to survive the second and the third.
TEST_F (Install, ReinstallingReplacesEarlierItemsAndKeepsTheUsersLibraryFiles)
{
    avid().createDirectory();
    auto library = commonAppData().getChildFile ("Orvessa/Corvane/Library.Corvane");

    {
        start (fullProduct());
        dialogs->thenPress ("Install Now!");
        clickInstall();
    }

    // Neither file came from the payload, but the second has the extension of the library's own
    // presets. It separates a removal by name pattern, which would take it, from one that goes by
    // what was written.
    write (library.getChildFile ("Presets/Mine.preset"), "my own");
    write (library.getChildFile ("Presets/Edited.orv3"), "mine too, whatever its name");
    auto& installer = start (fullProduct());
    EXPECT_TRUE (button (installer, "uninstall").isEnabled());

    // The fresh responder keeps the boxes of the first installation out of the comparison. Two
    // titles are then proof that the extra files led to no question.
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Install Now!");
    clickInstall();

    EXPECT_EQ (dialogs->getTitles(),
               juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));
    EXPECT_TRUE (dialogs->getBoxes()[0].message.contains ("The following files will be replaced:\n"));
    EXPECT_EQ (library.getChildFile ("Presets/Mine.preset").loadFileAsString(), "my own");
    EXPECT_EQ (library.getChildFile ("Presets/Edited.orv3").loadFileAsString(), "mine too, whatever its name");
    EXPECT_TRUE (library.getChildFile ("Presets/Warm.orv3").existsAsFile());
    EXPECT_TRUE (avid().getChildFile ("Orvessa/Corvane.aaxplugin/Contents/Current").isSymbolicLink());
    // The library counts as one item: the log has a single "Create File" line with the path of its
    // folder, although many files may be written below it.
    EXPECT_TRUE (setupLogOf (installer).getText().contains ("Create File: " + library.getFullPathName() + "\n"));

    // Uninstalling removes exactly what the installation wrote: the user's files and their folder stay.
    start (fullProduct());
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();

    EXPECT_EQ (dialogs->getTitles(), juce::StringArray ({ "Uninstalling: ", "Uninstallation has finished!" }));
    EXPECT_TRUE (dialogs->getBoxes()[0].message.startsWith ("The following files will be removed:\n"));
    EXPECT_EQ (library.getChildFile ("Presets/Mine.preset").loadFileAsString(), "my own");
    EXPECT_TRUE (library.getChildFile ("Presets/Edited.orv3").existsAsFile());
    EXPECT_FALSE (library.getChildFile ("Presets/Warm.orv3").exists());
    EXPECT_FALSE (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll").exists());
    EXPECT_FALSE (avid().getChildFile ("Orvessa/Corvane.aaxplugin").exists());
    // The first installation made this folder and the second already found it there. It must still
    // count as made by the installation, or it would be left behind here.
    EXPECT_FALSE (programFiles().getChildFile ("VSTPlugins/Orvessa").isDirectory())
        << "the folders the installation made go once empty";
    EXPECT_TRUE (avid().isDirectory()) << "a folder that was there before stays";
    // The folders are kept so that a later installation can propose them again.
    EXPECT_NE (settingsValue ("InstallLocation_VST_64"), "(none)") << "the remembered folders stay";
}

// Repeats the life of a product under another maker's name and looks for that name in each place
// it should reach: the folders of the plug-ins, the library and the settings file.
TEST_F (Install, AnotherMakersInstallerUsesThatMakersFoldersAndLibraryFilesOnly)
{
    // The maker has to be set before start, as the proposed folders and the settings path are
    // derived from it. The name ends in a letter outside ASCII, so a path that went through the
    // wrong encoding would not lead to the expected folder.
    maker = { juce::String (juce::CharPointer_UTF8 ("Brindle Ton\xc3\xa9")), "*.brd;*.txt" };
    const auto& name = maker.makerName;
    avid().createDirectory();
    start (fullProduct());
    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (dialogs->getTitles(),
               juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));

    EXPECT_TRUE (programFiles().getChildFile ("VSTPlugins").getChildFile (name).getChildFile ("Corvane.dll").existsAsFile());
    EXPECT_TRUE (programFilesX86().getChildFile ("VSTPlugins").getChildFile (name).getChildFile ("Corvane.dll").existsAsFile());
    EXPECT_TRUE (programFiles().getChildFile ("Common Files/VST3").getChildFile (name).getChildFile ("Corvane.vst3").existsAsFile());
    EXPECT_TRUE (programFilesX86().getChildFile ("Common Files/VST3").getChildFile (name).getChildFile ("Corvane.vst3").existsAsFile());
    EXPECT_TRUE (avid().getChildFile (name).getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin").existsAsFile());
    auto library = commonAppData().getChildFile (name).getChildFile ("Corvane/Library.Corvane");
    EXPECT_TRUE (library.getChildFile ("Presets/Warm.orv3").existsAsFile());

    mainComponent = nullptr; // writes the settings
    // The expected path is put together by hand, without asking MarquillProperties for it. A
    // change to the place where settings are kept therefore fails here, even if reading and
    // writing still agree with each other.
    auto settings = root().getChildFile ("Users").getChildFile (juce::SystemStats::getLogonName())
                        .getChildFile ("AppData/Roaming").getChildFile (name).getChildFile ("Marquill/Marquill.settings");
    EXPECT_TRUE (settings.existsAsFile());
    EXPECT_EQ (MarquillProperties (name).getValue ("InstallLocation_VST3_64", "(none)"),
               programFiles().getChildFile ("Common Files/VST3").getChildFile (name).getFullPathName());

    // Searches the complete tree for the default maker's name instead of checking known places.
    // The hits are joined into text, so that a failure shows the paths themselves.
    juce::StringArray orvessa;
    for (const auto& entry : juce::RangedDirectoryIterator (root(), true, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFullPathName().contains ("Orvessa"))
            orvessa.add (entry.getFile().getRelativePathFrom (root()));
    EXPECT_EQ (orvessa.joinIntoString ("\n"), "") << "nothing of the default maker's";

    // The library's removal takes what the installation wrote, whatever the maker's pattern, and
    // never a file it did not write.
    write (library.getChildFile ("Presets/Old.brd"), "the maker's");
    // Together with Warm.orv3 these two files cover the cases a pattern would get wrong: Old.brd
    // fits the maker's pattern but was not installed and stays, Warm.orv3 does not fit it but was
    // installed and goes.
    write (library.getChildFile ("Presets/Mine.orv3"), "not the maker's");
    start (fullProduct());
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();
    EXPECT_EQ (dialogs->getTitles(), juce::StringArray ({ "Uninstalling: ", "Uninstallation has finished!" }));
    EXPECT_EQ (library.getChildFile ("Presets/Old.brd").loadFileAsString(), "the maker's");
    EXPECT_FALSE (library.getChildFile ("Readme.txt").exists());
    EXPECT_EQ (library.getChildFile ("Presets/Mine.orv3").loadFileAsString(), "not the maker's");
    EXPECT_FALSE (library.getChildFile ("Presets/Warm.orv3").exists());
    EXPECT_FALSE (programFiles().getChildFile ("VSTPlugins").getChildFile (name).getChildFile ("Corvane.dll").exists());
}

// Both clicks share the responder made during set-up, so the titles add up: one from the declined
// attempt, then two from the installation that goes through.
TEST_F (Install, ADeclinedConfirmationChangesNothingAndAClickDuringARunStartsNothing)
{
    start (PayloadBuilder::product ("Corvane"));
    dialogs->thenPress ("Cancel");
    clickInstall();
    EXPECT_EQ (dialogs->getTitles(), juce::StringArray ("Please confirm the installation settings:"));
    EXPECT_FALSE (programFiles().getChildFile ("VSTPlugins").exists());
    // Declining is not an end: the application stays open and the button comes on again, so that
    // the user can change something and try once more.
    EXPECT_EQ (quitRequests, 0);
    EXPECT_TRUE (button (*mainComponent, "install").isEnabled());

    dialogs->thenPress ("Install Now!",
                        [this]
                        {
                            // The handler is called directly, because a click on a button that is
                            // off would not get this far. It is the component's own check for a
                            // run under way that has to turn both calls down; a second run would
                            // add boxes to the titles below.
                            mainComponent->buttonClicked (&button (*mainComponent, "install"));
                            mainComponent->buttonClicked (&button (*mainComponent, "uninstall"));
                        });
    clickInstall();
    EXPECT_EQ (dialogs->getTitles(),
               juce::StringArray ({ "Please confirm the installation settings:",
                                    "Please confirm the installation settings:", "Installation has finished!" }));
}

// Goes through a table of folder choices. A conflict has to be found before the confirmation and
// leave the disk untouched; choices that only look like a conflict have to reach the confirmation.
TEST_F (Install, TwoItemsBoundForOnePathAreRefusedWithTheFoldersLeftToChange)
{
    struct Case
    {
        const char* what;
        int windowsBits;
        std::vector<std::pair<const char*, const char*>> folders; // page, folder below the root
        const char* switchedOff;                                  // a page, or ""
        const char* refused; // the pages named, as "VST 32bit and VST 64bit", or "" when the run may go on
        const char* path;    // the shared path below the root
        const char* inside = ""; // the folder item the refused one would lie in, or "" for one path
    };

    // Paths are compared without regard to letter case, and the message spells the path as the
    // later page has it: "Shared" against "SHARED" is reported as "SHARED/Corvane.vst3". Two files
    // may share a folder as long as their names differ. Lying inside a folder item goes by whole
    // path parts, so "Library.Corvane2" is not inside "Library.Corvane". A page that is switched
    // off, or does not apply to the Windows in use, takes no part.
    const Case cases[] = {
        { "both VST 2 plug-ins in one folder", 64, { { "VST_32", "Shared" }, { "VST_64", "Shared" } }, "",
          "VST 32bit and VST 64bit", "Shared/Corvane.dll" },
        { "folders that differ only in letter case", 64, { { "VST3_32", "Shared" }, { "VST3_64", "SHARED" } }, "",
          "VST3 32bit and VST3 64bit", "SHARED/Corvane.vst3" },
        { "one of the two switched off", 64, { { "VST_32", "Shared" }, { "VST_64", "Shared" } }, "VST_32", "", "" },
        { "a 64-bit page on 32-bit Windows", 32, { { "VST_32", "Shared" }, { "VST_64", "Shared" } }, "", "", "" },
        { "different names in one folder", 64, { { "VST_64", "Shared" }, { "VST3_64", "Shared" } }, "", "", "" },
        // A folder item goes as a whole, and whatever lies in it with it.
        { "a plug-in in the library's folder", 64, { { "ContentLibrary", "Shared" }, { "VST3_64", "SHARED/library.corvane" } },
          "", "VST3 64bit", "SHARED/library.corvane/Corvane.vst3", "Corvane Content Library" },
        { "the library's folder holding a plug-in", 64,
          { { "ContentLibrary", "Shared" }, { "VST_32", "Shared/Library.Corvane/Extras" } }, "", "VST 32bit",
          "Shared/Library.Corvane/Extras/Corvane.dll", "Corvane Content Library" },
        { "a folder that only starts like the library's", 64,
          { { "ContentLibrary", "Shared" }, { "VST3_64", "Shared/Library.Corvane2" } }, "", "", "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The fixture is set up once per test, not once per case, so the loop renews it by hand.
        // That gives each case an empty root and an empty list of boxes. The bitness has to be set
        // before start, because the pages depend on it.
        TearDown();
        SetUp();
        setWindowsBits (c.windowsBits);
        start (fullProduct());

        for (auto& [suffix, folder] : c.folders)
            chooseFolder (suffix, root().getChildFile (folder));

        if (juce::String (c.switchedOff).isNotEmpty())
            page (c.switchedOff).enableSwitch.setToggleState (false, juce::dontSendNotification);

        clickInstall(); // a confirmation is declined (its last button)
        auto refused = juce::String (c.refused).isNotEmpty();
        // One box is expected either way, as no answer is queued: a refusal has just its OK
        // button, and the confirmation is declined.
        ASSERT_EQ (dialogs->getBoxes().size(), 1u);
        auto& box = dialogs->getBoxes()[0];
        EXPECT_EQ (box.title, refused ? "Two items in one place" : "Please confirm the installation settings:");

        if (refused)
        {
            // Two wordings exist. For one shared path both pages are named; for an item inside a
            // folder item, the inner one is named as the item to move and the folder item as the
            // place it would lie in.
            auto how = juce::String (c.inside).isEmpty() ? juce::String (" would both be installed as:\n")
                                                          : " would be installed inside " + juce::String (c.inside) + ":\n";
            EXPECT_EQ (box.message, juce::String (c.refused) + how + root().getChildFile (c.path).getFullPathName() +
                                        "\n\nChoose another folder for one of them.");
            EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
            EXPECT_EQ (box.buttons, juce::StringArray ("OK"));
        }

        // Both spellings are checked, because on a file system that respects letter case they are
        // two different folders.
        EXPECT_FALSE (root().getChildFile ("Shared").exists()) << "nothing was written";
        EXPECT_FALSE (root().getChildFile ("SHARED").exists());
        EXPECT_FALSE (exitCode.has_value());
        EXPECT_TRUE (button (*mainComponent, "install").isEnabled()) << "the user can change a folder";
    }

    // Another folder for one of them, and the installation goes ahead.
    TearDown();
    // The last part keeps one installer open across the refusal and the correction, so it also
    // shows that a refusal leaves the pages usable.
    SetUp();
    start (fullProduct());
    chooseFolder ("VST_32", root().getChildFile ("Shared"));
    chooseFolder ("VST_64", root().getChildFile ("Shared"));
    clickInstall();
    // Moving one of the two is enough. The other keeps the folder that was refused a moment ago.
    chooseFolder ("VST_64", root().getChildFile ("Shared 64"));
    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (dialogs->getTitles(),
               juce::StringArray ({ "Two items in one place",
                                    "Please confirm the installation settings:", "Installation has finished!" }));
    // The sizes show which item went where: both files are called Corvane.dll, the 32-bit one has
    // 2000 bytes and the 64-bit one 3000.
    EXPECT_EQ (root().getChildFile ("Shared/Corvane.dll").getSize(), 2000);
    EXPECT_EQ (root().getChildFile ("Shared 64/Corvane.dll").getSize(), 3000);
}

// Looks at the two buttons at moments a click cannot easily reach: during the preparation, with a
// timer, and while boxes are up, with actions attached to their answers.
TEST_F (Install, InstallAndUninstallAreOffUntilPreparedAndWhileAPlanOrARunIsUnderWay)
{
    // An earlier item, so that "Uninstall" has something to offer, and a slow walk in the
    // first page's lookup, so that the preparation is seen while it runs.
    write (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"), "old");

    // The files give the lookup something to walk through. At 5 ms per entry, 100 of them take at
    // least half a second, and the timer looks after 100 ms, well inside that.
    for (int i = 0; i < 100; ++i)
        write (programFiles().getChildFile ("VSTPlugins/f" + juce::String (i)));

    auto payload = PayloadBuilder::product ("Corvane");
    // createInstaller and agreeAndPrepare are called separately here, where other tests use start,
    // so that the buttons can be checked before the licence is agreed to.
    auto& installer = createInstaller (payload);
    auto& install = button (installer, "install");
    auto& uninstall = button (installer, "uninstall");
    auto bothOff = [&] { return ! install.isEnabled() && ! uninstall.isEnabled(); };

    EXPECT_TRUE (bothOff()) << "before the licence is agreed to";

    walkDelayPerEntryMs = 5;
    // The counter guards the flag beside it. If the timer came too late, onDuringPreparation would
    // still be false and the check would pass without having looked at anything.
    int seenDuringPreparation = 0;
    bool onDuringPreparation = false;
    juce::Timer::callAfterDelay (100,
                                 [&]
                                 {
                                     ++seenDuringPreparation;
                                     onDuringPreparation = ! bothOff();
                                 });
    agreeAndPrepare();
    // Back to no delay, so that the plans and runs below are not slowed down as well.
    walkDelayPerEntryMs = 0;
    ASSERT_EQ (seenDuringPreparation, 1) << "the preparation ended before it was looked at";
    EXPECT_FALSE (onDuringPreparation);
    EXPECT_TRUE (install.isEnabled());
    EXPECT_TRUE (uninstall.isEnabled());

    // The plan's box, the uninstallation's box, and a box during the run: both off each time.
    juce::StringArray offWhileUp;
    // Makes an action that adds its name when both buttons are off. The name is captured by value,
    // because the action runs long after record has returned. A name missing from the joined text
    // tells which box had a button on.
    auto record = [&] (const juce::String& what) { return [&, what] { if (bothOff()) offWhileUp.add (what); }; };
    dialogs->thenPress ("Cancel", record ("plan"));
    clickInstall();
    EXPECT_TRUE (install.isEnabled() && uninstall.isEnabled()) << "on again after a declined confirmation";

    dialogs->thenPress ("Cancel", record ("uninstall plan"));
    clickUninstall();
    EXPECT_TRUE (install.isEnabled() && uninstall.isEnabled());

    // The second answer belongs to the box that ends the run. It comes after the files are
    // written, and the buttons must still be off then.
    dialogs->thenPress ("Install Now!", record ("confirmation")).thenPress ("OK", record ("end of run"));
    clickInstall();
    EXPECT_EQ (offWhileUp.joinIntoString ("|"), "plan|uninstall plan|confirmation|end of run");
    EXPECT_TRUE (bothOff()) << "after the run";
}

// Runs the same replacement on both sides of the limit: a folder of 150 files makes way for the
// plug-in file, one of 151 is refused with nothing in it deleted.
TEST_F (Install, AFolderWhereAFileBelongsIsRemovedUpTo150FilesAndLinksAreNotFollowed)
{
    auto folder = root().getChildFile ("Plugins");
    auto canary = root().getChildFile ("canary");
    write (canary.getChildFile ("precious"));

    // The link stands beside the files in both rounds. If it counted as a file, or if the file
    // behind it did, the round with 150 would already be over the limit.
    for (int count : { 150, 151 })
    {
        SCOPED_TRACE (count);
        auto dest = folder.getChildFile ("Corvane.vst3");

        for (int i = 0; i < count; ++i)
            write (dest.getChildFile ("f" + juce::String (i)));

        // A link to a folder of the user's: followed, the walk would count and delete its file.
        canary.createSymbolicLink (dest.getChildFile ("link"), true);

        start (PayloadBuilder::product ("Corvane"));
        chooseFolder ("VST3_64", folder);
        // With the other two pages off, the item under test is the only one, and no other box can
        // come between those compared.
        page ("VST_64").enableSwitch.setToggleState (false, juce::dontSendNotification);
        page ("AAX_64").enableSwitch.setToggleState (false, juce::dontSendNotification);
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!");
        clickInstall();

        // Checked in both rounds: deleting the link must not reach the folder it points at.
        EXPECT_TRUE (canary.getChildFile ("precious").existsAsFile());

        if (count == 150)
        {
            // The item now is a file at the very path where the folder stood, so the folder was
            // removed first.
            EXPECT_TRUE (dest.existsAsFile());
            EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
                       "Please confirm the installation settings:|Installation has finished!");
        }
        else
        {
            // The complete number shows that counting ends before deleting begins. A walk that
            // deleted while it counted would have stopped with part of the folder gone.
            EXPECT_TRUE (dest.isDirectory());
            EXPECT_EQ (dest.getNumberOfChildFiles (juce::File::findFiles), 151) << "nothing was deleted";
            ASSERT_NE (boxTitled ("Internal Error"), nullptr);
            EXPECT_EQ (boxTitled ("Internal Error")->message,
                       "Please contact support: Error Number: 82468\n" + dest.getFullPathName());
            EXPECT_NE (boxTitled ("Installation canceled!"), nullptr);
        }

        // Makes room for the next round. The false keeps the deletion from following the link into
        // the user's folder, which the next round still needs.
        dest.deleteRecursively (false);
    }
}

// The library has a limit of its own for earlier files. One file over it ends the run before
// anything is removed.
TEST_F (Install, TheLibraryRefusesMoreThan150MatchingFilesBeforeDeletingAny)
{
    auto library = commonAppData().getChildFile ("Orvessa/Corvane/Library.Corvane");

    for (int i = 0; i < 151; ++i)
        write (library.getChildFile ("p" + juce::String (i) + ".orv3"));

    // The second argument leaves out the 32-bit items and the third adds the library, the item
    // this test is about.
    start (PayloadBuilder::product ("Corvane", false, true));
    dialogs->thenPress ("Install Now!");
    clickInstall();

    ASSERT_NE (boxTitled ("Internal Error"), nullptr);
    // This number differs from the 82468 given for a folder in the way of a plug-in, so a message
    // tells which of the two limits was met.
    EXPECT_EQ (boxTitled ("Internal Error")->message,
               "Please contact support: Error Number: 57846\n" + library.getFullPathName());
    EXPECT_EQ (library.getNumberOfChildFiles (juce::File::findFiles), 151);
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Please confirm the installation settings:|Internal Error|Installation canceled!");
}

// Adds one entry that leads out of the bundle to an otherwise ordinary product, installs it, and
// then looks for traces outside. The item must fail with the entry named.
TEST_F (Install, RefusesEntriesAndLinksThatWouldLeaveTheItemFolder)
{
    avid().createDirectory();
    auto canary = root().getChildFile ("canary");
    write (canary.getChildFile ("precious"));

    struct Case
    {
        std::function<void (PayloadBuilder&)> add;
        juce::String error;
    };

    auto bundle = avid().getChildFile ("Orvessa/Corvane.aaxplugin");
    // Three ways out are tried: an entry name that climbs with "..", a link with an absolute
    // target and a link with a relative one. In the last, the first ".." leads from Contents to
    // the bundle and the second already leaves it. For links the message names the place where the
    // link would have been, not its target.
    const Case cases[] = {
        { [] (PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/../../../../../../escaped.txt", "x"); },
          "Unsafe entry name: AAX/Corvane.aaxplugin/../../../../../../escaped.txt" },
        { [&] (PayloadBuilder& b) { b.link ("AAX/Corvane.aaxplugin/Contents/out", canary.getFullPathName()); },
          "Failed to create symbolic link: " + bundle.getChildFile ("Contents/out").getFullPathName() },
        { [] (PayloadBuilder& b) { b.link ("AAX/Corvane.aaxplugin/Contents/up", "../../../../canary"); },
          "Failed to create symbolic link: " + bundle.getChildFile ("Contents/up").getFullPathName() },
    };

    for (auto& c : cases)
    {
        // Each case starts from a new payload, so that the entries of earlier cases do not pile up
        // and the error can only come from its own.
        auto payload = PayloadBuilder::product ("Corvane");
        c.add (payload);
        start (payload);
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!");
        clickInstall();

        ASSERT_NE (boxTitled ("Error"), nullptr);
        EXPECT_EQ (boxTitled ("Error")->message, "Could not create:\n" + bundle.getFullPathName() + "\n" + c.error);
        EXPECT_NE (boxTitled ("Installation has failed!"), nullptr)
            << "an extraction error does not cancel the run, and the run does not say it finished";
        // Two places are checked for the file, below the root and beside it, as the name climbs
        // several levels. The folder the links aim at must still hold its one file.
        EXPECT_FALSE (root().getChildFile ("escaped.txt").exists());
        EXPECT_FALSE (root().getParentDirectory().getChildFile ("escaped.txt").exists());
        EXPECT_EQ (canary.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// Meets the full volume twice: before the run, where the plan sees it and refuses, and after the
// confirmation, where only the write itself can notice.
TEST_F (Install, AFullVolumeAsksRetryIgnoreCancelAndRetrySucceedsOnceThereIsRoom)
{
    auto folder = root().getChildFile ("Small");
    // Room for the plan's megabyte beside the 10 MiB it keeps free, so that the run can be confirmed
    // before the volume fills up.
    ScopedSmallVolume volume (folder, 16384);

    // Mounting needs rights that not every machine grants, so the test is skipped there, not
    // failed.
    if (! volume.isMounted())
        GTEST_SKIP() << "this machine does not let tests mount a small volume";

    start (PayloadBuilder::product ("Corvane"));
    chooseFolder ("VST3_64", folder);
    page ("VST_64").enableSwitch.setToggleState (false, juce::dontSendNotification);
    page ("AAX_64").enableSwitch.setToggleState (false, juce::dontSendNotification);

    // Keeps the file that takes up the free space. Deleting it is how the test makes room again,
    // at two different moments.
    auto filler = volume.fill();
    auto dest = folder.getChildFile ("Corvane.vst3");

    // A full volume reads as 0 available bytes, a measured value, in contrast to the -1 of a plan
    // without sizes.
    auto plan = mainComponent->getSession().plan (mainComponent->collectItems(), true);
    EXPECT_EQ (plan.volumeSpace.begin()->second.availableBytes, 0);

    // Not enough space: the refusal lists the volume line first and leaves everything as it was.
    clickInstall();
    // A single box means that the confirmation was not reached: the lack of space takes its place
    // and offers no way to go on.
    ASSERT_EQ (dialogs->getTitles(), juce::StringArray ("Not Enough Space!"));
    EXPECT_TRUE (dialogs->getBoxes()[0].message.startsWith ("Warning!:Required additional space on '"));
    // The need is 4000 bytes and is shown as 1 MB. Rounding up keeps a small item from being
    // announced as needing no space.
    EXPECT_TRUE (dialogs->getBoxes()[0].message.contains (
        "': 1 MB   Free space on disk: 0 MB\n\nThe following files will be created:\n"));
    EXPECT_FALSE (dest.exists());
    EXPECT_EQ (quitRequests, 0);

    // The volume fills up after the confirmation: the short write is caught and asked about.
    filler.deleteFile();
    dialogs = std::make_unique<DialogResponder>();
    // The volume fills up as the confirmation is answered. The first Retry finds it still full and
    // leads to the same question again; the second is given together with new room. That makes two
    // questions before the file is written.
    dialogs->thenPress ("Install Now!", [&] { volume.fill(); })
        .thenPress ("Retry")
        .thenPress ("Retry", [&] { filler.deleteFile(); });
    press (*mainComponent, "install");

    auto asked = boxesOfTheRun();
    ASSERT_EQ (asked.size(), 2u) << dialogs->getTitles().joinIntoString ("|");
    EXPECT_EQ (asked[0].title, "An error has occurred");
    EXPECT_EQ (asked[0].message, "Please close all running applications. Could not create the file:\n" +
                                     dest.getFullPathName() + "\nThere is not enough space on the disk.");
    EXPECT_EQ (asked[0].buttons, juce::StringArray ({ "Retry", "Ignore", "Cancel Installation" }));
    // The full size shows that the successful attempt wrote the file from its beginning and did
    // not build on the part that had fitted before.
    EXPECT_EQ (dest.getSize(), 4000);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left behind";
}

// The same fault, a folder that may not be written to, is answered with each of the three buttons.
// Cancel ends the run with false, Ignore goes on and returns true, Retry succeeds once the folder
// is unlocked.
TEST_F (Install, PermissionFailuresAreAskedAboutAndIgnoreOrCancelLeaveTheirState)
{
    auto locked = root().getChildFile ("Locked");
    locked.createDirectory();

    // The answer pressed at each question, what installOnly then returns, and whether the
    // product's key is in the settings afterwards.
    struct Case
    {
        const char* answer;
        bool returns;
        bool settingsWritten;
    };

    // Ignore goes on with the run, but an item that was not written is neither finished nor
    // remembered: the earlier copy, if any, is what stays.
    for (auto c : { Case { "Cancel Installation", false, false }, Case { "Ignore", true, false } })
    {
        SCOPED_TRACE (c.answer);
        start (PayloadBuilder::product ("Corvane"));
        // The chosen folder does not exist yet and its parent is about to be locked. The creation
        // of the folder is therefore the first step to fail, before a file is tried.
        chooseFolder ("VST_64", locked.getChildFile ("VST"));
        FileSystem::setReadOnly (locked, true, false);
        dialogs = std::make_unique<DialogResponder>();

        // Folder creation asks; Ignore goes on to the write, which asks too.
        dialogs->thenPress (c.answer).thenPress (c.answer);
        bool result;

        {
            // A process with overriding rights would write into the locked folder regardless, so
            // the fault exists just inside this scope. The test's own steps after it, such as
            // unlocking, do not run under the limit.
            ScopedNoPermissionOverride asAnOrdinaryUser;
            result = installOnly ("VST_64");
        }

        EXPECT_EQ (result, c.returns);
        auto asked = boxesOfTheRun();
        // The number of questions depends on the answer: Cancel stops after the first, while
        // Ignore is asked again when the file cannot be written either.
        ASSERT_GE (asked.size(), 1u);
        EXPECT_TRUE (asked[0].message.startsWith ("Please close all running applications. Could not create the directory:\n" +
                                                  locked.getChildFile ("VST").getFullPathName() + "\n"));
        // The last line of the message is the reason given by the system, after the path.
        EXPECT_EQ (asked[0].message.fromLastOccurrenceOf ("\n", false, false), "Permission denied");
        EXPECT_EQ (page ("VST_64").statusText, "");
        mainComponent = nullptr;
        EXPECT_EQ (settingsValue ("InstallLocation_Corvane_VST_64") != "(none)", c.settingsWritten);
        // Unlocked again, so that the next round and the final clean-up can work in this folder.
        FileSystem::setReadOnly (locked, false, false);
    }

    // Retry succeeds once the fault is gone.
    start (PayloadBuilder::product ("Corvane"));
    chooseFolder ("VST_64", locked.getChildFile ("VST"));
    FileSystem::setReadOnly (locked, true, false);
    dialogs = std::make_unique<DialogResponder>();
    // The folder is unlocked as the question is answered, so the first Retry already finds the
    // fault gone.
    dialogs->thenPress ("Retry", [&] { FileSystem::setReadOnly (locked, false, false); });

    {
        ScopedNoPermissionOverride asAnOrdinaryUser;
        EXPECT_TRUE (installOnly ("VST_64"));
    }

    // One question for the whole item: after the successful Retry the run goes on with the file
    // and does not ask about it separately.
    EXPECT_EQ (boxesOfTheRun().size(), 1u);
    EXPECT_TRUE (locked.getChildFile ("VST/Corvane.dll").existsAsFile());
}

// Uninstalls twice. The first attempt is cancelled halfway and shows the order of the pages; the
// second has to finish what is left, including a bundle marked read-only.
TEST_F (Install, ReadOnlyBundlesAreClearedBeforeRemovalAndUninstallStopsAtCancel)
{
    avid().createDirectory();
    start (PayloadBuilder::product ("Corvane"));
    dialogs->thenPress ("Install Now!");
    clickInstall();

    auto bundle = avid().getChildFile ("Orvessa/Corvane.aaxplugin");
    auto dll = programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll");
    // A precondition, not a result: if the bundle were not read-only, its removal at the end would
    // say nothing about clearing the mark.
    ASSERT_TRUE (FileSystem::isReadOnly (bundle));

    // The VST 3 file cannot be removed: the uninstallation stops there and touches no later page.
    start (PayloadBuilder::product ("Corvane"));
    // The folder is locked, not the file in it, because removing a file needs write permission on
    // the folder that holds it.
    auto vst3Folder = page ("VST3_64").folderChooser.getCurrentFile();
    FileSystem::setReadOnly (vst3Folder, true, false);
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Uninstall Now!").thenPress ("Cancel Installation");

    {
        ScopedNoPermissionOverride asAnOrdinaryUser;
        clickUninstall();
    }

    // Unlocked before the checks, so that the second uninstallation can remove the file that was
    // in the way.
    FileSystem::setReadOnly (vst3Folder, false, false);
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Uninstalling: |An error has occurred|Uninstallation canceled!");
    EXPECT_EQ (dialogs->getBoxes()[1].message,
               "Please close all running applications. Could not remove/replace the file:\n" +
                   vst3Folder.getChildFile ("Corvane.vst3").getFullPathName() + "\nAccess is denied.");
    // The pages are worked through in order, VST, VST3 and then AAX. What was removed before the
    // cancellation is not brought back.
    EXPECT_FALSE (dll.exists()) << "the first page was done";
    EXPECT_TRUE (bundle.isDirectory()) << "the page after the cancelled one was not touched";

    // The dll is already gone from the first attempt. A missing file must not count as an error,
    // or the list of titles would have a further box.
    start (PayloadBuilder::product ("Corvane"));
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Uninstall Now!");

    {
        ScopedNoPermissionOverride asAnOrdinaryUser;
        clickUninstall();
    }

    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), "Uninstalling: |Uninstallation has finished!");
    EXPECT_FALSE (bundle.exists());
    EXPECT_FALSE (bundle.getParentDirectory().isDirectory()) << "the installation made it, and it is empty";
    EXPECT_TRUE (avid().isDirectory());
}

// Uninstalls with one page that is on but has no file, and one that is off but has a file. The
// first is gone through without harm, the second is left out.
TEST_F (Install, UninstallingNothingOrASwitchedOffPageTouchesNothing)
{
    auto& installer = start (PayloadBuilder::product ("Corvane"));
    EXPECT_FALSE (button (installer, "uninstall").isEnabled());

    // Written after the button was checked, so that check still saw an empty system. With the page
    // off, this file must neither be listed nor removed.
    write (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"));
    page ("VST_64").enableSwitch.setToggleState (false, juce::dontSendNotification);
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();

    // The message lists files that exist on pages that are on. There are none, so it is empty.
    EXPECT_EQ (dialogs->getBoxes()[0].message, "");
    EXPECT_TRUE (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll").existsAsFile());
    // The log and the status show the difference between the two pages: the one without a file was
    // still worked through and ends as "finished", the one switched off keeps an empty status.
    EXPECT_TRUE (setupLogOf (installer).getText().contains (
        "Remove File: " + page ("VST3_64").getDestination().getFullPathName() + "\n"));
    EXPECT_EQ (page ("VST3_64").statusText, "finished");
    EXPECT_EQ (page ("VST_64").statusText, "");
}

// An empty folder field must not turn into a path. The item's name alone could be taken as
// relative to the working directory, so that is where the test looks for stray files.
TEST_F (Install, APageWithoutAFolderInstallsNothing)
{
    start (PayloadBuilder::product ("Corvane"));
    page ("VST_64").folderChooser.setCurrentFile ({}, false, juce::dontSendNotification);
    // Counting the entries before and after also catches a file under some other name, such as a
    // temporary one.
    auto before = juce::File::getCurrentWorkingDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories);

    // Having nothing to do is no failure: the call returns true, and no question comes up.
    EXPECT_TRUE (installOnly ("VST_64"));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("Corvane.dll").exists());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               before);
    EXPECT_TRUE (boxesOfTheRun().empty()) << dialogs->getTitles().joinIntoString ("|");
}

// Installs two products one after the other into different folders, to see which of the two kinds
// of settings key the second one overwrites.
TEST_F (Install, TwoProductsInTurnLeaveTheSharedKeysAtTheSecondProductsFolders)
{
    for (auto* name : { "Corvane", "Halden" })
    {
        start (PayloadBuilder::product (name));
        chooseFolder ("VST_64", root().getChildFile (juce::String ("Plugins/") + name));
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!");
        clickInstall();
        // Released inside the loop, so that the first product's settings are written before the
        // second product reads them.
        mainComponent = nullptr;
    }

    // The shared key follows the latest installation, which is what makes its folder the proposal
    // for a further product. The product's own key still has the folder from the first round.
    EXPECT_EQ (settingsValue ("InstallLocation_VST_64"), root().getChildFile ("Plugins/Halden").getFullPathName());
    EXPECT_EQ (settingsValue ("InstallLocation_Corvane_VST_64"),
               root().getChildFile ("Plugins/Corvane").getFullPathName());
}

// Uses the engine directly, with a reporter that writes down each call in order. Comparing the
// joined lines then checks the texts and their sequence together, without pages or boxes.
TEST_F (Install, TheEngineWorksOnPlainItemsWithoutAnyPage)
{
    // What the main component does with the boxes, recorded instead.
    struct Recorder final : InstallReporter
    {
        // Log lines are kept as they come, questions get "? " in front and notices "! ". A
        // question that was not expected thus shows up in the comparison.
        void log (const juce::String& line) override { lines.add (line); }
        // Questions are answered with the choice that stops the work, so an unexpected one cannot
        // pass by with the engine carrying on.
        Answer askRetryIgnoreCancel (const juce::String& message) override
        {
            lines.add ("? " + message);
            return Answer::cancel;
        }
        bool askYesNo (const juce::String& title, const juce::String& message) override
        {
            lines.add ("? " + title + ": " + message);
            return false;
        }
        void showNotice (const juce::String& title, const juce::String& message) override
        {
            lines.add ("! " + title + ": " + message);
        }
        void rememberFolder (const juce::String& key, const juce::String& folder) override
        {
            lines.add (key + "=" + folder);
        }

        juce::StringArray lines;
    };

    auto payload = fullProduct();
    auto table = payload.chunks();
    PayloadArchive archive;
    archive.open (table);
    // Declared before the engine and the transaction, which report to it, so that it is still
    // there when they are destroyed.
    Recorder recorder;
    auto joined = [] (std::initializer_list<juce::String> lines)
    {
        juce::StringArray all;

        for (auto& line : lines)
            all.add (line);

        return all.joinIntoString ("\n");
    };
    InstallEngine engine (archive, recorder, {});

    // The fields are given by position, so their order matters. The two setting keys are the
    // product's first and then the shared one, and the engine reports them in that order.
    InstallItem dll { "Corvane.dll",
                      "VST 32bit/Corvane.dll",
                      root().getChildFile ("Plugins/Orvessa"),
                      false,
                      {},
                      "InstallLocation_Corvane_VST_32",
                      "InstallLocation_VST_32",
                      false };
    // For a folder item the payload entry ends in a slash and stands for what lies below it; for
    // the dll above, the entry is the file itself.
    InstallItem bundle {
        "Corvane.aaxplugin", "AAX/Corvane.aaxplugin/", root().getChildFile ("Avid"), true, {}, "P", "S", true
    };
    // Because this folder exists, the expected lines have no "Create Path" for the bundle, while
    // the dll's folder gets one.
    root().getChildFile ("Avid").createDirectory();
    auto folder = dll.folder.getFullPathName();
    auto bundlePath = bundle.getDestination().getFullPathName();

    InstallTransaction run ({}, {}, recorder);
    InstallItem installed;
    EXPECT_EQ (engine.install (dll, run, installed), InstallEngine::Step::done);
    // The record passed in comes back filled with what was written. For a file item that is one
    // entry.
    EXPECT_EQ (installed.files.size(), 1u);
    EXPECT_EQ (engine.install (bundle, run, installed), InstallEngine::Step::done);
    // The folder is reported as remembered after the file's line, not before. An item that fails
    // on the way is therefore not remembered.
    EXPECT_EQ (recorder.lines.joinIntoString ("\n"),
               joined ({ "Create Path: " + folder, "Create File: " + folder + "/Corvane.dll",
                         "InstallLocation_Corvane_VST_32=" + folder, "InstallLocation_VST_32=" + folder,
                         "Create File: " + bundlePath, "P=" + root().getChildFile ("Avid").getFullPathName(),
                         "S=" + root().getChildFile ("Avid").getFullPathName() }));
    juce::MemoryBlock written;
    dll.getDestination().loadFileAsData (written);
    EXPECT_EQ (written, PayloadBuilder::bytes (2000, '2'));
    EXPECT_TRUE (bundle.getDestination().getChildFile ("Contents/Current").isSymbolicLink());

    // The same item is planned again now that it is installed, so it has moved from the files to
    // create to those to replace.
    InstallPlan plan;
    engine.addToInstallPlan (dll, plan, true);
    EXPECT_EQ (plan.filesToReplace, juce::Array<juce::File> ({ dll.getDestination() }));
    EXPECT_EQ (plan.volumeSpace.begin()->second.requiredBytes, 2000)
        << "the new copy is written while the earlier one is still there";

    // Cleared before each further step, so that the next comparison sees the lines of that step
    // alone.
    recorder.lines.clear();
    EXPECT_EQ (engine.uninstall (dll), InstallEngine::Step::done);
    EXPECT_FALSE (dll.getDestination().exists());
    EXPECT_EQ (recorder.lines.joinIntoString ("\n"), joined ({ "Remove File: " + folder + "/Corvane.dll",
                                                               "Remove Single File: " + folder + "/Corvane.dll" }));

    // A name too short to be an item's is refused before anything is touched.
    recorder.lines.clear();
    InstallItem nameless { "x", "VST 32bit/x", dll.folder, false, {}, "P", "S", false };
    // The single line also proves the order: with the refusal coming later, a "Create Path" or
    // "Create File" line would stand before it.
    EXPECT_EQ (engine.install (nameless, run, installed), InstallEngine::Step::cancelled);
    EXPECT_EQ (recorder.lines.joinIntoString ("\n"),
               juce::String ("! Internal Error: Please contact support: Error Number: 954256\nx"));

    // A file item the payload lacks is told by its own number, and the run goes on.
    recorder.lines.clear();
    InstallItem missing { "Missing.dll", "VST 32bit/Missing.dll", dll.folder, false, {}, "P", "S", false };
    // Here done means that the run may go on, not that the item was installed. The lines show
    // neither a created file nor a remembered folder.
    EXPECT_EQ (engine.install (missing, run, installed), InstallEngine::Step::done);
    EXPECT_EQ (recorder.lines.joinIntoString ("\n"), "! Internal Error: Please contact support: Error Number: 42568\n" +
                                                       missing.getDestination().getFullPathName());
}

//==============================================================================
TEST_F (Install, AVST3BundleIsInstalledReplacedAndRemovedAsAWhole)
{
    // As JUCE builds them and the packer stores them: a bundle per bitness, a folder entry for
    // every folder, resources and a link inside.
    auto tessel = []
    {
        PayloadBuilder b;
        b.metadata ("Corvane");

        // Outer folders come before the inner ones, and the files and the link follow after the
        // folders they lie in.
        for (auto* folder : { "VST3 64bit/", "VST3 64bit/Corvane.vst3/", "VST3 64bit/Corvane.vst3/Contents/",
                              "VST3 64bit/Corvane.vst3/Contents/Resources/",
                              "VST3 64bit/Corvane.vst3/Contents/x86_64-win/", "VST3 32bit/", "VST3 32bit/Corvane.vst3/",
                              "VST3 32bit/Corvane.vst3/Contents/", "VST3 32bit/Corvane.vst3/Contents/x86-win/" })
            b.folder (folder);

        b.file ("VST3 64bit/Corvane.vst3/Contents/x86_64-win/Corvane.vst3", PayloadBuilder::bytes (6000, '6'));
        b.text ("VST3 64bit/Corvane.vst3/Contents/Resources/moduleinfo.json", "{}");
        // The target is relative to the link's own folder, Contents, and stays inside the bundle,
        // so this link is accepted.
        b.link ("VST3 64bit/Corvane.vst3/Contents/Current", "x86_64-win");
        b.file ("VST3 32bit/Corvane.vst3/Contents/x86-win/Corvane.vst3", PayloadBuilder::bytes (3000, '3'));
        return b;
    };
    auto bundle = programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3");
    auto bundle32 = programFilesX86().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3");
    // The bundle folder and the binary in it have the same name. A check on the name alone would
    // not tell which of the two is meant.
    auto binary = bundle.getChildFile ("Contents/x86_64-win/Corvane.vst3");
    auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    };
    // Runs a complete installation with a new installer and a new responder and returns the text
    // of the confirmation, the part in which the calls below differ.
    auto install = [&]
    {
        start (tessel());
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!");
        clickInstall();
        EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
                   "Please confirm the installation settings:|Installation has finished!");

        return dialogs->getBoxes()[0].message;
    };

    // Fresh: both bundles whole, sized by what they hold (the link and the folders count nothing),
    // listed as created and marked read-only.
    auto& fresh = start (tessel());
    // Planned before install() is called, since that starts another installer. The reference fresh
    // is not used after this point.
    auto plan = fresh.getSession().plan (fresh.collectItems(), true);
    ASSERT_EQ (plan.volumeSpace.size(), 1u);
    // The 2 bytes are the text "{}" of moduleinfo.json. Both bundles are on one volume, so the sum
    // of 9002 bytes stands in a single entry.
    EXPECT_EQ (plan.volumeSpace.begin()->second.requiredBytes, 6000 + 2 + 3000);

    auto confirmation = install();
    // A bundle is listed as one path, not file by file, and the 32-bit page comes before the
    // 64-bit one.
    EXPECT_TRUE (confirmation.contains ("The following files will be created:\n" + bundle32.getFullPathName() + "\n" +
                                        bundle.getFullPathName() + "\n"))
        << confirmation;
    EXPECT_EQ (bytesOf (binary), PayloadBuilder::bytes (6000, '6'));
    EXPECT_EQ (bytesOf (bundle32.getChildFile ("Contents/x86-win/Corvane.vst3")), PayloadBuilder::bytes (3000, '3'));
    EXPECT_EQ (bundle.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString(), "{}");
    EXPECT_EQ (bundle.getChildFile ("Contents/Current").getLinkedTarget(), binary.getParentDirectory());
    EXPECT_TRUE (FileSystem::isReadOnly (bundle));
    mainComponent = nullptr; // writes the settings
    EXPECT_EQ (settingsValue ("InstallLocation_Corvane_VST3_64"), bundle.getParentDirectory().getFullPathName());

    // Over an earlier single file, and over an earlier bundle holding a file the payload lacks.
    for (auto* earlier : { "single file", "bundle with an extra file" })
    {
        SCOPED_TRACE (earlier);

        if (juce::String (earlier) == "single file")
        {
            // The bundle was left read-only by the installation, so the mark is cleared before
            // deleting it. The recursion does not follow the Current link.
            FileSystem::setReadOnly (bundle, false, false);
            bundle.deleteRecursively (false);
            write (bundle, "an earlier single-file plug-in");
        }
        else
        {
            // This round relies on the one before it: the bundle installed over the single file is
            // still there and just gets one more file.
            write (bundle.getChildFile ("Contents/x86_64-win/Corvane.pdb"));
        }

        confirmation = install();
        EXPECT_TRUE (confirmation.contains ("The following files will be replaced:\n" + bundle32.getFullPathName() +
                                            "\n" + bundle.getFullPathName() + "\n"))
            << confirmation;
        // The bundle is replaced as a whole, not merged: the binary is the payload's and the extra
        // file is gone. The library, in contrast, keeps files it does not know.
        EXPECT_EQ (bytesOf (binary), PayloadBuilder::bytes (6000, '6'));
        EXPECT_FALSE (bundle.getChildFile ("Contents/x86_64-win/Corvane.pdb").exists());
    }

    // Removed as a whole; the folders the installation made go with them once empty.
    start (tessel());
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), "Uninstalling: |Uninstallation has finished!");
    EXPECT_FALSE (bundle.exists());
    EXPECT_FALSE (bundle32.exists());
    EXPECT_FALSE (bundle.getParentDirectory().isDirectory());

    // An earlier bundle of more than 150 files is refused before anything in it goes.
    write (binary, "an earlier build");

    // With the binary written above, these 150 files make 151, one more than the limit.
    for (int i = 0; i < 150; ++i)
        write (bundle.getChildFile ("Contents/f" + juce::String (i)));

    start (tessel());
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Install Now!");
    clickInstall();
    ASSERT_NE (boxTitled ("Internal Error"), nullptr);
    EXPECT_EQ (boxTitled ("Internal Error")->message,
               "Please contact support: Error Number: 82468\n" + bundle.getFullPathName());
    EXPECT_NE (boxTitled ("Installation canceled!"), nullptr);
    // This count covers the files directly in Contents. The binary lies one level deeper, so it is
    // checked separately, by its old text.
    EXPECT_EQ (bundle.getChildFile ("Contents").getNumberOfChildFiles (juce::File::findFiles), 150);
    EXPECT_EQ (binary.loadFileAsString(), "an earlier build");
}
