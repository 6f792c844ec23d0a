/*
 * Runs the uninstaller inside the test process and checks what it removes, what it leaves and what
 * it records afterwards. SetUp writes the files, the record, the uninstaller and the
 * installed-apps entry; a test then arranges a fault or scripted answers, calls runUninstaller and
 * compares disk, boxes and record. The record ties this together: it names what may go, shrinks to
 * what is left after an incomplete run, and disappears with the entry after a complete one. Loops
 * that damage this state call TearDown and SetUp again for each case.
 */
#include "InstalledAppsEntryFixture.h"
#include "FaultInjection.h"
#include "session/CommandLineOptions.h"
#include "install/InstalledApps.h"
#include "pages/UninstallerComponent.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/RunLock.h"

#include <tuple>
#include <unistd.h>

/** The uninstaller that stays, run in this process over a record of three items: a plug-in
    file, a bundle and the library (with a user's own file in it), in the order an installation
    writes them. */
class StayingUninstaller : public InstalledAppsEntry
{
public:
    juce::File bundleFile() const { return bundle().getChildFile ("Contents/x64/Corvane.aaxplugin"); }
    juce::File preset() const { return library().getChildFile ("Presets/Warm.orv3"); }
    // Its extension matches neither of the library's search patterns, so it must survive the
    // removal of the library.
    juce::File usersFile() const { return library().getChildFile ("My Presets/mine.wav"); }

    void SetUp() override
    {
        InstalledAppsEntry::SetUp();
        write (dll(), "dll");
        write (bundleFile(), "aax");
        write (bundle().getChildFile ("Contents/Resources/info.txt"));
        write (preset(), "preset");
        write (usersFile(), "mine");

        UninstallRecord record;
        record.makerName = "Orvessa";
        record.productName = "Corvane";
        record.fullName = "Corvane";
        record.productNameAdd = "Studio";
        record.version = "1.6.047";

        // The order matters to the tests: items go from first to last, so a stop at the bundle
        // leaves the bundle and the library recorded. Only the library has a search pattern, which
        // limits its removal to matching files; the bundle goes as a whole.
        for (auto [file, isFolder, pattern] : { std::tuple<juce::File, bool, const char*> { dll(), false, "" },
                                                { bundle(), true, "" },
                                                { library(), true, "*.orv3;*.txt" } })
        {
            InstallItem item;
            item.name = file.getFileName();
            item.folder = file.getParentDirectory();
            item.isFolder = isFolder;
            item.searchPattern = pattern;
            record.items.push_back (item);
        }

        // The uninstaller later judges the record by the folders it lies in, so the product's
        // folder is prepared before the record is saved there.
        ASSERT_TRUE (InstalledApps::secureProductFolder (productFolder()));
        ASSERT_TRUE (record.save (recordFile()));
        write (uninstaller(), "program");
        ASSERT_TRUE (Registry::writeMachineKey (keyPath(), { { "DisplayName", "Corvane", 0, false } }));
    }

    /** Runs the uninstaller as the installed-apps list starts it; its exit code. */
    std::optional<int> runUninstaller (const juce::String& commandLine = {})
    {
        // A code left from an earlier run must not be returned as the result of this one.
        exitCode.reset();
        UninstallerComponent window (commandLine, recordFile());
        window.run();
        // The removal may go on after run() returns, so messages are processed until it ends, for
        // up to 60 seconds. The title is copied afterwards, before the window goes out of scope.
        EXPECT_TRUE (runUntil ([&] { return ! window.isRunning(); }, 60000));
        windowTitle = window.getWindowTitle();
        return exitCode;
    }

    /** The record's items, as paths below the system root. */
    juce::String recordedItems() const
    {
        UninstallRecord record;

        if (! record.load (recordFile()))
            return "(no record)";

        juce::StringArray paths;

        for (auto& item : record.items)
            paths.add (item.getDestination().getRelativePathFrom (root()));

        return paths.joinIntoString (", ");
    }

    juce::String windowTitle;
};

TEST_F (StayingUninstaller, AsksThenRemovesWhatTheRecordNamesWithTheInstallersRules)
{
    struct Case
    {
        const char* what;
        std::function<void()> before; // faults, and the answers to script
        int code;
        const char* titles;
        bool dllGone, bundleGone, presetGone;
        const char* recordLeft; // "" when the record, the entry and the uninstaller are gone
    };

    // The lambdas take copies, so the lock sits behind a shared pointer: the case that makes it,
    // the Retry answer that releases it and the loop that drops it after the run all reach the
    // same one.
    auto inUse = std::make_shared<std::unique_ptr<FileInUse>>();
    auto lockBundle = [this, inUse] { *inUse = std::make_unique<FileInUse> (bundleFile()); };
    // 151 files are one above the limit of 150 even before those already there are counted. With
    // them the bundle comes to 153 files and the library to 152 that match its pattern.
    auto manyFiles = [] (const juce::File& folder, const char* extension)
    {
        for (int i = 0; i < 151; ++i)
            write (folder.getChildFile ("Many/" + juce::String (i) + extension));
    };
    const char* everything = "Program Files/VSTPlugins/Orvessa/Corvane.dll, "
                             "Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin, "
                             "ProgramData/Orvessa/Corvane/Library.Corvane";
    const char* bundleAndLibrary = "Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin, "
                                   "ProgramData/Orvessa/Corvane/Library.Corvane";

    // Ignore skips the bundle but goes on to the library, so only the bundle stays recorded.
    // Cancel stops at the bundle, so the library stays recorded too. A count above the limit also
    // ends the run at the item concerned: that item stays untouched, while those before it are
    // already gone.
    const Case cases[] = {
        { "the question answered Cancel", [this] { dialogs->thenPress ("Cancel"); }, ExitCodes::cancelled, "Uninstalling: ", false,
          false, false, everything },
        { "read-only items",
          [this]
          {
              FileSystem::setReadOnly (dll(), true, false);
              FileSystem::setReadOnly (bundle(), true, true);
              FileSystem::setReadOnly (library(), true, false);
              dialogs->thenPress ("Uninstall Now!");
          },
          0, "Uninstalling: |Uninstallation has finished!", true, true, true, "" },
        { "an item in use, Retry once it is closed",
          [=]
          {
              lockBundle();
              // The second answer carries an action that releases the file as Retry is pressed, so
              // the next attempt at the bundle succeeds.
              dialogs->thenPress ("Uninstall Now!").thenPress ("Retry", [inUse] { (*inUse)->release(); });
          },
          0, "Uninstalling: |An error has occurred|Uninstallation has finished!", true, true, true, "" },
        { "an item in use, Ignore",
          [=]
          {
              lockBundle();
              dialogs->thenPress ("Uninstall Now!").thenPress ("Ignore");
          },
          ExitCodes::failed, "Uninstalling: |An error has occurred|Uninstallation has failed!", true, false, true,
          "Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin" },
        { "an item in use, Cancel",
          [=]
          {
              lockBundle();
              dialogs->thenPress ("Uninstall Now!").thenPress ("Cancel Installation");
          },
          ExitCodes::cancelled, "Uninstalling: |An error has occurred|Uninstallation canceled!", true, false, false, bundleAndLibrary },
        { "a bundle of more than 150 files",
          [=]
          {
              manyFiles (bundle(), ".bin");
              dialogs->thenPress ("Uninstall Now!");
          },
          ExitCodes::failed, "Uninstalling: |Internal Error|Uninstallation canceled!", true, false, false, bundleAndLibrary },
        { "a library with more than 150 of its files",
          [=]
          {
              manyFiles (library(), ".orv3");
              dialogs->thenPress ("Uninstall Now!");
          },
          ExitCodes::failed, "Uninstalling: |Internal Error|Uninstallation canceled!", true, true, false,
          "ProgramData/Orvessa/Corvane/Library.Corvane" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs the full set of files and a new record. The faults come after SetUp
        // because they act on the files it wrote and on the dialogs of the new state.
        TearDown();
        SetUp();
        c.before();
        std::optional<int> code;

        {
            // Read-only items must be handled, not overridden.
            const ScopedNoPermissionOverride asUser;
            code = runUninstaller();
        }

        *inUse = nullptr;
        EXPECT_EQ (code, c.code);
        EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), c.titles);
        EXPECT_EQ (dialogs->getNumUnanswered(), 0);
        EXPECT_EQ (! dll().exists(), c.dllGone);
        EXPECT_EQ (! bundle().exists(), c.bundleGone);
        EXPECT_EQ (! preset().exists(), c.presetGone);
        EXPECT_EQ (usersFile().loadFileAsString(), "mine") << "the user's own file stays";

        if (! c.bundleGone)
        {
            EXPECT_EQ (bundleFile().loadFileAsString(), "aax") << "a bundle stays whole";
        }

        // An empty recordLeft stands for a complete removal, after which the entry and the
        // uninstaller must be gone as well. Otherwise all three stay, so the removal can be
        // started again for what is left.
        auto listed = juce::String (c.recordLeft).isNotEmpty();
        EXPECT_EQ (recordedItems(), listed ? c.recordLeft : "(no record)");
        EXPECT_EQ (entry().empty(), ! listed);
        EXPECT_EQ (uninstaller().exists(), listed);
    }

    // The question names every item before anything goes.
    TearDown();
    SetUp();
    dialogs->thenPress ("Cancel");
    runUninstaller();
    ASSERT_EQ (dialogs->getBoxes().size(), 1u);
    EXPECT_EQ (dialogs->getBoxes()[0].message, "The following files will be removed:\n" + dll().getFullPathName() +
                                                   "\n" + bundle().getFullPathName() + "\n" +
                                                   library().getFullPathName() + "\n\n");
    // The title joins full name, edition and version from the record, followed by the word
    // Uninstall.
    EXPECT_EQ (windowTitle, "Corvane Studio 1.6.047 Uninstall");
}

TEST_F (StayingUninstaller, WhileAnotherRunHoldsTheProductTheInstallerAndTheUninstallerEndAt1618)
{
    // The record names the product by its full name, as the installer's window does.
    UninstallRecord record;
    ASSERT_TRUE (record.load (recordFile()));
    // The full name now differs from the product name, which shows that the message uses the
    // former while the lock below is taken under the latter.
    record.fullName = "Corvane Deluxe";
    ASSERT_TRUE (record.save (recordFile()));
    const juce::String everything = recordedItems();
    const juce::String message = "Corvane Deluxe is being installed or removed by another program. Wait until it "
                                 "has finished, then start this program again.";

    struct Case
    {
        const char* what;
        bool installer;
        const char* commandLine;
        bool box;
    };

    // The runs with a silent switch show no box, so they report only through the exit code and the
    // log.
    const Case cases[] = {
        { "the installer with a person at the screen", true, "", true },
        { "the installer, very silent", true, "/VERYSILENT /SUPPRESSMSGBOXES", false },
        { "the installer's /UNINSTALL", true, "/UNINSTALL /SILENT", false },
        { "the uninstaller with a person at the screen", false, "", true },
        { "the uninstaller, very silent", false, "/VERYSILENT /SUPPRESSMSGBOXES", false },
    };

    auto log = root().getChildFile ("second run.log");
    RunLock otherRun;
    // This process holds the lock through the whole loop, so each run below finds it already
    // taken.
    ASSERT_EQ (otherRun.acquire ("Orvessa", "Corvane"), RunLock::Result::taken);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialogs = std::make_unique<DialogResponder>();
        // The whole switch is quoted because the log's file name contains a blank.
        auto commandLine = juce::String (c.commandLine) + " \"/LOG=" + log.getFullPathName() + "\"";
        std::optional<int> code;

        if (c.installer)
        {
            exitCode.reset();
            auto& installer = startWith (
                fullProduct().without ("metaData/FullName.txt").text ("metaData/FullName.txt", "Corvane Deluxe"),
                commandLine);
            // The condition is never true, so this simply lets messages run for 200 ms.
            runUntil ([] { return false; }, 200); // an unattended run would start now
            code = exitCode;
            EXPECT_TRUE (pagesOf (installer).empty()) << "no page looked at the disk";
            mainComponent = nullptr;
        }
        else
        {
            code = runUninstaller (commandLine);
        }

        EXPECT_EQ (code, ExitCodes::anotherRunInProgress);
        ASSERT_EQ (dialogs->getBoxes().size(), c.box ? 1u : 0u) << dialogs->getTitles().joinIntoString ("|");

        if (c.box)
        {
            EXPECT_EQ (dialogs->getBoxes()[0].title, "Another installation is in progress");
            EXPECT_EQ (dialogs->getBoxes()[0].message, message);
            EXPECT_EQ (dialogs->getBoxes()[0].buttons.size(), 1);
        }

        EXPECT_TRUE (log.loadFileAsString().contains ("Another installation is in progress: " + message))
            << log.loadFileAsString();
        EXPECT_EQ (dll().loadFileAsString(), "dll");
        EXPECT_EQ (recordedItems(), everything);
        EXPECT_FALSE (entry().empty());
    }

    // Once the other run has ended, the next one goes ahead; it leaves no lock behind.
    otherRun.release();
    EXPECT_EQ (runUninstaller ("/VERYSILENT /SUPPRESSMSGBOXES"), ExitCodes::success);
    EXPECT_FALSE (dll().exists());
    RunLock after;
    EXPECT_EQ (after.acquire ("Orvessa", "Corvane"), RunLock::Result::taken);
}

TEST_F (StayingUninstaller, RefusesARecordThatSomebodyElseCouldHaveWritten)
{
    struct Case
    {
        const char* what;
        std::function<bool()> fault; // false where this machine cannot make it
    };

    // Changing the owner needs privileges that the test run may lack; chown then fails and the
    // case is passed over with a note.
    auto toAnotherUser = [] (const juce::File& folder)
    { return chown (folder.getFullPathName().toRawUTF8(), 65534, 65534) == 0; };

    const Case cases[] = {
        { "the product's folder belongs to another user", [=] { return toAnotherUser (productFolder()); } },
        { "the maker's folder belongs to another user",
          [=] { return toAnotherUser (productFolder().getParentDirectory()); } },
        { "the product's folder is a link",
          [this]
          {
              // The record stays reachable under its usual path, but through a link. The last
              // condition makes sure that the record itself is still a real file, so the refusal
              // must come from the folder.
              auto moved = root().getChildFile ("Moved");
              return productFolder().moveFileTo (moved) &&
                     FileSystem::createSymbolicLink (productFolder(), moved, true) &&
                     ! moved.getChildFile ("Uninstall.xml").isSymbolicLink();
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();

        if (! c.fault())
        {
            std::cout << "not checked here (the fault cannot be made on this machine): " << c.what << std::endl;
            continue;
        }

        auto log = root().getChildFile ("uninstall.log");
        // Such a silent run shows no box, so the reason for the refusal is looked for in the log.
        EXPECT_EQ (runUninstaller ("/VERYSILENT /SUPPRESSMSGBOXES \"/LOG=" + log.getFullPathName() + "\""), ExitCodes::failed);
        EXPECT_TRUE (dialogs->getBoxes().empty());
        EXPECT_TRUE (log.loadFileAsString().contains ("The record of the installation is not trusted"))
            << log.loadFileAsString();
        // A refused record leads to no removal at all, not even of the items it names correctly,
        // and the record and the entry stay too.
        EXPECT_TRUE (dll().existsAsFile());
        EXPECT_TRUE (bundleFile().existsAsFile());
        EXPECT_TRUE (preset().existsAsFile());
        EXPECT_FALSE (entry().empty());
        EXPECT_TRUE (recordFile().existsAsFile());
    }
}
