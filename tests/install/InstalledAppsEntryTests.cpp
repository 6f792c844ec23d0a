/*
 * These tests run the installer inside an emulated system tree, by its screen or by a command
 * line, and then compare what is left there: the installed files, the listed-apps entry, the
 * uninstall record, the log and the exit code. The fixture's mainComponent is the running
 * installer and dialogs answers and collects its message boxes, so a test that starts several runs
 * replaces them between runs. An installation writes the entry, the record and the uninstaller
 * together, and removing the last recorded item takes all three away. Tests that launch the
 * installed uninstaller release mainComponent first, because an open installer still holds the
 * product.
 */
#include "InstalledAppsEntryFixture.h"
#include "FaultInjection.h"
#include "session/CommandLineOptions.h"
#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

TEST_F (InstalledAppsEntry, AnInstallationListsTheProductWithAnUninstallerThatCarriesNoPayload)
{
    avid().createDirectory();
    // The date is read before the run and again at the check. A run that starts just before
    // midnight may write either day, and both are accepted.
    auto today = juce::Time::getCurrentTime().formatted ("%Y%m%d");
    installInteractively (fullProduct().without ("metaData/FullName.txt").text ("metaData/FullName.txt", "Corvane Studio"));

    auto values = entry();
    // The quotes keep a path with spaces together as one argument. The quiet string is this same
    // text with the silent switches after it, and a later test runs it exactly as it is stored.
    auto quoted = "\"" + uninstaller().getFullPathName() + "\"";
    EXPECT_EQ (values["DisplayName"], "Corvane Studio");
    EXPECT_EQ (values["DisplayVersion"], "1.6.047");
    EXPECT_EQ (values["Publisher"], "Orvessa");
    EXPECT_EQ (values["DisplayIcon"], uninstaller().getFullPathName() + ",0");
    EXPECT_EQ (values["InstallLocation"], productFolder().getFullPathName());
    EXPECT_EQ (values["UninstallString"], quoted);
    EXPECT_EQ (values["QuietUninstallString"], quoted + " /VERYSILENT /SUPPRESSMSGBOXES");
    EXPECT_TRUE (values["InstallDate"] == today
                 || values["InstallDate"] == juce::Time::getCurrentTime().formatted ("%Y%m%d"));
    EXPECT_EQ (values["NoModify"], "dword:1");
    EXPECT_EQ (values["NoRepair"], "dword:1");

    // The items' bytes and the uninstaller's, in KB rounded up.
    auto uninstallerProgram = getEmbeddedUninstaller();
    juce::int64 itemBytes = 0;

    // The sizes come from the installer's pages, so the sum has to be taken while mainComponent is
    // still alive.
    for (auto* p : pagesOf (*mainComponent))
        itemBytes += p->getPayloadSize();

    // Adding 1023 before the integer division rounds up: 4096 bytes give 5119 / 1024 = 4, while
    // 4097 bytes give 5120 / 1024 = 5. The item bytes and the uninstaller's are added first and
    // rounded once, since rounding each apart could give a larger figure.
    EXPECT_EQ (values["EstimatedSize"],
               "dword:" + juce::String ((itemBytes + (juce::int64) uninstallerProgram.size + 1023) / 1024));
    // Eleven is the number of values checked above, so a value added to the entry fails here until
    // it gets a check of its own.
    EXPECT_EQ (values.size(), 11u);

    // The uninstaller is the one program for every product: the same bytes whatever the payload.
    juce::MemoryBlock written;
    ASSERT_TRUE (uninstaller().loadFileAsData (written));
    EXPECT_EQ (written, juce::MemoryBlock (uninstallerProgram.data, uninstallerProgram.size));
    EXPECT_EQ (access (uninstaller().getFullPathName().toRawUTF8(), X_OK), 0) << "the uninstaller can run";

    UninstallRecord record;
    ASSERT_TRUE (record.load (recordFile()));
    EXPECT_EQ (record.makerName, "Orvessa");
    EXPECT_EQ (record.productName, "Corvane");
    EXPECT_EQ (record.version, "1.6.047");
    juce::StringArray listed;

    // Each item becomes one line: its path below the root, a slash if it is a folder, then a space
    // and the search pattern if it has one. The library is the item with a pattern, because its
    // folder also takes files of the user's and a removal must not sweep up the whole of it.
    for (auto& item : record.items)
        listed.add (item.getDestination().getRelativePathFrom (root()) + (item.isFolder ? "/" : "") +
                    (item.searchPattern.isNotEmpty() ? " " + item.searchPattern : ""));

    // The lines are joined before the comparison, so the order of the items in the record counts
    // as well as their paths.
    EXPECT_EQ (listed.joinIntoString ("\n"),
               "ProgramData/Orvessa/Corvane/Library.Corvane/ *.orv3;*.orv3_relocated;*.txt\n"
               "Program Files (x86)/VSTPlugins/Orvessa/Corvane.dll\n"
               "Program Files/VSTPlugins/Orvessa/Corvane.dll\n"
               "Program Files (x86)/Common Files/VST3/Orvessa/Corvane.vst3\n"
               "Program Files/Common Files/VST3/Orvessa/Corvane.vst3\n"
               "Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin/");
}

TEST_F (InstalledAppsEntry, AnUpdateRewritesTheEntryAndARemovalOfEverythingTakesItAway)
{
    // With the Avid folder there the product also installs its AAX bundle, which makes three
    // items: VST 2, VST 3 and AAX. Tests that leave the folder out count two for the same product.
    avid().createDirectory();
    installInteractively (PayloadBuilder::product ("Corvane"));
    EXPECT_EQ (entry()["DisplayVersion"], "1.6.047");

    // Only the VST 3 this time: the earlier items elsewhere stay listed while they are there.
    auto product2 = PayloadBuilder::product ("Corvane").without ("metaData/version.txt");
    product2.text ("metaData/version.txt", "2.0.1");
    // A new responder before each run drops the boxes and the queued answers of the run before.
    // The answers have to be queued before the click, as the boxes open while the click is being
    // handled.
    dialogs = std::make_unique<DialogResponder>();
    start (product2);
    page ("VST_64").enableSwitch.setToggleState (false, juce::dontSendNotification);
    chooseFolder ("VST3_64", root().getChildFile ("Elsewhere"));
    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (entry()["DisplayVersion"], "2.0.1");

    UninstallRecord record;
    // The record is keyed by destination: the first run left three paths and the VST 3 in
    // Elsewhere is a fourth, so 3 + 1 = 4. An update that wrote down just its own items would lose
    // track of the older VST 3 and of the VST 2 that was switched off.
    ASSERT_TRUE (record.load (recordFile()));
    EXPECT_EQ (record.items.size(), 4u) << "VST 3 in its new folder, and the earlier VST 2, VST 3 and AAX";

    // The installer's own "Uninstall" removes what its pages show; the rest keeps the entry.
    dialogs = std::make_unique<DialogResponder>();
    start (product2);
    // The page is pointed back at the first VST 3 folder, so this removal takes the VST 2, that
    // VST 3 and the AAX. Of the four recorded items 4 - 3 = 1 is left, and that one keeps the
    // entry, the record and the uninstaller in place.
    chooseFolder ("VST3_64", programFiles().getChildFile ("Common Files/VST3/Orvessa"));
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();
    EXPECT_FALSE (dll().exists());
    EXPECT_EQ (entry()["DisplayVersion"], "2.0.1");
    ASSERT_TRUE (record.load (recordFile()));
    EXPECT_EQ (record.items.size(), 1u) << "the VST 3 in the other folder is still there";

    dialogs = std::make_unique<DialogResponder>();
    start (product2);
    chooseFolder ("VST3_64", root().getChildFile ("Elsewhere"));
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();
    // The last recorded item is gone, so nothing is left to uninstall. The product's folder goes
    // as well because, unlike in the next test, it holds no file of the user's.
    EXPECT_TRUE (entry().empty());
    EXPECT_FALSE (recordFile().exists());
    EXPECT_FALSE (uninstaller().exists());
    EXPECT_FALSE (productFolder().exists());
}

TEST_F (InstalledAppsEntry, AVerySilentRunInstallsAndTheQuietUninstallStringRemovesEverything)
{
    avid().createDirectory();
    auto log = root().getChildFile ("logs/setup.log");
    log.getParentDirectory().createDirectory();
    // The quotes go round the whole switch, name and path together, so that a space in the path
    // does not split it into two arguments.
    auto code = runUnattended (fullProduct(), "/VERYSILENT /SUPPRESSMSGBOXES \"/LOG=" + log.getFullPathName() + "\"");

    EXPECT_EQ (code, 0);
    EXPECT_TRUE (dialogs->getBoxes().empty()) << dialogs->getTitles().joinIntoString ("|");
    // A top-level window may exist as an object during a very silent run; what counts is that none
    // of them is shown.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        EXPECT_FALSE (juce::TopLevelWindow::getTopLevelWindow (i)->isVisible()) << "no window at all";

    EXPECT_TRUE (dll().existsAsFile());
    EXPECT_EQ (dll().getSize(), 3000);
    EXPECT_TRUE (bundle().getChildFile ("Contents/x64/Corvane.aaxplugin").existsAsFile());
    EXPECT_TRUE (library().getChildFile ("Presets/Warm.orv3").existsAsFile());

    auto logText = log.loadFileAsString();
    EXPECT_TRUE (logText.contains ("CommandLine:/VERYSILENT")) << logText;
    EXPECT_TRUE (logText.contains ("The licence agreement is accepted on the maker's behalf"));
    EXPECT_TRUE (logText.contains ("Create File: " + dll().getFullPathName()));
    EXPECT_TRUE (logText.contains ("Installation has finished!"));

    // The user's own file in the library stays; everything the installation put there goes.
    // The installer has ended (its process would be gone), so it holds the product no longer.
    mainComponent = nullptr;
    write (library().getChildFile ("My Presets/mine.wav"), "mine");
    // The command is taken from the entry rather than built here, so the test proves that the
    // stored text can be run as it stands, quotes and switches included.
    auto quiet = entry()["QuietUninstallString"];
    ASSERT_TRUE (quiet.isNotEmpty());
    EXPECT_EQ (runCommand (quiet), ExitCodes::success);

    EXPECT_FALSE (dll().exists());
    EXPECT_FALSE (bundle().exists());
    EXPECT_FALSE (library().getChildFile ("Presets/Warm.orv3").exists());
    EXPECT_EQ (library().getChildFile ("My Presets/mine.wav").loadFileAsString(), "mine");
    // The entry, the record and the uninstaller go even though the product's folder has to stay: a
    // leftover file of the user's is no reason to keep the product listed.
    EXPECT_TRUE (entry().empty());
    EXPECT_FALSE (recordFile().exists());
    EXPECT_FALSE (uninstaller().exists());
    EXPECT_TRUE (productFolder().isDirectory()) << "it holds the library with the user's file";
}

TEST_F (InstalledAppsEntry, AnUnattendedRunStoppedAsItStartsEndsAsACancelledOneWithNothingInstalled)
{
    // A package manager that stops the run (SIGTERM, the session ending) must read 1602, whether
    // the stop meets the plan or the first item.
    for (auto* switches : { "/VERYSILENT /SUPPRESSMSGBOXES", "/VERYSILENT /SUPPRESSMSGBOXES /UNINSTALL" })
    {
        SCOPED_TRACE (switches);
        // The test framework has already called SetUp once and calls TearDown at the end. Tearing
        // down first and setting up again keeps the calls paired and gives each pass an untouched
        // tree.
        TearDown();
        SetUp();
        // Cleared so that the code left by the first pass cannot satisfy the check in the second.
        exitCode.reset();
        auto log = root().getChildFile ("setup.log");
        auto& installer = startWith (fullProduct(), juce::String (switches) + " \"/LOG=" + log.getFullPathName() + "\"");
        installer.runUnattended();
        // The stop is asked for directly after the start, before waitForRun gives the run time to
        // get on with its work. Waiting first would let the installation finish and there would be
        // nothing to cancel.
        installer.userRequestedStop();
        ASSERT_TRUE (waitForRun (installer));

        EXPECT_EQ (exitCode, ExitCodes::cancelled);
        // The log's closing line break is trimmed first, because splitting "a\n" into lines gives
        // "a" and an empty line, and the empty one would be taken for the last. With an empty log
        // the index is -1, for which the string array returns an empty string, so the check fails
        // without a crash.
        auto last = juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
        EXPECT_EQ (last[last.size() - 1], juce::String (switches).contains ("UNINSTALL") ? "Uninstallation canceled!"
                                                                                      : "Installation canceled!");
        EXPECT_FALSE (dll().exists());
        EXPECT_TRUE (entry().empty());
    }
}

TEST_F (InstalledAppsEntry, UnattendedFailuresEndWithTheirCodeAndALogLineWithoutABox)
{
    auto log = root().getChildFile ("setup.log");
    // The space at the end separates this switch from the command line of the case, which is
    // appended directly to it.
    auto logSwitch = "\"/LOG=" + log.getFullPathName() + "\" ";

    struct Case
    {
        // More than a label for the trace: the loop compares it with "a full volume" to pick the
        // extra checks of that case, so the text there and in the table must stay the same.
        const char* what;
        juce::String commandLine;
        // Changes the payload before the run; left empty, the payload is used as it was built.
        std::function<void (PayloadBuilder&)> payload;
        // Prepares the file system before the run. What it sets up has to be undone by the
        // clean-up at the end of the loop, or the next case would meet it too.
        std::function<void()> fault;
        int code;
        const char* logLine;
        // True in the two rows whose command line has neither /SILENT nor /VERYSILENT. Exactly one
        // box is expected there, and none in the others.
        bool box = false;
    };

    // A std::function must be copyable, so its lambda cannot own a unique_ptr directly. The shared
    // pointer round it can be copied, lets the lambda put the guard in place, and lets the loop
    // end the guard by setting the inner pointer to null.
    auto volume = std::make_shared<std::unique_ptr<ScopedSmallVolume>>();
    auto asUser = std::make_shared<std::unique_ptr<ScopedNoPermissionOverride>>();
    auto smallVolume = root().getChildFile ("Small");
    const Case cases[] = {
        { "an unknown switch", "/VERYSILENT /NORESTART", {}, {}, ExitCodes::invalidSwitch,
          "Invalid command line: Unknown switch: /NORESTART" },
        { "an unknown switch with a person there", "/NORESTART", {}, {}, ExitCodes::invalidSwitch,
          "Invalid command line: Unknown switch: /NORESTART", true },
        { "help", "/?", {}, {}, ExitCodes::success, "", true },
        { "a component the payload lacks", "/VERYSILENT /COMPONENTS=vst2_32", {}, {}, ExitCodes::invalidSwitch,
          "This installer holds no component \"vst2_32\"" },
        { "a folder for a component the payload lacks", "/VERYSILENT /DIR_LIBRARY=/tmp", {}, {},
          ExitCodes::invalidSwitch, "This installer holds no component \"library\"" },
        { "a folder on a drive the system lacks", "/VERYSILENT \"/DIR_VST3_64=D:\\Plug-Ins\\VST3\"", {}, {},
          ExitCodes::invalidSwitch,
          "Invalid command line: There is no drive D: on this system: /DIR_VST3_64=D:\\Plug-Ins\\VST3" },
        { "a missing product name", "/VERYSILENT",
          [] (PayloadBuilder& p) { p.without ("metaData/productName.txt"); }, {}, ExitCodes::missingProductName,
          "Something went wrong: missing productName" },
        { "a missing logo", "/SILENT", [] (PayloadBuilder& p) { p.without ("metaData/logo.svg"); }, {},
          ExitCodes::missingLogo, "Something went wrong: missing logo" },
        { "a folder that cannot be made", "/VERYSILENT /SUPPRESSMSGBOXES /DIR_VST2_64=" + root().getFullPathName() +
                                              "/AFile/Plug-Ins",
          {}, [this] { write (root().getChildFile ("AFile")); }, ExitCodes::failed, "Could not create the directory: " },
        { "a question answered with Cancel", "/VERYSILENT /SUPPRESSMSGBOXES", {},
          [this, asUser]
          {
              // The plug-in's folder cannot be written to by an ordinary user.
              dll().getParentDirectory().createDirectory();
              // Root may write to a read-only folder, so the permission alone would not make the
              // write fail in a test run as root. The guard on the next line goes with it and
              // stays until the clean-up.
              FileSystem::setReadOnly (dll().getParentDirectory(), true, false);
              *asUser = std::make_unique<ScopedNoPermissionOverride>();
          },
          ExitCodes::cancelled, "(answered: Cancel Installation)" },
        { "a full volume", "/VERYSILENT /SUPPRESSMSGBOXES /DIR_VST2_64=" + smallVolume.getFullPathName(), {},
          [=] { *volume = std::make_unique<ScopedSmallVolume> (smallVolume, 64); }, ExitCodes::notEnoughSpace,
          "Not Enough Space!" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The folder has to be there before the fault of the last case can mount a volume on it.
        smallVolume.createDirectory();

        if (c.fault)
            c.fault();

        // The name is compared first because *volume is null in the other cases and must not be
        // dereferenced. The continue below passes over the clean-up at the end of the loop, which
        // reaches no other case as long as this one stays last in the table.
        if (juce::String (c.what) == "a full volume" && ! (*volume)->isMounted())
        {
            std::cout << "not checked here (no tmpfs can be mounted): " << c.what << std::endl;
            continue;
        }

        auto payload = PayloadBuilder::product ("Corvane");

        if (c.payload)
            c.payload (payload);

        dialogs = std::make_unique<DialogResponder>();
        // A command line that is refused is still expected to leave its reason in the log it
        // names, so the log switch goes with every case, the unknown switches included.
        auto code = runUnattended (payload, logSwitch + c.commandLine);
        runUntil ([] { return false; }, 200); // let the deferred start run, if anything is left to start
        EXPECT_EQ (code, c.code);
        EXPECT_EQ (dialogs->getBoxes().size(), c.box ? 1u : 0u) << dialogs->getTitles().joinIntoString ("|");
        EXPECT_TRUE (log.loadFileAsString().contains (c.logLine)) << log.loadFileAsString();

        // The help is the maker's product's, as every other window is.
        if (juce::String (c.commandLine) == "/?")
        {
            EXPECT_EQ (dialogs->getTitles(), juce::StringArray ("Corvane Studio 1.6.047 Setup command line"));
        }
        // None of the cases may leave an entry, whether the run was refused, failed, cancelled or
        // just showed the help.
        EXPECT_TRUE (entry().empty());

        if (juce::String (c.what) == "a full volume")
        {
            EXPECT_EQ (smallVolume.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
                << "nothing is written to the full volume";
            EXPECT_FALSE (programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3").exists())
                << "nor anywhere else";
        }

        // The order matters. The installer goes before the volume it may have used, and the guards
        // end before the folder is opened again. The folder must be writable before the DLL is
        // deleted, since removing a file needs write permission on the folder that holds it.
        mainComponent = nullptr;
        *volume = nullptr;
        *asUser = nullptr;
        FileSystem::setReadOnly (dll().getParentDirectory(), false, false);
        dll().deleteRecursively();
    }
}

TEST_F (InstalledAppsEntry, ComponentsAndFoldersChooseWhatIsInstalledWhere)
{
    auto folder = root().getChildFile ("My Plug-Ins/VST3");
    // Two components are named, so two items are recorded below. The folder switch moves the VST 3
    // alone; the library keeps its usual place.
    auto code = runUnattended (PayloadBuilder::product ("Corvane", true, true),
                               "/SILENT /COMPONENTS=vst3_64,library \"/DIR_VST3_64=" + folder.getFullPathName() + "\"");
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (folder.getChildFile ("Corvane.vst3").existsAsFile());
    EXPECT_TRUE (library().isDirectory());
    EXPECT_FALSE (dll().exists()) << "a component left out is not installed";
    EXPECT_FALSE (programFilesX86().getChildFile ("VSTPlugins/Orvessa/Corvane.dll").exists());
    EXPECT_FALSE (programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3").exists());

    UninstallRecord record;
    ASSERT_TRUE (record.load (recordFile()));
    EXPECT_EQ (record.items.size(), 2u);

    // /UNINSTALL removes what the pages find, with no question.
    mainComponent = nullptr;
    // The folder is given again so that the VST 3 page looks where the first run put the file. The
    // library needs no switch, and with both recorded items gone the entry goes too.
    code = runUnattended (PayloadBuilder::product ("Corvane", true, true),
                          "/VERYSILENT /UNINSTALL \"/DIR_VST3_64=" + folder.getFullPathName() + "\"");
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (dialogs->getBoxes().empty()) << dialogs->getTitles().joinIntoString ("|");
    EXPECT_FALSE (folder.getChildFile ("Corvane.vst3").exists());
    EXPECT_TRUE (entry().empty());
}

TEST_F (InstalledAppsEntry, WindowsPathsOnTheCommandLineNameTheEmulatedSystem)
{
    // As the README's own examples write them; the uninstaller reads its log's path alike.
    auto code = runUnattended (PayloadBuilder::product ("Corvane"),
                               "/VERYSILENT /COMPONENTS=vst3_64 \"/DIR_VST3_64=C:\\Plug-Ins\\VST3\" "
                               "/LOG=c:/setup.log");
    EXPECT_EQ (code, 0);
    // Drive C: stands for the root of the emulated system: C:\Plug-Ins\VST3 becomes Plug-Ins/VST3
    // below root(), and c:/setup.log becomes setup.log. The drive letter's case and the kind of
    // slash make no difference.
    EXPECT_TRUE (root().getChildFile ("Plug-Ins/VST3/Corvane.vst3").existsAsFile());
    EXPECT_TRUE (root().getChildFile ("setup.log").loadFileAsString().contains ("Installation has finished!"));
    // On this platform a backslash is an ordinary character in a file name, so a path that was not
    // translated would end up as one oddly named folder in the working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("C:\\Plug-Ins\\VST3").exists())
        << "no folder of that name in the working folder";

    mainComponent = nullptr;
    // The uninstaller is told nothing about the folder chosen at installation. It has to find the
    // VST 3 from its own record.
    EXPECT_EQ (runCommand ("\"" + uninstaller().getFullPathName() + "\" /VERYSILENT \"/LOG=C:\\uninstall.log\""), ExitCodes::success);
    EXPECT_FALSE (root().getChildFile ("Plug-Ins/VST3/Corvane.vst3").exists());
    EXPECT_TRUE (root().getChildFile ("uninstall.log").loadFileAsString().contains ("Uninstallation has finished!"));
}

TEST_F (InstalledAppsEntry, TwoComponentsGivenOnePathEndTheRunBeforeAnythingIsWritten)
{
    auto log = root().getChildFile ("setup.log");
    auto shared = root().getChildFile ("Shared");
    // Both plug-ins are called Corvane.dll and are kept apart by their default folders alone.
    // Given one folder, they get the same path, and the one written second would replace the
    // first.
    auto code = runUnattended (fullProduct(), "/VERYSILENT /SUPPRESSMSGBOXES \"/LOG=" + log.getFullPathName() +
                                                  "\" \"/DIR_VST2_32=" + shared.getFullPathName() +
                                                  "\" \"/DIR_VST2_64=" + shared.getFullPathName() + "\"");

    EXPECT_EQ (code, ExitCodes::invalidSwitch);
    EXPECT_TRUE (dialogs->getBoxes().empty()) << dialogs->getTitles().joinIntoString ("|");
    EXPECT_TRUE (log.loadFileAsString().contains ("Two items in one place: VST 32bit and VST 64bit would both be "
                                                  "installed as: " +
                                                  shared.getChildFile ("Corvane.dll").getFullPathName()))
        << log.loadFileAsString();
    // Not even the shared folder may have been made, which shows that the paths are compared
    // before the first directory is created.
    EXPECT_FALSE (shared.exists());
    EXPECT_FALSE (programFiles().getChildFile ("Common Files/VST3").exists()) << "no other item either";
    EXPECT_FALSE (library().exists());
    EXPECT_TRUE (entry().empty());
}

TEST_F (InstalledAppsEntry, TheUninstallersFolderIsMadeSafeOrTheProductIsNotListed)
{
    struct Case
    {
        const char* what;
        std::function<bool()> before; // false where this machine cannot make it
        // Whether the product ends up in the list. The installation succeeds either way: where the
        // product's folder cannot be relied on, the plug-ins are installed but get no entry and no
        // uninstaller.
        bool listed;
    };

    // Giving a folder away needs root's rights. For an ordinary user chown fails, the case returns
    // false and the loop passes over it.
    auto toAnotherUser = [] (const juce::File& folder)
    { return chown (folder.getFullPathName().toRawUTF8(), 65534, 65534) == 0; };
    // Just a path until a case creates it. It lies outside the product's folder and is what a
    // planted record or a link points to, so anything added or removed there shows that the
    // installer followed them.
    auto canary = [this] { return root().getChildFile ("Canary"); };

    const Case cases[] = {
        { "no folder yet", [] { return true; }, true },
        { "a folder open to everyone",
          [this]
          {
              return productFolder().createDirectory().wasOk() &&
                     chmod (productFolder().getFullPathName().toRawUTF8(), 0777) == 0;
          },
          true },
        // Left to its maker, and what they planted there does not count.
        { "another user's folder with a record of theirs",
          [=]
          {
              write (canary().getChildFile ("keep.txt"), "keep");
              // An update carries the items of the earlier record over, so accepting this one
              // would put Canary/keep.txt on the list of things to remove. Its maker and product
              // names match the real ones, so they give no ground for ignoring it.
              UninstallRecord planted;
              planted.makerName = "Orvessa";
              planted.productName = "Corvane";
              InstallItem item;
              item.name = "keep.txt";
              item.folder = canary();
              planted.items.push_back (item);
              return planted.save (recordFile()) && chmod (productFolder().getFullPathName().toRawUTF8(), 0777) == 0 &&
                     toAnotherUser (productFolder());
          },
          false },
        { "the maker's folder belongs to another user",
          [=]
          {
              return productFolder().getParentDirectory().createDirectory().wasOk() &&
                     toAnotherUser (productFolder().getParentDirectory());
          },
          false },
        { "a link to another folder",
          [=]
          {
              // Both the target and the folder that is to hold the link must exist first, or the
              // link could not be made and the case would be skipped.
              return canary().createDirectory().wasOk() &&
                     productFolder().getParentDirectory().createDirectory().wasOk() &&
                     FileSystem::createSymbolicLink (productFolder(), canary(), true);
          },
          false },
        { "the maker's folder is a link",
          [=]
          {
              return canary().createDirectory().wasOk() && commonAppData().createDirectory().wasOk() &&
                     FileSystem::createSymbolicLink (productFolder().getParentDirectory(), canary(), true);
          },
          false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The new tree also removes the links and the folders given away by the case before. The
        // first case depends on that, as it expects no product folder at all.
        TearDown();
        SetUp();

        if (! c.before())
        {
            // A skipped case does not fail the test; this line of output is the one sign that it
            // was not checked.
            std::cout << "not checked here (the fault cannot be made on this machine): " << c.what << std::endl;
            continue;
        }

        auto log = root().getChildFile ("setup.log");
        auto code = runUnattended (PayloadBuilder::product ("Corvane"),
                                   "/VERYSILENT /SUPPRESSMSGBOXES \"/LOG=" + log.getFullPathName() + "\"");
        EXPECT_EQ (code, 0) << "the installation itself counts";
        EXPECT_TRUE (dll().existsAsFile());
        EXPECT_EQ (entry().empty(), ! c.listed);
        EXPECT_EQ (uninstaller().existsAsFile(), c.listed);
        // The comparison works both ways: the log line must be there when the product is not
        // listed, and must be missing when it is.
        EXPECT_EQ (log.loadFileAsString().contains ("Not Listed: " + productFolder().getFullPathName()), ! c.listed)
            << log.loadFileAsString();

        if (c.listed)
        {
            // lstat looks at the path itself and does not follow a link, so a link in the folder's
            // place could not pass with the mode and owner of its target.
            struct stat info;
            ASSERT_EQ (lstat (productFolder().getFullPathName().toRawUTF8(), &info), 0);
            // The mask drops the file type and keeps the permission bits with setuid, setgid and
            // sticky: 040755 & 07777 = 0755. In the second case the folder starts as 0777, so the
            // installer has to take the write permission of group and others away.
            EXPECT_EQ (info.st_mode & 07777, 0755u);
            EXPECT_TRUE (info.st_uid == geteuid() || info.st_uid == 0);
            UninstallRecord record;
            ASSERT_TRUE (record.load (recordFile()));
            EXPECT_EQ (record.items.size(), 2u) << "the installation's own items only";

            for (auto& item : record.items)
                EXPECT_FALSE (item.getDestination().isAChildOf (canary())) << item.getDestination().getFullPathName();
        }
        else
        {
            // Where the product's folder itself is the link, an Uninstall folder written through
            // it would land in Canary. Where the maker's folder is the link, the product's name
            // comes in between and it would land in Canary/Corvane, hence the second check.
            EXPECT_FALSE (canary().getChildFile ("Uninstall").exists()) << "nothing of ours behind a link";
            EXPECT_FALSE (canary().getChildFile ("Corvane/Uninstall").exists());
        }

        // The file is written by a single case, found here by the start of its name. It must
        // survive in that case and be absent in the others, so renaming the case breaks this
        // check.
        EXPECT_EQ (canary().getChildFile ("keep.txt").exists(), juce::String (c.what).startsWith ("another user"))
            << "a planted record removes nothing";
    }
}

TEST_F (InstalledAppsEntry, AnItemThatFailedIsNotRecordedButTheOthersAreListed)
{
    // An interactive run that reported a failure still finishes: what was written needs its
    // uninstaller, and the record and the entry's size name exactly that.
    struct Case
    {
        const char* what;
        juce::File lockedFolder; // read-only for an ordinary user
        // The titles of all the boxes in the order they opened, joined with a bar.
        const char* titles;
        const char* failedPage;
    };

    // Each row spoils one of three items and leaves the other two to be written. One run ends as
    // finished and the other as failed, yet both must leave a record and an entry. The folders are
    // worked out before the loop sets the fixture up again, so they rely on SetUp giving the same
    // root each time.
    const Case cases[] = {
        { "a file's write ignored", dll().getParentDirectory(),
          "Please confirm the installation settings:|An error has occurred|Installation has finished!", "VST_64" },
        { "a bundle that could not be made", bundle().getParentDirectory(),
          "Please confirm the installation settings:|Error|Installation has failed!",
          "AAX_64" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        avid().createDirectory();
        // The folder must exist before it can be made read-only; otherwise the installer would
        // create it itself and the write would succeed.
        c.lockedFolder.createDirectory();
        FileSystem::setReadOnly (c.lockedFolder, true, false);
        dialogs = std::make_unique<DialogResponder>();
        start (PayloadBuilder::product ("Corvane"));
        dialogs->thenPress ("Install Now!").thenPress ("Ignore");

        {
            // Held just for the click, so that the preparation before it and the clean-up and
            // checks after it run with the test's own rights.
            const ScopedNoPermissionOverride asUser;
            clickInstall();
        }

        FileSystem::setReadOnly (c.lockedFolder, false, false);
        EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), c.titles);

        UninstallRecord record;
        ASSERT_TRUE (record.load (recordFile()));
        juce::StringArray recorded, expected;
        juce::int64 bytes = 0;

        for (auto& item : record.items)
            recorded.add (item.getDestination().getFullPathName());

        // The expected paths and bytes are collected from the pages, leaving the failed one out.
        // The lists are compared as joined text, so the record has to follow the order of the
        // pages.
        for (auto* p : pagesOf (*mainComponent))
        {
            if (p->getSettingsKeySuffix() == c.failedPage)
            {
                EXPECT_FALSE (p->makeItem().getDestination().exists());
                continue;
            }

            EXPECT_TRUE (p->makeItem().getDestination().exists());
            expected.add (p->makeItem().getDestination().getFullPathName());
            bytes += p->getPayloadSize();
        }

        EXPECT_EQ (recorded.joinIntoString ("\n"), expected.joinIntoString ("\n"));
        // Guards the loop above: if the suffix of the failed page matched none of the pages, three
        // paths would be collected instead of two.
        EXPECT_EQ (expected.size(), 2);
        EXPECT_EQ (entry()["EstimatedSize"],
                   "dword:" + juce::String ((bytes + (juce::int64) getEmbeddedUninstaller().size + 1023) / 1024));
        EXPECT_EQ (entry()["DisplayVersion"], "1.6.047");
    }
}

TEST_F (InstalledAppsEntry, CLAPComponentsInstallUnattendedAndTheUninstallerLeavesNoFileAndNoFolderItMade)
{
    // Both files have the same name but differ in length and content, 1500 bytes of 'c' against
    // 1200 of 'd', so a mix-up of the 64-bit and the 32-bit item shows in the comparison.
    auto withClap = []
    {
        auto payload = PayloadBuilder::product ("Corvane", true);
        payload.file ("CLAP 64bit/Corvane.clap", PayloadBuilder::bytes (1500, 'c'));
        payload.file ("CLAP 32bit/Corvane.clap", PayloadBuilder::bytes (1200, 'd'));
        return payload;
    };
    auto chosen = root().getChildFile ("Audio/My CLAP");
    auto clap32 = programFilesX86().getChildFile ("Common Files/CLAP/Orvessa/Corvane.clap");
    auto log = root().getChildFile ("setup.log");

    auto code = runUnattended (withClap(), "/VERYSILENT /COMPONENTS=clap_64,clap_32 \"/DIR_CLAP_64=" +
                                               chosen.getFullPathName() + "\" \"/LOG=" + log.getFullPathName() + "\"");
    EXPECT_EQ (code, 0) << log.loadFileAsString();
    // A file that is missing or cannot be read gives an empty block, which differs from the
    // expected bytes and fails the check.
    auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    };
    EXPECT_EQ (bytesOf (chosen.getChildFile ("Corvane.clap")), PayloadBuilder::bytes (1500, 'c'));
    EXPECT_EQ (bytesOf (clap32), PayloadBuilder::bytes (1200, 'd'));
    EXPECT_FALSE (dll().exists()) << "a component left out is not installed";
    EXPECT_FALSE (programFiles().getChildFile ("Common Files/VST3/Orvessa").exists());
    EXPECT_FALSE (programFiles().getChildFile ("Common Files/CLAP").exists())
        << "the 64-bit item went where it was told";

    UninstallRecord record;
    ASSERT_TRUE (record.load (recordFile()));
    juce::StringArray recorded;

    for (auto& item : record.items)
        recorded.add (item.getDestination().getFullPathName());

    // This test is about which files are recorded and not about their order, so both lists are
    // sorted the same way before they are compared.
    recorded.sort (false);
    juce::StringArray expected { chosen.getChildFile ("Corvane.clap").getFullPathName(), clap32.getFullPathName() };
    expected.sort (false);
    EXPECT_EQ (recorded, expected);

    // The settings remember each page's folder under its own key.
    mainComponent = nullptr;
    EXPECT_EQ (settingsValue ("InstallLocation_Corvane_CLAP_64"), chosen.getFullPathName());
    // The page whose folder was not changed is remembered as well, and what is stored is the
    // folder and not the file in it.
    EXPECT_EQ (settingsValue ("InstallLocation_Corvane_CLAP_32"), clap32.getParentDirectory().getFullPathName());

    // The quiet uninstallation removes both files and the folders the run made for them, up to
    // the Program Files folder that was there.
    EXPECT_EQ (runCommand ("\"" + uninstaller().getFullPathName() + "\" /VERYSILENT /SUPPRESSMSGBOXES"),
               ExitCodes::success);
    EXPECT_FALSE (chosen.getChildFile ("Corvane.clap").exists());
    // Removal works upwards from the file: without Corvane.clap the folder My CLAP is empty and
    // goes, and then Audio is empty and goes. On the 32-bit side the same happens to Orvessa, CLAP
    // and Common Files, and it stops at Program Files (x86), which the run did not make.
    EXPECT_FALSE (root().getChildFile ("Audio").exists()) << "a folder the run made is left empty";
    EXPECT_FALSE (programFilesX86().getChildFile ("Common Files").exists()) << "a folder the run made is left empty";
    EXPECT_TRUE (programFilesX86().isDirectory());
    EXPECT_TRUE (entry().empty());
}

TEST_F (InstalledAppsEntry, TheCLAPPagesAreInstalledAndUninstalledThroughTheScreenAndListedInTheConfirmation)
{
    auto payload = PayloadBuilder::product ("Corvane");
    payload.file ("CLAP 64bit/Corvane.clap", PayloadBuilder::bytes (1500, 'c'));
    auto clap = programFiles().getChildFile ("Common Files/CLAP/Orvessa/Corvane.clap");
    // The copy lies in another maker's folder, so the page can find it only by looking through the
    // CLAP folder and not by checking its own default path.
    auto earlier = programFiles().getChildFile ("Common Files/CLAP/Old Maker/Corvane.clap");
    write (earlier, "an earlier copy");

    installInteractively (payload);
    // The confirmation is the first box of the run. The reference belongs to the current responder
    // and must not be used once dialogs is replaced below.
    auto& confirmation = dialogs->getBoxes()[0].message;
    EXPECT_TRUE (confirmation.contains ("The following files will be replaced:\n" + earlier.getFullPathName() + "\n"))
        << confirmation;
    // The earlier text is 15 bytes long, so a size of 1500 shows that the payload's file took its
    // place. Nothing goes to the default folder as well, or a host would find the plug-in twice.
    EXPECT_EQ (earlier.getSize(), 1500) << "the earlier copy the page found is replaced";
    EXPECT_FALSE (clap.exists());

    // The next run proposes it and "Uninstall" removes it; the maker's folder was there before.
    mainComponent = nullptr;
    dialogs = std::make_unique<DialogResponder>();
    start (payload);
    EXPECT_EQ (page ("CLAP_64").folderChooser.getCurrentFile(), earlier.getParentDirectory());
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();
    // The list of titles has to be right before the first box is read below, so a mismatch ends
    // the test here instead of reading a box that may not exist.
    ASSERT_EQ (dialogs->getTitles(), juce::StringArray ({ "Uninstalling: ", "Uninstallation has finished!" }));
    EXPECT_TRUE (dialogs->getBoxes()[0].message.contains (earlier.getFullPathName())) << dialogs->getBoxes()[0].message;
    EXPECT_FALSE (earlier.exists());
}

TEST_F (InstalledAppsEntry, AFailedUnattendedRunTakesTheFoldersItMadeForItsItemsAwayEvenWhereTheyShareAParent)
{
    auto payload = PayloadBuilder::product ("Corvane");
    payload.file ("CLAP 64bit/Corvane.clap", PayloadBuilder::bytes (1500, 'c'));
    auto audio = root().getChildFile ("Audio");
    auto blocked = root().getChildFile ("Blocked");
    auto log = root().getChildFile ("setup.log");

    // An earlier DLL that a host holds: that item fails, and the run, told to answer Cancel, is
    // taken back with the two folders it made below one it made too.
    auto held = blocked.getChildFile ("Corvane.dll");
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    ASSERT_TRUE (held.replaceWithText ("an earlier DLL"));
    // The file must exist before it can be held. The hold lasts until the end of the test, so it
    // covers the whole run, including the part that takes things back.
    FileInUse host (held);

    auto code = runUnattended (payload, "/VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=vst2_64,vst3_64,clap_64 \"/DIR_VST2_64="
                                            + blocked.getFullPathName() + "\" \"/DIR_VST3_64="
                                            + audio.getChildFile ("VST3").getFullPathName() + "\" \"/DIR_CLAP_64="
                                            + audio.getChildFile ("CLAP").getFullPathName() + "\" \"/LOG="
                                            + log.getFullPathName() + "\"");
    EXPECT_EQ (code, ExitCodes::cancelled) << log.loadFileAsString();
    // Audio/VST3 and Audio/CLAP share a parent the run also made. When the first of them is
    // removed, Audio still holds the other and cannot go, so the parent has to be tried again
    // after both are gone.
    EXPECT_FALSE (audio.exists()) << "the run made it for its two items and left it";
    // The file that could not be replaced must come through the cancelled run with its old
    // content.
    EXPECT_EQ (held.loadFileAsString(), "an earlier DLL");
}

TEST_F (InstalledAppsEntry, AnUnattendedRunRefusesAPlugInInsideTheProgramsFolderBeforeAnythingIsWritten)
{
    auto payload = PayloadBuilder::product ("Corvane");
    payload.file ("CLAP 64bit/Corvane.clap", PayloadBuilder::bytes (1500, 'c'));
    payload.file ("Standalone 64bit/Corvane.exe", PayloadBuilder::bytes (900, 'e'));
    // The program's default folder, which it gets here because no switch moves it. The two
    // destinations are not equal, as they were with the two DLLs; one lies inside the other, so
    // comparing paths for equality would miss it.
    auto programFolder = programFiles().getChildFile ("Orvessa/Corvane");
    auto log = root().getChildFile ("setup.log");

    // The program's folder goes as a whole on an update or a removal: a CLAP inside it would go too.
    auto code = runUnattended (payload, "/VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=standalone_64,clap_64 \"/DIR_CLAP_64="
                                            + programFolder.getFullPathName() + "\" \"/LOG=" + log.getFullPathName()
                                            + "\"");
    EXPECT_EQ (code, ExitCodes::invalidSwitch);
    EXPECT_TRUE (log.loadFileAsString().contains ("Two items in one place: CLAP 64bit would be installed inside Standalone 64bit: "
                                                  + programFolder.getChildFile ("Corvane.clap").getFullPathName()))
        << log.loadFileAsString();
    // The check is made one level higher than the program's folder, so an empty maker's folder
    // left behind would fail it too.
    EXPECT_FALSE (programFiles().getChildFile ("Orvessa").exists()) << "nothing was written";
}

TEST_F (InstalledAppsEntry, AnUnattendedRunRefusesTheProgramsFolderOverTheFolderThatKeepsTheUninstaller)
{
    auto payload = PayloadBuilder::product ("Corvane", false, true);
    payload.file ("Standalone 64bit/Corvane.exe", PayloadBuilder::bytes (900, 'e'));
    auto log = root().getChildFile ("setup.log");

    // The switch names the parent folder and the program adds the product's name to it, so
    // ProgramData/Orvessa becomes ProgramData/Orvessa/Corvane, which is the product's own folder.
    // The program's folder is replaced as a whole, and the uninstaller and its record would go
    // with it.
    auto code = runUnattended (payload, "/VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=standalone_64 \"/DIR_STANDALONE_64="
                                            + productFolder().getParentDirectory().getFullPathName() + "\" \"/LOG="
                                            + log.getFullPathName() + "\"");
    EXPECT_EQ (code, ExitCodes::invalidSwitch);
    EXPECT_TRUE (log.loadFileAsString().contains (
        "Two items in one place: Standalone 64bit would be installed over the folder that keeps the uninstaller: "
        + productFolder().getFullPathName()))
        << log.loadFileAsString();
    // The uninstaller's folder would lie in here, so its absence shows that the run was refused
    // before the listing was begun.
    EXPECT_FALSE (productFolder().exists()) << "nothing was written";
}
