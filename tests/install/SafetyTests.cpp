#include "FaultInjection.h"
#include "InstallFixture.h"
#include "pages/SearchProgressWindow.h"
#include "install/PathRules.h"
#include "pages/LicenseScreen.h"
#include "platform/FileSystem.h"

// What must never happen to a user's files: a cancel that deletes, a run that goes on unseen,
// a link followed out of an item, a path made of an untrusted name.
class Safety : public Install
{
protected:

    static juce::String bytesOf (const juce::File& file) { return file.loadFileAsString(); }

    /** Earlier copies of the three 64-bit items, each holding "old". */
    void plantEarlierCopies()
    {
        write (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"), "old");
        write (programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3"), "old");
        write (bundle().getChildFile ("Contents/x64/Corvane.aaxplugin"), "old");
    }
};

TEST_F (Safety, ACancelledCountIsARefusalAndDeletesNothing)
{
    struct Case
    {
        const char* what;
        bool withLibrary;
        std::function<juce::File (Safety&)> folder;
        juce::String fileName;
        const char* errorNumber;
    };

    const Case cases[] = {
        { "bundle", false, [this] (Safety&) { return bundle(); }, "user", "82468" },
        { "library", true, [this] (Safety&) { return library(); }, "preset.orv3", "57846" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        avid().createDirectory();
        auto folder = c.folder (*this);

        // Far more files than the limit allows: only a partial count could pass it.
        for (int i = 0; i < 1000; ++i)
            write (folder.getChildFile ("sub" + juce::String (i % 10) + "/" + juce::String (i) + c.fileName));

        start (PayloadBuilder::product ("Corvane", false, c.withLibrary));
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!",
                            [this]
                            {
                                // From here on the walks are slow and the user cancels them.
                                walkDelayPerEntryMs = 2;
                                dialogs->answerSearchWindows (true);
                            })
            .thenPress ("Cancel");
        clickInstall();
        walkDelayPerEntryMs = 0;
        dialogs->answerSearchWindows (false); // the count below is the test's own

        juce::Array<juce::File> left;
        runSearch (left, juce::File::findFiles, folder, true, "*");
        EXPECT_EQ (left.size(), 1000) << "nothing was deleted";
        ASSERT_NE (boxTitled ("Internal Error"), nullptr);
        EXPECT_EQ (boxTitled ("Internal Error")->message,
                   "Please contact support: Error Number: " + juce::String (c.errorNumber) + "\n" +
                       folder.getFullPathName());
        EXPECT_EQ (dialogs->getTitles()[dialogs->getTitles().size() - 1], "Installation canceled!")
            << dialogs->getTitles().joinIntoString ("|");
        EXPECT_EQ (boxTitled ("Installation has finished!"), nullptr);
        folder.deleteRecursively (false);
    }
}

TEST_F (Safety, CancelDuringARunFinishesTheItemInProgressAndTouchesNoFurtherItem)
{
    avid().createDirectory();
    plantEarlierCopies();
    start (PayloadBuilder::product ("Corvane"));

    // The first item's folder is blocked by a file: while its question is up, the user presses
    // "Cancel" in the main window, then "Retry" once the file is gone.
    auto blocked = root().getChildFile ("Blocked");
    write (blocked);
    chooseFolder ("VST_64", blocked);

    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Install Now!")
        .thenPress ("Retry",
                    [&]
                    {
                        mainComponent->buttonClicked (&button (*mainComponent, "cancel"));
                        blocked.deleteFile();
                    });
    clickInstall();

    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Please confirm the installation settings:|An error has occurred|Installation canceled!");
    EXPECT_EQ (dialogs->getBoxes().back().icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (quitRequests, 1) << "the program ends after the box, once";
    EXPECT_FALSE (exitCode.has_value());
    EXPECT_FALSE (blocked.getChildFile ("Corvane.dll").exists())
        << "the run is undone as a whole: the item written before the stop was seen is taken back";
    EXPECT_EQ (bytesOf (programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3")), "old");
    EXPECT_EQ (bytesOf (bundle().getChildFile ("Contents/x64/Corvane.aaxplugin")), "old");

    // The same for a removal: the close button during the first page's question.
    start (PayloadBuilder::product ("Corvane"));
    auto dll = programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll");
    write (dll, "old");
    chooseFolder ("VST_64", dll.getParentDirectory());
    FileSystem::setReadOnly (dll.getParentDirectory(), true, false);
    quitRequests = 0;
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Uninstall Now!")
        .thenPress ("Ignore", [&] { mainComponent->userRequestedStop(); });

    {
        ScopedNoPermissionOverride asAnOrdinaryUser;
        clickUninstall();
    }

    FileSystem::setReadOnly (dll.getParentDirectory(), false, false);
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Uninstalling: |An error has occurred|Uninstallation canceled!");
    EXPECT_EQ (quitRequests, 1);
    EXPECT_TRUE (programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3").existsAsFile());
    EXPECT_TRUE (bundle().isDirectory());
}

TEST_F (Safety, AStopAskedForWhileTheConfirmationIsUpEndsTheProgramWhenItIsDeclined)
{
    start (PayloadBuilder::product ("Corvane"));
    dialogs->thenPress ("Cancel", [this] { mainComponent->userRequestedStop(); });
    clickInstall();

    EXPECT_EQ (dialogs->getTitles(), juce::StringArray ("Please confirm the installation settings:"));
    EXPECT_EQ (quitRequests, 1);
    EXPECT_FALSE (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll").exists());
}

TEST_F (Safety, CancelDuringThePreparationEndsOnceTheStepReturnsAndCancelWhenIdleEndsAtOnce)
{
    // A slow walk in the first page's lookup; "Cancel" is pressed while it runs.
    for (int i = 0; i < 200; ++i)
        write (programFiles().getChildFile ("VSTPlugins/f" + juce::String (i)));

    auto payload = PayloadBuilder::product ("Corvane");
    auto& installer = createInstaller (payload);
    walkDelayPerEntryMs = 5;
    juce::Timer::callAfterDelay (200, [&] { button (installer, "cancel").triggerClick(); });
    agreeAndPrepare();

    EXPECT_EQ (quitRequests, 1);
    EXPECT_EQ (pagesOf (installer)[1]->folderChooser.getCurrentFileText(), "") << "no further page was prepared";
    EXPECT_FALSE (button (installer, "uninstall").isVisible());
    EXPECT_TRUE (dialogs->getBoxes().empty());

    walkDelayPerEntryMs = 0;
    auto& idle = start (PayloadBuilder::product ("Corvane"));
    idle.userRequestedStop();
    EXPECT_EQ (quitRequests, 2);
}

TEST_F (Safety, FromThePlanToTheEndOfTheRunThePagesTakeNoInput)
{
    auto& installer = start (PayloadBuilder::product ("Corvane"));
    installer.setVisible (true);
    findControl<MainContentComponent::LicenseScreen> (installer, "licence")->setVisible (false); // as its fade-out leaves it
    auto centreOf = [this] (juce::Component& c)
    { return mainComponent->getLocalPoint (&c, c.getLocalBounds().getCentre()); };
    auto reaches = [&] (juce::Component& c)
    {
        auto* hit = mainComponent->getComponentAt (centreOf (c));
        return hit == &c || (hit != nullptr && c.isParentOf (hit));
    };

    auto& vst3 = page ("VST3_64");
    ASSERT_TRUE (reaches (vst3.enableSwitch));
    ASSERT_TRUE (reaches (vst3.folderChooser));

    bool reachableDuringTheRun = true;
    dialogs->thenPress ("Install Now!",
                        [&]
                        {
                            reachableDuringTheRun = reaches (vst3.enableSwitch) || reaches (vst3.folderChooser) ||
                                                    reaches (page ("VST_64").enableSwitch);
                        });
    clickInstall();

    EXPECT_FALSE (reachableDuringTheRun);
    EXPECT_TRUE (reaches (button (installer, "cancel"))) << "Cancel stays live";

    // A declined confirmation gives the pages back.
    start (PayloadBuilder::product ("Corvane")).setVisible (true);
    findControl<MainContentComponent::LicenseScreen> (*mainComponent, "licence")->setVisible (false);
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Cancel");
    clickInstall();
    EXPECT_TRUE (reaches (page ("VST3_64").enableSwitch));
}

TEST_F (Safety, LinksAreRemovedAsLinksAndNeverFollowed)
{
    avid().createDirectory();
    auto canary = root().getChildFile ("canary");
    write (canary.getChildFile ("precious.orv3"), "mine");
    write (canary.getChildFile ("Corvane.aaxplugin/keep.txt"), "mine");

    // The bundle path itself is a link to a folder of the user's. (A library behind a link is one
    // the user moved, and is kept: see the Replace tests.)
    bundle().getParentDirectory().createDirectory();
    ASSERT_TRUE (canary.getChildFile ("Corvane.aaxplugin").createSymbolicLink (bundle(), false));

    start (PayloadBuilder::product ("Corvane", false, true));
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();

    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), "Uninstalling: |Uninstallation has finished!");
    EXPECT_TRUE (dialogs->getBoxes()[0].message.contains (bundle().getFullPathName()));
    EXPECT_EQ (canary.getChildFile ("precious.orv3").loadFileAsString(), "mine");
    EXPECT_EQ (canary.getChildFile ("Corvane.aaxplugin/keep.txt").loadFileAsString(), "mine");
    EXPECT_FALSE (bundle().exists() || bundle().isSymbolicLink()) << "the link itself is gone";

    // A user's link inside the library, to a folder holding a file the library's pattern matches:
    // the removal does not follow it, and the installation never writes through it.
    write (library().getChildFile ("Presets/Edited.orv3"));
    ASSERT_TRUE (canary.createSymbolicLink (library().getChildFile ("Samples"), false));
    auto payload = PayloadBuilder::product ("Corvane", false, true);
    payload.text ("ContentLibrary/Samples/new.orv3", "ours");
    start (payload);
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Install Now!");
    clickInstall();

    EXPECT_FALSE (canary.getChildFile ("new.orv3").exists());
    ASSERT_NE (boxTitled ("Error"), nullptr);
    EXPECT_TRUE (boxTitled ("Error")->message.startsWith ("Could not create:\n" + library().getFullPathName()));
}

TEST_F (Safety, ALibraryOfOnlyMatchingFilesIsDeletedAndMadeAgain)
{
    write (library().getChildFile ("Presets/Old.orv3"));
    write (library().getChildFile ("notes.txt"));

    auto& installer = start (PayloadBuilder::product ("Corvane", false, true));
    dialogs->thenPress ("Install Now!");
    clickInstall();

    EXPECT_TRUE (setupLogOf (installer).getText().contains ("Create File: " + library().getFullPathName() + "\n"));
    EXPECT_FALSE (library().getChildFile ("Presets/Old.orv3").exists());
    EXPECT_FALSE (library().getChildFile ("notes.txt").exists());
    EXPECT_EQ (library().getChildFile ("Presets/Warm.orv3").loadFileAsString(), "warm preset");
}

TEST_F (Safety, BundleLinksGetTheKindOfTheirTargetInThePayload)
{
    auto names = juce::StringArray ({ "AAX/B.aaxplugin/", "AAX/B.aaxplugin/Contents/",
                                      "AAX/B.aaxplugin/Contents/Current", "AAX/B.aaxplugin/Contents/x64/B.dll",
                                      "AAX/B.aaxplugin/Contents/Info.plist", "AAX/B.aaxplugin/Empty/" });

    const std::tuple<const char*, const char*, bool> cases[] = {
        { "Contents/Current", "x64", true },           // a folder implied by the entries below it
        { "Contents/Current", "./x64/", true },        // spelled another way
        { "Contents/Up", "../Empty", true },           // a folder entry with nothing in it
        { "Contents/Current", "Info.plist", false },   // a file
        { "Contents/Current", "x64/B.dll", false },    // a file below a folder
        { "Contents/Current", "missing", false },      // nothing of that name
        { "Contents/Current", "..", true },            // the item folder itself
        { "Contents/Current", "../../outside", false }, // out of the item: never a folder of it
        { "Current", "Contents/x64", true },           // at the item's top level, to a folder
        { "Current", "Contents", true },               // at the top level, to a folder beside it
        { "Current", "Contents/Info.plist", false },   // at the top level, to a file
        { "Current", "..", false },                    // at the top level, out of the item
        { "Current", ".", true },                      // at the top level, the item folder itself
    };

    for (auto [link, target, isFolder] : cases)
        EXPECT_EQ (PathRules::linkTargetIsFolder (names, "AAX/B.aaxplugin/", link, target), isFolder)
            << link << " -> " << target;

    // Sorted entries bring a link before the folder it names; it still becomes a folder link.
    avid().createDirectory();
    PayloadBuilder payload;
    payload.metadata ("Corvane")
        .file ("VST 64bit/Corvane.dll", PayloadBuilder::bytes (3000, '6'))
        .file ("VST3 64bit/Corvane.vst3", PayloadBuilder::bytes (4000, '3'))
        .folder ("AAX/Corvane.aaxplugin/")
        .folder ("AAX/Corvane.aaxplugin/Contents/")
        .link ("AAX/Corvane.aaxplugin/Contents/Current", "x64")
        .link ("AAX/Corvane.aaxplugin/Contents/Plugin", "x64/Corvane.aaxplugin")
        .folder ("AAX/Corvane.aaxplugin/Contents/x64/")
        .file ("AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin", PayloadBuilder::bytes (5000, 'a'));
    start (payload);
    dialogs->thenPress ("Install Now!");
    clickInstall();

    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Please confirm the installation settings:|Installation has finished!");
    EXPECT_TRUE (bundle().getChildFile ("Contents/Current").isSymbolicLink());
    EXPECT_TRUE (bundle().getChildFile ("Contents/Current").isDirectory());
    EXPECT_EQ (bundle().getChildFile ("Contents/Plugin").getSize(), 5000);
}

TEST_F (Safety, LinksOfAFolderItemGetTheirKindAtEveryPosition)
{
    struct Case
    {
        const char* name;   // below ContentLibrary/
        const char* target; // as stored in the entry
        bool isFolder;
        const char* reached; // below the library: what the link must lead to
    };

    const Case cases[] = {
        { "Latest", "Presets/Bass", true, "Presets/Bass" },                // top level, to a folder
        { "Manual", "Readme.txt", false, "Readme.txt" },                   // top level, to a file
        { "Presets/Current", "Bass", true, "Presets/Bass" },               // nested, to a folder
        { "Presets/Default", "Warm.orv3", false, "Presets/Warm.orv3" },    // nested, to a file
        { "Presets/Bass/Everything", "../..", true, "" },                  // pointing up, to the item folder
        { "Presets/Bass/Siblings", "..", true, "Presets" },                // pointing up, to a folder
        { "Presets/Bass/Readme", "../../Readme.txt", false, "Readme.txt" }, // pointing up, to a file
    };

    auto payload = PayloadBuilder::product ("Corvane", false, true);
    payload.folder ("ContentLibrary/Presets/Bass/").text ("ContentLibrary/Presets/Bass/Deep.orv3", "deep");

    for (auto& c : cases)
        payload.link ("ContentLibrary/" + juce::String (c.name), c.target);

    start (payload);
    dialogs->thenPress ("Install Now!");
    clickInstall();

    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Please confirm the installation settings:|Installation has finished!");

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto link = library().getChildFile (c.name);
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (link.isDirectory(), c.isFolder);
        EXPECT_EQ (link.getLinkedTarget(), library().getChildFile (c.reached));
    }

    EXPECT_EQ (library().getChildFile ("Latest/Deep.orv3").loadFileAsString(), "deep");
    EXPECT_EQ (library().getChildFile ("Manual").loadFileAsString(), "library readme");
}

TEST_F (Safety, AFileItemStoredAsALinkFailsItsPageAndTouchesNothing)
{
    write (programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"), "old");
    PayloadBuilder withLink;
    withLink.metadata ("Corvane");
    withLink.link ("VST 64bit/Corvane.dll", "../VST3 64bit/Corvane.vst3");
    withLink.file ("VST3 64bit/Corvane.vst3", PayloadBuilder::bytes (4000, '3'));
    withLink.folder ("AAX/Corvane.aaxplugin/");
    start (withLink);
    page ("AAX_64").enableSwitch.setToggleState (false, juce::dontSendNotification);
    dialogs->thenPress ("Install Now!");
    clickInstall();

    auto dest = page ("VST_64").getDestination();
    EXPECT_EQ (dest.loadFileAsString(), "old") << "the earlier plug-in is left as it was";
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Please confirm the installation settings:|Internal Error|Installation canceled!");
    EXPECT_EQ (boxTitled ("Internal Error")->message,
               "Please contact support: Error Number: 73142\n" + dest.getFullPathName());
    EXPECT_FALSE (page ("VST3_64").getDestination().exists()) << "no later page was touched";
    mainComponent = nullptr;
    EXPECT_EQ (settingsValue ("InstallLocation_Corvane_VST_64"), "(none)");
}

TEST_F (Safety, APageWithoutAFolderIsNeitherPlannedNorRemoved)
{
    // An earlier item in the working folder, where an empty chooser would otherwise point.
    auto cwd = juce::File::getCurrentWorkingDirectory();
    auto stray = cwd.getChildFile ("Corvane.dll");
    write (stray, "not ours to remove");

    auto& installer = start (PayloadBuilder::product ("Corvane"));
    page ("VST_64").folderChooser.setCurrentFile ({}, false, juce::dontSendNotification);

    auto plan = installer.getSession().plan (installer.collectItems(), true);
    EXPECT_FALSE (plan.filesToReplace.contains (stray));
    EXPECT_FALSE (plan.directoriesToCreate.contains (cwd));

    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();
    EXPECT_EQ (stray.loadFileAsString(), "not ours to remove");
    stray.deleteFile();
}
