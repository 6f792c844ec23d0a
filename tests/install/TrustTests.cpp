/*
 * Sets up folders and links owned by another account, or by the user, and checks where installing
 * and uninstalling write, delete or ask. The tests hand ownership over with lchown, so they are
 * skipped where the process may not do that. A planted folder with known contents serves as the
 * witness: its listing is taken as one text before a run and compared afterwards. The loops call
 * TearDown() and SetUp() themselves to give each case fresh folders, and everything planted has to
 * be made again after that.
 */
#include "InstallFixture.h"
#include "install/InstalledApps.h"
#include "platform/FileSystem.h"
#include "session/CommandLineOptions.h"

#include <unistd.h>

// What another account left where every account may make folders, or a link it made, never leads
// the administrator's run to write or delete anything: asked about, or not used at all.
class Trust : public Install
{
protected:
    // lchown changes the owner of a link itself, where chown would change what it leads to. It
    // fails without the right to give files away, and callers then skip the test.
    static bool toAnotherAccount (const juce::File& file)
    {
        return lchown (file.getFullPathName().toRawUTF8(), 65534, 65534) == 0;
    }

    /** An administrator's folder with a file of its own, and its listing with the bytes. */
    juce::String adminFolderState() const
    {
        // One line for each entry, such as "important.txt=the administrator's" or "Kits=folder",
        // so added, removed and changed entries all alter the text. Links are listed but not
        // followed.
        juce::StringArray state;

        for (auto& entry : juce::RangedDirectoryIterator (adminFolder(), true, "*", juce::File::findFilesAndDirectories,
                                                         juce::File::FollowSymlinks::no))
            state.add (entry.getFile().getRelativePathFrom (adminFolder()) + "=" +
                       (entry.isDirectory() ? juce::String ("folder") : entry.getFile().loadFileAsString()));

        // Directory order is not fixed, so the lines are sorted before two states are compared.
        state.sort (false);
        return state.joinIntoString ("\n");
    }

    juce::File adminFolder() const { return root().getChildFile ("Admin Only"); }
    juce::String logText() { return setupLogOf (*mainComponent).getText(); }

    void plantAdminFolder()
    {
        write (adminFolder().getChildFile ("important.txt"), "the administrator's");
        write (adminFolder().getChildFile ("sub/other.txt"), "the administrator's too");
        // An empty folder has no file to protect it, so it would be the first thing lost to a
        // removal that clears empty folders through a link.
        adminFolder().getChildFile ("Kits").createDirectory();
    }
};

//==============================================================================
TEST_F (Trust, AFolderAnotherAccountMadeBeforeTheFirstInstallationIsNotUsedForAnything)
{
    plantAdminFolder();
    // Paths in this text are relative to the planted folder, so it can still be compared after the
    // loop has set up the folders again.
    auto before = adminFolderState();

    // Another account makes the product's folder first, with the library as a link into the
    // administrator's folder; at the maker's level, and at the product's.
    for (auto* level : { "maker", "product" })
    {
        SCOPED_TRACE (level);
        // The framework has already called SetUp() and will call TearDown() at the end, so this
        // order keeps the calls paired.
        TearDown();
        SetUp();
        plantAdminFolder();
        auto productFolder = commonAppData().getChildFile ("Orvessa/Corvane");
        productFolder.createDirectory();
        FileSystem::createSymbolicLink (productFolder.getChildFile ("Library.Corvane"), adminFolder(), true);
        // At the maker's level the product's folder below still belongs to the test's own account.
        // The run must notice the owner one level up and name that folder in its message.
        auto made = juce::String (level) == "maker" ? productFolder.getParentDirectory() : productFolder;

        if (! toAnotherAccount (made) || ! toAnotherAccount (productFolder.getChildFile ("Library.Corvane")))
            GTEST_SKIP() << "this machine does not let tests give a folder to another account";

        auto& installer = start (PayloadBuilder::product ("Corvane", false, true));
        // The replacement lies directly in the common application data, outside both the maker's
        // and the product's folder, so neither owner matters to it.
        auto own = commonAppData().getChildFile ("Orvessa Corvane Library");
        ASSERT_NE (boxTitled ("A folder is not used"), nullptr);
        EXPECT_EQ (boxTitled ("A folder is not used")->message,
                   made.getFullPathName() + " was made by another user account and is not used.\nThe content library goes to " +
                       own.getFullPathName() + " instead.");
        EXPECT_EQ (page ("ContentLibrary").folderChooser.getCurrentFile(), own);

        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!");
        clickInstall();
        // The library is really installed, only elsewhere. A refused folder does not cost the user
        // the item.
        EXPECT_EQ (own.getChildFile ("Library.Corvane/Presets/Warm.orv3").loadFileAsString(), "warm preset");
        EXPECT_TRUE (setupLogOf (installer).getText().contains ("Not Listed: ")) << "no record nor uninstaller there";
        // The record would normally lie in this folder. Nothing of the run's may appear there,
        // even at the price of not being listed.
        EXPECT_FALSE (productFolder.getChildFile ("Uninstall.xml").exists());

        // The uninstallation through the pages touches nothing there either.
        start (PayloadBuilder::product ("Corvane", false, true));
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Uninstall Now!");
        clickUninstall();
        // Without a record to go by, the removal still finds the library in the replacement
        // folder.
        EXPECT_FALSE (own.getChildFile ("Library.Corvane").exists());
        EXPECT_EQ (adminFolderState(), before) << "nothing in the administrator's folder changed";
    }
}

TEST_F (Trust, AFolderOfAnotherAccountChosenBelowTheSharedDataIsRefusedAtTheRun)
{
    // A real folder this time, not a link: its owner alone is the reason for the refusal.
    auto theirs = commonAppData().getChildFile ("Theirs");
    theirs.createDirectory();

    if (! toAnotherAccount (theirs))
        GTEST_SKIP() << "this machine does not let tests give a folder to another account";

    start (PayloadBuilder::product ("Corvane", false, true));
    // Choosing the folder on the page raises no objection here. The check comes when the run
    // reaches the item.
    chooseFolder ("ContentLibrary", theirs);
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Install Now!");
    clickInstall();

    ASSERT_NE (boxTitled ("Error"), nullptr);
    EXPECT_EQ (boxTitled ("Error")->message, theirs.getFullPathName() + " was made by another user account and is not used.");
    EXPECT_FALSE (theirs.getChildFile ("Library.Corvane").exists());
    // Only the library is refused. A status text on another page shows that the run went on with
    // the rest.
    EXPECT_NE (page ("VST_64").statusText, "") << "the other items are installed";
}

TEST_F (Trust, ALibraryLinkIsFollowedWhenOursAndAskedAboutWhenAnotherAccountMadeIt)
{
    struct Case
    {
        const char* what;
        bool anotherAccount;
        // Null means that no answer is queued, either because no question is expected or because
        // nobody is there to be asked.
        const char* answer; // to the question, where one is asked
        bool unattended;
        // Whether the library is expected to arrive in the folder behind the link.
        bool followed;
    };

    const Case cases[] = {
        { "the user's own moved library", false, nullptr, false, true },
        { "another account's link, the user says yes", true, "Yes", false, true },
        { "another account's link, the user says no", true, "No", false, false },
        { "another account's link, unattended", true, nullptr, true, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        plantAdminFolder();
        auto before = adminFolderState();
        // The link takes the library folder's own place, so only the parent is created and the
        // folder itself must not exist yet.
        auto link = library();
        link.getParentDirectory().createDirectory();
        ASSERT_TRUE (FileSystem::createSymbolicLink (link, adminFolder(), true));

        // For the user's own link the second half is not evaluated, so that case needs no special
        // rights.
        if (c.anotherAccount && ! toAnotherAccount (link))
            GTEST_SKIP() << "this machine does not let tests give a link to another account";

        auto log = root().getChildFile ("setup.log");

        if (c.unattended)
        {
            // The payload is kept in a member, so it outlives this block while the installer still
            // works with it.
            createInstaller (*(stored = std::make_unique<PayloadBuilder> (PayloadBuilder::product ("Corvane", false, true))),
                             "/VERYSILENT /SUPPRESSMSGBOXES \"/LOG=" + log.getFullPathName() + "\"");
            runUntil ([this] { return exitCode.has_value(); }, 30000);
            // With nobody to ask, the link is not followed and the run counts as failed. The value
            // -1 stands for a run that did not end in time.
            EXPECT_EQ (exitCode.value_or (-1), ExitCodes::failed);
        }
        else
        {
            start (PayloadBuilder::product ("Corvane", false, true));
            dialogs = std::make_unique<DialogResponder>();
            dialogs->thenPress ("Install Now!");

            // The answer comes second in the queue because the confirmation is shown before the
            // question about the link.
            if (c.answer != nullptr)
                dialogs->thenPress (c.answer);

            clickInstall();
        }

        // The unattended run writes its log to the file named by /LOG. The others are read from
        // the open window.
        auto text = c.unattended ? log.loadFileAsString() : logText();
        // The link and its target are logged in all four cases, also where no question is asked.
        EXPECT_TRUE (text.contains ("Library Link: " + link.getFullPathName() + " leads to " +
                                    adminFolder().getFullPathName()))
            << text;

        if (c.anotherAccount && ! c.unattended)
        {
            ASSERT_NE (boxTitled ("The content library's folder is a link"), nullptr);
            auto& message = boxTitled ("The content library's folder is a link")->message;
            EXPECT_TRUE (message.startsWith ("The content library's folder leads to " + adminFolder().getFullPathName() +
                                             ". Install the library there?"));
            // The owner is given by account name: "nobody" belongs to the number that
            // toAnotherAccount() sets.
            EXPECT_TRUE (message.contains (link.getFullPathName() + " was made by nobody")) << message;
        }

        // The preset lies below the administrator's folder exactly when the link was followed, so
        // one check covers both outcomes.
        EXPECT_EQ (adminFolder().getChildFile ("Presets/Warm.orv3").existsAsFile(), c.followed);

        // Behind another account's link, followed or not, what lay there and no record names stays,
        // though the pattern matches it (the user's own moved library is worked on as it always was).
        if (c.anotherAccount)
        {
            EXPECT_EQ (adminFolder().getChildFile ("important.txt").loadFileAsString(), "the administrator's");
            EXPECT_EQ (adminFolder().getChildFile ("sub/other.txt").loadFileAsString(), "the administrator's too");
        }
        EXPECT_TRUE (link.isSymbolicLink()) << "the link stays";

        if (! c.followed)
        {
            // The complete listing is compared only here, since a followed link rightly adds the
            // library's files.
            EXPECT_EQ (adminFolderState(), before);
        }

        // The installer is closed before the next pass tears down the folders it works on.
        mainComponent = nullptr;
    }
}

TEST_F (Trust, FoldersReachedThroughTheUsersOwnLinksAreInstalledIntoUpdatedAndEmptied)
{
    // Plug-in and library folders the user moved to another drive, leaving links where they were.
    auto drive = root().getChildFile ("D");
    auto vst3 = drive.getChildFile ("VST3");
    auto samples = drive.getChildFile ("Samples");
    vst3.createDirectory();
    samples.createDirectory();
    auto vst3Link = root().getChildFile ("Plug-Ins VST3");
    auto samplesLink = root().getChildFile ("Sample Library");
    // The test's own account makes both links and keeps them, which is what makes them the user's.
    ASSERT_TRUE (FileSystem::createSymbolicLink (vst3Link, vst3, true));
    ASSERT_TRUE (FileSystem::createSymbolicLink (samplesLink, samples, true));

    // The three runs build on each other without a reset: the update finds what the installation
    // left, and the removal finds what the update left.
    for (auto* run : { "install", "update", "uninstall" })
    {
        SCOPED_TRACE (run);
        start (PayloadBuilder::product ("Corvane", false, true));
        // The link's path is chosen, while the checks below look in the folder behind it. Both
        // ways of reaching the files have to agree.
        chooseFolder ("VST3_64", vst3Link);
        chooseFolder ("ContentLibrary", samplesLink);
        dialogs = std::make_unique<DialogResponder>();

        if (juce::String (run) == "uninstall")
        {
            dialogs->thenPress ("Uninstall Now!");
            clickUninstall();
            EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), "Uninstalling: |Uninstallation has finished!")
                << logText();
            EXPECT_FALSE (vst3.getChildFile ("Corvane.vst3").exists());
            EXPECT_FALSE (samples.getChildFile ("Library.Corvane").exists());
        }
        else
        {
            dialogs->thenPress ("Install Now!");
            clickInstall();
            // The list of titles is compared whole, so a question about the links would show up
            // here. The user's own links raise none.
            EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
                       "Please confirm the installation settings:|Installation has finished!")
                << logText();
            EXPECT_EQ (vst3.getChildFile ("Corvane.vst3").getSize(), 4000);
            EXPECT_EQ (samples.getChildFile ("Library.Corvane/Presets/Warm.orv3").loadFileAsString(), "warm preset");
        }

        EXPECT_TRUE (vst3Link.isSymbolicLink() && samplesLink.isSymbolicLink()) << "the user's links stay";
        mainComponent = nullptr;
    }
}
