/*
 * Tests the installer's command line, its exit codes, the emulated registry and the installed-apps
 * entry by running installations and removals and reading back files, registry values, logs and
 * exit codes. The fixtures build on one another: InstalledAppsEntry starts an installer over a
 * payload, interactively or unattended, and StayingUninstaller lays a finished installation on the
 * disk by hand and runs the uninstaller over its record. Several tables call TearDown and SetUp
 * again between cases, so that each case starts from a fresh system. Faults that the machine
 * cannot make are reported on the console and skipped.
 */
#include "EmulatedSystem.h"
#include "FaultInjection.h"
#include "InstallFixture.h"
#include "TestPaths.h"
#include "session/CommandLineOptions.h"
#include "install/InstalledApps.h"
#include "pages/UninstallerComponent.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/RunLock.h"

#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

//==============================================================================
TEST (CommandLineSwitches, ReadsEverySwitchAndRefusesWhatItDoesNotKnow)
{
    using D = CommandLineOptions::Display;
    auto cwd = juce::File::getCurrentWorkingDirectory();

    // One command line and the options it must give. On a refused line the other fields hold what
    // was read all the same, so they are checked there too.
    struct Case
    {
        const char* line;
        const char* error; // the start of the refusal, or "" when accepted
        D display;
        bool suppress, help, uninstall;
        juce::File log;
        const char* components; // "*" for every page the payload carries
        std::map<juce::String, juce::File> folders;
    };

    // "/VERYSILENT /SILENT" stays very silent although /SILENT comes later. Quotes may stand round
    // the value or round the whole switch. Switches and component names ignore case, so "AAX"
    // comes out as "aax". "/SILENT /NORESTART" is refused but still reports the silent display.
    const Case cases[] = {
        { "", "", D::normal, false, false, false, {}, "*", {} },
        { "  ", "", D::normal, false, false, false, {}, "*", {} },
        { "/SILENT", "", D::silent, false, false, false, {}, "*", {} },
        { "/verysilent /SuppressMsgBoxes", "", D::verySilent, true, false, false, {}, "*", {} },
        { "/VERYSILENT /SILENT", "", D::verySilent, false, false, false, {}, "*", {} },
        { "/SUPPRESSMSGBOXES", "", D::normal, true, false, false, {}, "*", {} },
        { "/?", "", D::normal, false, true, false, {}, "*", {} },
        { "/UNINSTALL /VERYSILENT", "", D::verySilent, false, false, true, {}, "*", {} },
        { "/LOG=\"/var/my logs/setup.log\"", "", D::normal, false, false, false, juce::File ("/var/my logs/setup.log"), "*", {} },
        { "\"/LOG=/var/my logs/setup.log\" /SILENT", "", D::silent, false, false, false,
          juce::File ("/var/my logs/setup.log"), "*", {} },
        { "/LOG=setup.log", "", D::normal, false, false, false, cwd.getChildFile ("setup.log"), "*", {} },
        { "/COMPONENTS=\"vst3_64, AAX,library\"", "", D::normal, false, false, false, {}, "vst3_64,aax,library", {} },
        { "/COMPONENTS=vst2_32", "", D::normal, false, false, false, {}, "vst2_32", {} },
        { "/DIR_VST3_64=\"/opt/My Plug-Ins\" /dir_library=/srv/lib", "", D::normal, false, false, false, {}, "*",
          { { "vst3_64", juce::File ("/opt/My Plug-Ins") }, { "library", juce::File ("/srv/lib") } } },
        // Refused, each on its own and also after good switches.
        { "/S", "Unknown switch: /S", D::normal, false, false, false, {}, "*", {} },
        { "/SILENT /NORESTART", "Unknown switch: /NORESTART", D::silent, false, false, false, {}, "*", {} },
        { "SILENT", "Unknown switch: SILENT", D::normal, false, false, false, {}, "*", {} },
        { "/DIR=\"/opt\"", "Unknown switch: /DIR=/opt", D::normal, false, false, false, {}, "*", {} },
        { "/DIR_VST4=/opt", "Unknown switch: /DIR_VST4=/opt", D::normal, false, false, false, {}, "*", {} },
        { "/DIR_AAX=", "This switch needs a folder", D::normal, false, false, false, {}, "*", {} },
        { "/LOG", "This switch needs a file", D::normal, false, false, false, {}, "*", {} },
        { "/LOG=", "This switch needs a file", D::normal, false, false, false, {}, "*", {} },
        { "/SILENT=yes", "This switch takes no value", D::normal, false, false, false, {}, "*", {} },
        { "/COMPONENTS=", "This switch needs at least one component", D::normal, false, false, false, {}, "", {} },
        { "/COMPONENTS=vst3_64,vst9", "Unknown component \"vst9\"", D::normal, false, false, false, {}, "vst3_64", {} },
        { "\"/DIR_VST3_64=D:\\Plug-Ins\\VST3\"", "There is no drive D: on this system: /DIR_VST3_64=D:\\Plug-Ins",
          D::normal, false, false, false, {}, "*", { { "vst3_64", {} } } },
        { "/LOG=e:\\setup.log", "There is no drive E: on this system: /LOG=e:\\setup.log", D::normal, false, false,
          false, {}, "*", {} },
    };

    for (auto& c : cases)
    {
        auto options = CommandLineOptions::parse (c.line);
        SCOPED_TRACE (c.line);
        EXPECT_TRUE (options.error.startsWith (c.error)) << options.error;
        // Any text starts with an empty prefix, so the check above cannot tell an unexpected
        // refusal from an accepted line; this one can.
        EXPECT_EQ (options.error.isEmpty(), juce::String (c.error).isEmpty()) << options.error;
        EXPECT_EQ (options.display, c.display);
        EXPECT_EQ (options.suppressMessageBoxes, c.suppress);
        EXPECT_EQ (options.showHelp, c.help);
        EXPECT_EQ (options.uninstall, c.uninstall);
        EXPECT_EQ (options.logFile, c.log);
        // "*" means that /COMPONENTS was not given. An empty list is something else:
        // "/COMPONENTS=" is refused, yet hasComponents is set and the list has no entries.
        EXPECT_EQ (options.hasComponents, juce::String (c.components) != "*");

        if (options.hasComponents)
        {
            EXPECT_EQ (options.components.joinIntoString (","), c.components);
        }

        // The refused D: line expects vst3_64 with an empty File: the switch leaves its entry in
        // the map although its drive does not exist.
        EXPECT_EQ (options.folders, c.folders);
    }

    // /SUPPRESSMSGBOXES answers questions only where nobody watches, as users of other installers know it.
    EXPECT_FALSE (CommandLineOptions::parse ("/SUPPRESSMSGBOXES").answersQuestions());
    EXPECT_TRUE (CommandLineOptions::parse ("/SILENT /SUPPRESSMSGBOXES").answersQuestions());

    // The uninstaller knows only the switches of display, boxes and log.
    EXPECT_TRUE (CommandLineOptions::parse ("/VERYSILENT /SUPPRESSMSGBOXES /LOG=x", true).error.isEmpty());

    // The second argument asks for the uninstaller's set of switches, in which these three, valid
    // for the installer, count as unknown.
    for (auto* line : { "/UNINSTALL", "/COMPONENTS=aax", "/DIR_AAX=/opt" })
        EXPECT_TRUE (CommandLineOptions::parse (line, true).error.startsWith ("Unknown switch")) << line;
}

TEST (CommandLineSwitches, NameEachPagesComponentAsTheHelpListsThem)
{
    EXPECT_TRUE (CommandLineOptions::getUsage().contains (
        "/COMPONENTS=\"vst2_64,vst3_64,aax,vst2_32,vst3_32,library\"\tonly these are installed\n"));
    EXPECT_FALSE (CommandLineOptions::getUsage (true).contains ("/COMPONENTS"));

    // The last two suffixes belong to no component and must give an empty name, not the nearest
    // match such as vst3_64.
    const std::pair<const char*, const char*> pages[] = {
        { "VST_64", "vst2_64" },  { "VST3_64", "vst3_64" },        { "AAX_64", "aax" }, { "VST_32", "vst2_32" },
        { "VST3_32", "vst3_32" }, { "ContentLibrary", "library" }, { "VST3", "" },      { "AAX", "" },
    };

    for (auto& [suffix, component] : pages)
        EXPECT_EQ (CommandLineOptions::getComponentOfPage (suffix), component) << suffix;
}

TEST (CommandLineSwitches, SplitsArgumentsAtBlanksOutsideQuotes)
{
    // A blank splits only outside quotes, and the quotes themselves are dropped: /LOG="C:\My
    // Logs\a.log" /B gives two arguments. Backslashes are plain characters, so a Windows path
    // survives. An empty pair of quotes still counts as an argument, and an unclosed quote runs to
    // the end of the line.
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "", {} },
        { "/A", { "/A" } },
        { "  /A \t /B  ", { "/A", "/B" } },
        { "/LOG=\"C:\\My Logs\\a.log\" /B", { "/LOG=C:\\My Logs\\a.log", "/B" } },
        { "\"/LOG=/a b\"", { "/LOG=/a b" } },
        { "/X=\"\"", { "/X=" } },
        { "\"\"", { "" } },
        { "/A=\"open", { "/A=open" } },
    };

    for (auto& [line, expected] : cases)
        EXPECT_EQ (CommandLineOptions::splitArguments (line), expected) << line;
}

TEST (ExitCodes, TheReadmeTableIsTheProgramsTable)
{
    // The table a package manager's maker copies into a manifest must say what the program does.
    const std::map<int, const char*> program {
        { ExitCodes::success, "success" },
        { ExitCodes::notEnoughSpace, "not enough space" },
        { ExitCodes::cancelled, "cancelled" },
        { ExitCodes::failed, "failure" },
        { ExitCodes::anotherRunInProgress, "another run" },
        { ExitCodes::invalidSwitch, "switch" },
        { ExitCodes::missingProductName, "productName" },
        { ExitCodes::missingProductNameAdd, "productNameAdd" },
        { ExitCodes::missingVersion, "version" },
        { ExitCodes::missingLicense, "license" },
        { ExitCodes::missingLogo, "logo" },
        { ExitCodes::missingItem, "missing" },
    };

    juce::StringArray lines;
    lines.addLines (juce::File (MARQUILL_TEST_SOURCE_DIR).getChildFile ("README.md").loadFileAsString());
    auto start = lines.indexOf ("| exit code | meaning |");
    ASSERT_GE (start, 0) << "README has no exit-code table";

    std::map<int, juce::String> readme;

    // start + 2 steps over the heading and the separator row below it; the table ends at the first
    // line without a leading bar.
    for (int i = start + 2; i < lines.size() && lines[i].startsWith ("|"); ++i)
    {
        // The bar that opens a row gives an empty first cell, so "| 0 | success |" holds the code
        // in cells[1] and its meaning in cells[2].
        auto cells = juce::StringArray::fromTokens (lines[i], "|", {});
        cells.trim();
        readme[cells[1].getIntValue()] = cells[2];
    }

    // Equal sizes, with every code of the program found below, mean that neither table has a code
    // the other lacks.
    ASSERT_EQ (readme.size(), program.size());

    for (auto& [code, word] : program)
    {
        ASSERT_TRUE (readme.count (code)) << code;
        EXPECT_TRUE (readme[code].containsIgnoreCase (word)) << code << ": " << readme[code];
    }

    // The codes stay apart where a shell sees only their low byte (Linux).
    std::map<int, int> lowBytes;

    // The count before the increment is 0 only for a low byte not seen yet. 1602, 1603 and 1618,
    // for example, leave 66, 67 and 82.
    for (auto& entry : program)
        EXPECT_EQ (lowBytes[entry.first & 0xff]++, 0) << entry.first;
}

//==============================================================================
class EmulatedRegistry : public TestSystem
{
};

// Drives the registry calls against the emulated system: a write merges into an existing key value
// by value, a read gives the values in the order they were first written, and a deletion takes one
// key while its neighbour stays.
TEST_F (EmulatedRegistry, KeepsTheMachinesKeysInOneFileOfTheSystemFolder)
{
    const juce::String key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvessa Corvane";
    std::vector<Registry::Value> values;
    EXPECT_FALSE (EmulatedSystem::readMachineKey (key, values));
    EXPECT_TRUE (Registry::deleteMachineKey (key)) << "a missing key is gone already";

    ASSERT_TRUE (Registry::writeMachineKey (key, { { "DisplayName", "Corvane", 0, false },
                                                   { "NoModify", {}, 1, true } }));
    ASSERT_TRUE (Registry::writeMachineKey ("SOFTWARE\\Other", { { "Keep", "me", 0, false } }));
    EXPECT_TRUE (root().getChildFile ("Windows/Registry.xml").existsAsFile());

    // Key paths and value names ignore case, as Windows' do; a value written again is replaced.
    ASSERT_TRUE (Registry::writeMachineKey (key.toLowerCase(), { { "displayname", "Corvane 2", 0, false },
                                                                 { "EstimatedSize", {}, 4294967295u, true } }));
    // Position 0 held DisplayName and now carries the later spelling and text, NoModify from the
    // first write keeps position 1, and the new EstimatedSize is added at 2. Its number is 2^32 -
    // 1, the largest a 32-bit value holds, so a signed or narrower store would show.
    ASSERT_TRUE (EmulatedSystem::readMachineKey (key, values));
    ASSERT_EQ (values.size(), 3u);
    EXPECT_EQ (values[0].name, "displayname");
    EXPECT_EQ (values[0].text, "Corvane 2");
    EXPECT_FALSE (values[0].isNumber);
    EXPECT_TRUE (values[1].isNumber);
    EXPECT_EQ (values[1].number, 1u);
    EXPECT_EQ (values[2].number, 4294967295u);

    EXPECT_TRUE (Registry::deleteMachineKey (key.toUpperCase()));
    values.clear();
    EXPECT_FALSE (EmulatedSystem::readMachineKey (key, values));
    EXPECT_TRUE (EmulatedSystem::readMachineKey ("SOFTWARE\\Other", values)) << "other keys stay";
}

//==============================================================================
class InstalledAppsEntry : public Install
{
public:
    static juce::String keyPath() { return InstalledApps::getKeyPath ("Orvessa", "Corvane"); }

    // Flattens the registry key into one map of texts. Numbers are written as "dword:1", so a text
    // "1" and a number 1 do not compare equal. A key that does not exist gives an empty map, which
    // the tests read as the product not being listed.
    std::map<juce::String, juce::String> entry()
    {
        std::vector<Registry::Value> values;
        std::map<juce::String, juce::String> result;

        if (EmulatedSystem::readMachineKey (keyPath(), values))
            for (auto& v : values)
                result[v.name] = v.isNumber ? "dword:" + juce::String (v.number) : v.text;

        return result;
    }

    juce::File productFolder() const { return commonAppData().getChildFile ("Orvessa/Corvane"); }
    juce::File uninstaller() const { return productFolder().getChildFile ("Uninstall"); }
    juce::File recordFile() const { return productFolder().getChildFile ("Uninstall.xml"); }
    juce::File dll() const { return programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"); }

    // The old installer is destroyed before the payload it was started with is replaced. With it
    // goes its hold on the product, which would otherwise make the new installer end as a second
    // run.
    MainContentComponent& startWith (PayloadBuilder payload, const juce::String& commandLine)
    {
        mainComponent = nullptr;
        stored = std::make_unique<PayloadBuilder> (std::move (payload));
        return createInstaller (*stored, commandLine);
    }

    void installInteractively (PayloadBuilder payload)
    {
        dialogs = std::make_unique<DialogResponder>();
        start (std::move (payload));
        dialogs->thenPress ("Install Now!");
        clickInstall();
        // Exactly two boxes, the confirmation and the end: an error box in between changes the
        // joined text and fails here.
        ASSERT_EQ (dialogs->getTitles().joinIntoString ("|"),
                   "Please confirm the installation settings:|Installation has finished!");
    }

    /** Runs the installer's unattended run to its end; the exit code it set. */
    std::optional<int> runUnattended (PayloadBuilder payload, const juce::String& commandLine)
    {
        exitCode.reset();
        auto& installer = startWith (std::move (payload), commandLine);

        // Starting alone can end the program, for instance on a refused switch or a missing
        // product name; there is then no run to start or to wait for.
        if (exitCode.has_value())
            return exitCode;

        installer.runUnattended();
        EXPECT_TRUE (waitForRun (installer));
        return exitCode;
    }

    /** Runs a command line as the installed-apps list would; its exit code. */
    static int runCommand (const juce::String& commandLine)
    {
        // A real process is started, so the program on the disk and the quoting of its command
        // line are tested too. -1 means that it did not start, -2 that it was killed after two
        // minutes; neither can be mistaken for the 0 that callers expect.
        juce::ChildProcess process;

        if (! process.start (CommandLineOptions::splitArguments (commandLine), 0))
            return -1;

        if (! process.waitForProcessToFinish (120000))
        {
            process.kill();
            return -2;
        }

        return (int) process.getExitCode();
    }
};

// Installs the full product through the pages, then compares everything left behind for the
// installed-apps list: the registry values, the uninstaller's bytes and its right to run, and the
// record that the uninstaller will follow.
TEST_F (InstalledAppsEntry, AnInstallationListsTheProductWithAnUninstallerThatCarriesNoPayload)
{
    // Runs without this folder record no AAX item: the test over the uninstaller's folder expects
    // two items from a plain product, whereas the update test below counts the AAX among its
    // records.
    avid().createDirectory();
    // Read before the run and again when compared, so that a run across midnight passes with
    // either day.
    auto today = juce::Time::getCurrentTime().formatted ("%Y%m%d");
    installInteractively (fullProduct().without ("metaData/FullName.txt").text ("metaData/FullName.txt", "Corvane Studio"));

    auto values = entry();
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

    for (auto* p : pagesOf (*mainComponent))
        itemBytes += p->getPayloadSize();

    // Adding 1023 before the division rounds up: 1024 bytes give 1 KB, 1025 give 2.
    EXPECT_EQ (values["EstimatedSize"],
               "dword:" + juce::String ((itemBytes + (juce::int64) uninstallerProgram.size + 1023) / 1024));
    // operator[] adds a missing name with an empty text, but such a name has failed its comparison
    // above by then. With eleven names looked up, eleven entries therefore mean that the
    // installation wrote nothing besides them.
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

    // One line per item: its path below the system root, a slash after a folder, then the search
    // pattern where there is one.
    for (auto& item : record.items)
        listed.add (item.getDestination().getRelativePathFrom (root()) + (item.isFolder ? "/" : "") +
                    (item.searchPattern.isNotEmpty() ? " " + item.searchPattern : ""));

    // The order is part of the comparison. The library alone carries a pattern, which limits its
    // removal to matching files, while the bundle goes as a whole.
    EXPECT_EQ (listed.joinIntoString ("\n"),
               "ProgramData/Orvessa/Corvane/Library.Corvane/ *.orv3;*.orv3_relocated;*.txt\n"
               "Program Files (x86)/VSTPlugins/Orvessa/Corvane.dll\n"
               "Program Files/VSTPlugins/Orvessa/Corvane.dll\n"
               "Program Files (x86)/Common Files/VST3/Orvessa/Corvane.vst3\n"
               "Program Files/Common Files/VST3/Orvessa/Corvane.vst3\n"
               "Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin/");
}

// Follows the record through three later runs. The update turns three items into four, the first
// removal takes the three that the pages show, and the second takes the last one and with it the
// entry, the record, the uninstaller and the folder.
TEST_F (InstalledAppsEntry, AnUpdateRewritesTheEntryAndARemovalOfEverythingTakesItAway)
{
    avid().createDirectory();
    installInteractively (PayloadBuilder::product ("Corvane"));
    EXPECT_EQ (entry()["DisplayVersion"], "1.6.047");

    // Only the VST 3 this time: the earlier items elsewhere stay listed while they are there.
    auto product2 = PayloadBuilder::product ("Corvane").without ("metaData/version.txt");
    product2.text ("metaData/version.txt", "2.0.1");
    dialogs = std::make_unique<DialogResponder>();
    start (product2);
    page ("VST_64").enableSwitch.setToggleState (false, juce::dontSendNotification);
    chooseFolder ("VST3_64", root().getChildFile ("Elsewhere"));
    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (entry()["DisplayVersion"], "2.0.1");

    UninstallRecord record;
    ASSERT_TRUE (record.load (recordFile()));
    EXPECT_EQ (record.items.size(), 4u) << "VST 3 in its new folder, and the earlier VST 2, VST 3 and AAX";

    // The installer's own "Uninstall" removes what its pages show; the rest keeps the entry.
    dialogs = std::make_unique<DialogResponder>();
    start (product2);
    // With this folder chosen again the VST 3 page shows the first copy. The copy in Elsewhere is
    // on no page, so 4 - 3 = 1 item stays and keeps the entry alive.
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
    EXPECT_TRUE (entry().empty());
    EXPECT_FALSE (recordFile().exists());
    EXPECT_FALSE (uninstaller().exists());
    EXPECT_FALSE (productFolder().exists());
}

// Runs the silent installation in this process but the removal through the command line found in
// the registry entry, as a separate program, so that the quoting of that string and the
// uninstaller on the disk are exercised too.
TEST_F (InstalledAppsEntry, AVerySilentRunInstallsAndTheQuietUninstallStringRemovesEverything)
{
    avid().createDirectory();
    auto log = root().getChildFile ("logs/setup.log");
    log.getParentDirectory().createDirectory();
    auto code = runUnattended (fullProduct(), "/VERYSILENT /SUPPRESSMSGBOXES \"/LOG=" + log.getFullPathName() + "\"");

    EXPECT_EQ (code, 0);
    EXPECT_TRUE (dialogs->getBoxes().empty()) << dialogs->getTitles().joinIntoString ("|");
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
    auto quiet = entry()["QuietUninstallString"];
    ASSERT_TRUE (quiet.isNotEmpty());
    EXPECT_EQ (runCommand (quiet), 0);

    EXPECT_FALSE (dll().exists());
    EXPECT_FALSE (bundle().exists());
    EXPECT_FALSE (library().getChildFile ("Presets/Warm.orv3").exists());
    EXPECT_EQ (library().getChildFile ("My Presets/mine.wav").loadFileAsString(), "mine");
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
        // Both switch sets need a system of their own: the fixture is taken down and set up by
        // hand, since GoogleTest does it only once per test.
        TearDown();
        SetUp();
        exitCode.reset();
        auto log = root().getChildFile ("setup.log");
        auto& installer = startWith (fullProduct(), juce::String (switches) + " \"/LOG=" + log.getFullPathName() + "\"");
        // The start returns before the run has ended, which lets the stop follow straight behind;
        // waitForRun then waits for the cancelled end.
        installer.runUnattended();
        installer.userRequestedStop();
        ASSERT_TRUE (waitForRun (installer));

        EXPECT_EQ (exitCode, ExitCodes::cancelled);
        // trimEnd drops the closing line break, so the last entry is the last written line and not
        // an empty one.
        auto last = juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
        EXPECT_EQ (last[last.size() - 1], juce::String (switches).contains ("UNINSTALL") ? "Uninstallation canceled!"
                                                                                      : "Installation canceled!");
        EXPECT_FALSE (dll().exists());
        EXPECT_TRUE (entry().empty());
    }
}

// Each case prepares its fault, runs the installer unattended and compares the exit code, the
// number of boxes, a line of the log and the absence of a registry entry. The cases share one
// disk, so the end of the loop undoes what the faults left.
TEST_F (InstalledAppsEntry, UnattendedFailuresEndWithTheirCodeAndALogLineWithoutABox)
{
    auto log = root().getChildFile ("setup.log");
    // Stands before the case's own switches: what precedes a refused switch is still read, as
    // "/SILENT /NORESTART" shows in the first table, so the refusal can reach this file.
    auto logSwitch = "\"/LOG=" + log.getFullPathName() + "\" ";

    // payload edits the product before it is started, fault prepares the disk or the process, and
    // either may be empty. box tells whether one box is expected, which is so in the cases that
    // ask for no silent display.
    struct Case
    {
        const char* what;
        juce::String commandLine;
        std::function<void (PayloadBuilder&)> payload;
        std::function<void()> fault;
        int code;
        const char* logLine;
        bool box = false;
    };

    // std::function needs a copyable lambda, which a captured unique_ptr would prevent. The shared
    // slot can be copied into the fault, filled there and cleared by the loop, so the fault
    // outlives the call that makes it.
    auto volume = std::make_shared<std::unique_ptr<ScopedSmallVolume>>();
    auto asUser = std::make_shared<std::unique_ptr<ScopedNoPermissionOverride>>();
    auto smallVolume = root().getChildFile ("Small");
    // A bad folder switch ends in one of two ways. For an absent component or a drive that does
    // not exist the run ends as an invalid switch; a path below the plain file AFile is only found
    // out when the folder is to be made, and that counts as a failure.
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
              // A superuser writes into read-only folders all the same; the scope set next takes
              // that power away, so the write fails and its question gets the fixed answer,
              // Cancel.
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
        smallVolume.createDirectory();

        if (c.fault)
            c.fault();

        // Without the mounted volume there would be no shortage of space to find, so the case is
        // skipped. As the last of the table it may leave the loop before the clean-up without
        // touching another case.
        if (juce::String (c.what) == "a full volume" && ! (*volume)->isMounted())
        {
            std::cout << "not checked here (no tmpfs can be mounted): " << c.what << std::endl;
            continue;
        }

        auto payload = PayloadBuilder::product ("Corvane");

        if (c.payload)
            c.payload (payload);

        dialogs = std::make_unique<DialogResponder>();
        auto code = runUnattended (payload, logSwitch + c.commandLine);
        runUntil ([] { return false; }, 200); // let the deferred start run, if anything is left to start
        EXPECT_EQ (code, c.code);
        EXPECT_EQ (dialogs->getBoxes().size(), c.box ? 1u : 0u) << dialogs->getTitles().joinIntoString ("|");
        // SetupLog cuts an existing file when it opens it, so a line of an earlier case cannot
        // satisfy this.
        EXPECT_TRUE (log.loadFileAsString().contains (c.logLine)) << log.loadFileAsString();
        EXPECT_TRUE (entry().empty());

        if (juce::String (c.what) == "a full volume")
        {
            // The space is compared before the first item, hence neither the small volume nor the
            // VST 3 folder elsewhere may have received anything.
            EXPECT_EQ (smallVolume.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
                << "nothing is written to the full volume";
            EXPECT_FALSE (programFiles().getChildFile ("Common Files/VST3/Orvessa/Corvane.vst3").exists())
                << "nor anywhere else";
        }

        // The order matters: the installer goes first, then the volume and the reduced rights, and
        // only with full rights back is the folder made writable and the plug-in deleted for the
        // next case.
        mainComponent = nullptr;
        *volume = nullptr;
        *asUser = nullptr;
        FileSystem::setReadOnly (dll().getParentDirectory(), false, false);
        dll().deleteRecursively();
    }
}

// Chooses two of the product's components and moves one of them, then removes both through
// /UNINSTALL. The items left out are looked for in their default folders, so a switch that is
// ignored shows up as a file too many.
TEST_F (InstalledAppsEntry, ComponentsAndFoldersChooseWhatIsInstalledWhere)
{
    auto folder = root().getChildFile ("My Plug-Ins/VST3");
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
    // The VST 3 folder is named again, so that its page looks where the first run put the file and
    // not in the default folder.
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
    // C: is the root of the emulated system, so C:\Plug-Ins\VST3 is Plug-Ins/VST3 below it. The
    // log switch takes the same route with a small letter and a forward slash.
    EXPECT_TRUE (root().getChildFile ("Plug-Ins/VST3/Corvane.vst3").existsAsFile());
    EXPECT_TRUE (root().getChildFile ("setup.log").loadFileAsString().contains ("Installation has finished!"));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("C:\\Plug-Ins\\VST3").exists())
        << "no folder of that name in the working folder";

    mainComponent = nullptr;
    EXPECT_EQ (runCommand ("\"" + uninstaller().getFullPathName() + "\" /VERYSILENT \"/LOG=C:\\uninstall.log\""), 0);
    EXPECT_FALSE (root().getChildFile ("Plug-Ins/VST3/Corvane.vst3").exists());
    EXPECT_TRUE (root().getChildFile ("uninstall.log").loadFileAsString().contains ("Uninstallation has finished!"));
}

// Both VST 2 items are called Corvane.dll, so in one folder the second would replace the first.
// The run is refused before any folder is made, which the absence of the shared folder shows, and
// it ends with the code of an invalid switch.
TEST_F (InstalledAppsEntry, TwoComponentsGivenOnePathEndTheRunBeforeAnythingIsWritten)
{
    auto log = root().getChildFile ("setup.log");
    auto shared = root().getChildFile ("Shared");
    auto code = runUnattended (fullProduct(), "/VERYSILENT /SUPPRESSMSGBOXES \"/LOG=" + log.getFullPathName() +
                                                  "\" \"/DIR_VST2_32=" + shared.getFullPathName() +
                                                  "\" \"/DIR_VST2_64=" + shared.getFullPathName() + "\"");

    EXPECT_EQ (code, ExitCodes::invalidSwitch);
    EXPECT_TRUE (dialogs->getBoxes().empty()) << dialogs->getTitles().joinIntoString ("|");
    EXPECT_TRUE (log.loadFileAsString().contains ("Two items in one place: VST 32bit and VST 64bit would both be "
                                                  "installed as: " +
                                                  shared.getChildFile ("Corvane.dll").getFullPathName()))
        << log.loadFileAsString();
    EXPECT_FALSE (shared.exists());
    EXPECT_FALSE (programFiles().getChildFile ("Common Files/VST3").exists()) << "no other item either";
    EXPECT_FALSE (library().exists());
    EXPECT_TRUE (entry().empty());
}

//==============================================================================
/** The uninstaller that stays, run in this process over a record of three items: a plug-in
    file, a bundle and the library (with a user's own file in it), in the order an installation
    writes them. */
class StayingUninstaller : public InstalledAppsEntry
{
public:
    juce::File bundleFile() const { return bundle().getChildFile ("Contents/x64/Corvane.aaxplugin"); }
    juce::File preset() const { return library().getChildFile ("Presets/Warm.orv3"); }
    juce::File usersFile() const { return library().getChildFile ("My Presets/mine.wav"); }

    // Lays out a finished installation by hand, without running an installer: the files, then the
    // secured folder with its record, the uninstaller's file and the registry entry. The removal
    // tests thus start from three known items and do not depend on the installer's work.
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

        // The list order becomes the record's order, in which the items are removed: file, bundle,
        // library. Only the library has a pattern, so the user's .wav in it matches nothing and
        // must survive.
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

        // Comes before the save: the uninstaller refuses a record whose folder belongs to somebody
        // else or is a link, so the removals need a folder that passes that check.
        ASSERT_TRUE (InstalledApps::secureProductFolder (productFolder()));
        ASSERT_TRUE (record.save (recordFile()));
        // A short text is enough, since the uninstaller runs inside this process and the tests
        // only ask whether this file is still there.
        write (uninstaller(), "program");
        ASSERT_TRUE (Registry::writeMachineKey (keyPath(), { { "DisplayName", "Corvane", 0, false } }));
    }

    /** Runs the uninstaller as the installed-apps list starts it; its exit code. */
    std::optional<int> runUninstaller (const juce::String& commandLine = {})
    {
        exitCode.reset();
        UninstallerComponent window (commandLine, recordFile());
        window.run();
        // Messages are handled while waiting, for the boxes and the end of the run arrive on the
        // message thread. A run refused at the start is not running and passes at once.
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

// Each case scripts its faults and answers over a finished installation, runs the uninstaller and
// compares the boxes, the files and the record that is left. The items go in the record's order,
// so the place where a run ends tells which of them must still be there.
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

    // The slot is shared by the copied lambdas and the loop, so the file can be released from
    // inside a Retry answer as well as after the run.
    auto inUse = std::make_shared<std::unique_ptr<FileInUse>>();
    auto lockBundle = [this, inUse] { *inUse = std::make_unique<FileInUse> (bundleFile()); };
    // One more file than the 150 that the case names give as the limit. The bundle then holds 153
    // with its own two. In the library only files that match the pattern count, hence the .orv3
    // ending there, and Warm.orv3 makes them 152.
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

    // Ignore and Cancel differ in how far the run goes. After Ignore the library is still cleared
    // and only the bundle stays, but an item left behind makes the removal a failed one, 1603.
    // Cancel ends the run at the bundle with 1602, and the plug-in removed before it is not
    // brought back. Too many files also end the run at the item concerned, with 1603 under the
    // title of a cancelled run.
    const Case cases[] = {
        { "the question answered Cancel", [this] { dialogs->thenPress ("Cancel"); }, 1602, "Uninstalling: ", false,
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
              dialogs->thenPress ("Uninstall Now!").thenPress ("Retry", [inUse] { (*inUse)->release(); });
          },
          0, "Uninstalling: |An error has occurred|Uninstallation has finished!", true, true, true, "" },
        { "an item in use, Ignore",
          [=]
          {
              lockBundle();
              dialogs->thenPress ("Uninstall Now!").thenPress ("Ignore");
          },
          1603, "Uninstalling: |An error has occurred|Uninstallation has failed!", true, false, true,
          "Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa/Corvane.aaxplugin" },
        { "an item in use, Cancel",
          [=]
          {
              lockBundle();
              dialogs->thenPress ("Uninstall Now!").thenPress ("Cancel Installation");
          },
          1602, "Uninstalling: |An error has occurred|Uninstallation canceled!", true, false, false, bundleAndLibrary },
        { "a bundle of more than 150 files",
          [=]
          {
              manyFiles (bundle(), ".bin");
              dialogs->thenPress ("Uninstall Now!");
          },
          1603, "Uninstalling: |Internal Error|Uninstallation canceled!", true, false, false, bundleAndLibrary },
        { "a library with more than 150 of its files",
          [=]
          {
              manyFiles (library(), ".orv3");
              dialogs->thenPress ("Uninstall Now!");
          },
          1603, "Uninstalling: |Internal Error|Uninstallation canceled!", true, true, false,
          "ProgramData/Orvessa/Corvane/Library.Corvane" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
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

        // Record, entry and uninstaller share one fate: all three stay while an item is left to
        // remove, and all three go with the last one.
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
    // The full name "Corvane" does not hold the word "Studio", so makeWindowTitle adds the
    // edition, then the version and the purpose.
    EXPECT_EQ (windowTitle, "Corvane Studio 1.6.047 Uninstall");
}

// Holds the product's lock in the test itself and starts the installer and the uninstaller against
// it. Each must end with 1618, leave the files and the record as they are, and say why in the log,
// also where no box is shown.
TEST_F (StayingUninstaller, WhileAnotherRunHoldsTheProductTheInstallerAndTheUninstallerEndAt1618)
{
    // The record names the product by its full name, as the installer's window does.
    UninstallRecord record;
    ASSERT_TRUE (record.load (recordFile()));
    record.fullName = "Corvane Deluxe";
    ASSERT_TRUE (record.save (recordFile()));
    const juce::String everything = recordedItems();
    // The literal repeats describeAnotherRun with the full name, so a change of wording there has
    // to be made here as well.
    const juce::String message = "Corvane Deluxe is being installed or removed by another program. Wait until it "
                                 "has finished, then start this program again.";

    struct Case
    {
        const char* what;
        bool installer;
        const char* commandLine;
        bool box;
    };

    const Case cases[] = {
        { "the installer with a person at the screen", true, "", true },
        { "the installer, very silent", true, "/VERYSILENT /SUPPRESSMSGBOXES", false },
        { "the installer's /UNINSTALL", true, "/UNINSTALL /SILENT", false },
        { "the uninstaller with a person at the screen", false, "", true },
        { "the uninstaller, very silent", false, "/VERYSILENT /SUPPRESSMSGBOXES", false },
    };

    auto log = root().getChildFile ("second run.log");
    // The lock goes by maker and product name, so the changed full name does not hide the product.
    RunLock otherRun;
    ASSERT_EQ (otherRun.acquire ("Orvessa", "Corvane"), RunLock::Result::taken);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialogs = std::make_unique<DialogResponder>();
        auto commandLine = juce::String (c.commandLine) + " \"/LOG=" + log.getFullPathName() + "\"";
        std::optional<int> code;

        if (c.installer)
        {
            // The installer meets the lock while it starts, so the code is set without a call of
            // runUnattended.
            exitCode.reset();
            auto& installer = startWith (
                fullProduct().without ("metaData/FullName.txt").text ("metaData/FullName.txt", "Corvane Deluxe"),
                commandLine);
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

// The uninstaller deletes what the record names, so it must not follow one that others could have
// planted. Each fault leaves the record's content as it was and changes just the owner or the kind
// of a folder above it; the run must still fail with 1603 and leave files, entry and record in
// place.
TEST_F (StayingUninstaller, RefusesARecordThatSomebodyElseCouldHaveWritten)
{
    struct Case
    {
        const char* what;
        std::function<bool()> fault; // false where this machine cannot make it
    };

    // Giving a folder away needs superuser rights on Linux; without them chown fails and the case
    // is skipped.
    auto toAnotherUser = [] (const juce::File& folder)
    { return chown (folder.getFullPathName().toRawUTF8(), 65534, 65534) == 0; };

    const Case cases[] = {
        { "the product's folder belongs to another user", [=] { return toAnotherUser (productFolder()); } },
        { "the maker's folder belongs to another user",
          [=] { return toAnotherUser (productFolder().getParentDirectory()); } },
        { "the product's folder is a link",
          [this]
          {
              // The record behind the link is checked to be a plain file, so that the refusal can
              // only come from the link at the folder.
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
        EXPECT_EQ (runUninstaller ("/VERYSILENT /SUPPRESSMSGBOXES \"/LOG=" + log.getFullPathName() + "\""), 1603);
        EXPECT_TRUE (dialogs->getBoxes().empty());
        EXPECT_TRUE (log.loadFileAsString().contains ("The record of the installation is not trusted"))
            << log.loadFileAsString();
        EXPECT_TRUE (dll().existsAsFile());
        EXPECT_TRUE (bundleFile().existsAsFile());
        EXPECT_TRUE (preset().existsAsFile());
        EXPECT_FALSE (entry().empty());
        EXPECT_TRUE (recordFile().existsAsFile());
    }
}

// Puts something in the way of the product's folder before an unattended installation. A folder
// that is merely too open is tightened and used; one that belongs to somebody else, or is reached
// through a link, is left alone, and the product is installed without being listed.
TEST_F (InstalledAppsEntry, TheUninstallersFolderIsMadeSafeOrTheProductIsNotListed)
{
    struct Case
    {
        const char* what;
        std::function<bool()> before; // false where this machine cannot make it
        bool listed;
    };

    auto toAnotherUser = [] (const juce::File& folder)
    { return chown (folder.getFullPathName().toRawUTF8(), 65534, 65534) == 0; };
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
              // Were this record believed, its item would be carried over into the new one, as an
              // update does with earlier items that are still in place.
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
        TearDown();
        SetUp();

        if (! c.before())
        {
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
        EXPECT_EQ (log.loadFileAsString().contains ("Not Listed: " + productFolder().getFullPathName()), ! c.listed)
            << log.loadFileAsString();

        if (c.listed)
        {
            struct stat info;
            ASSERT_EQ (lstat (productFolder().getFullPathName().toRawUTF8(), &info), 0);
            // The mask also covers the set-id and sticky bits, so 0755 means that these are off
            // and that only the owner may write, whether the folder was new or started at 0777.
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
            // A link at the product's folder would send the uninstaller to Canary/Uninstall, one
            // at the maker's folder to Canary/Corvane/Uninstall; both places are looked at in each
            // case that is not listed.
            EXPECT_FALSE (canary().getChildFile ("Uninstall").exists()) << "nothing of ours behind a link";
            EXPECT_FALSE (canary().getChildFile ("Corvane/Uninstall").exists());
        }

        // Only the case with the planted record writes keep.txt, and its name alone starts with
        // these words, so the file must exist there and nowhere else.
        EXPECT_EQ (canary().getChildFile ("keep.txt").exists(), juce::String (c.what).startsWith ("another user"))
            << "a planted record removes nothing";
    }
}

TEST (WingetExample, NamesTheEntryThatTheSampleProductsInstallationWrites)
{
    // winget finds an installed package by these; a manifest that drifts from the entry never matches.
    auto source = juce::File (MARQUILL_TEST_SOURCE_DIR);
    juce::StringArray lines;
    lines.addLines (source.getChildFile ("examples/winget/Orvessa.Corvane.installer.yaml").loadFileAsString());
    std::map<juce::String, juce::String> fields;

    // Reads the nested lines only: a list item or a line indented by four blanks. "  -
    // DisplayName: Corvane" would give the field DisplayName with the text Corvane. Only the first
    // colon divides, so a value may hold more of them, and a field that occurs twice keeps its
    // last value.
    for (auto& line : lines)
        if (line.trimStart().startsWith ("- ") || line.startsWith ("    "))
            fields[line.trim().trimCharactersAtStart ("- ").upToFirstOccurrenceOf (":", false, false)] =
                line.fromFirstOccurrenceOf (":", false, false).trim();

    auto metaData = source.getChildFile ("examples/Corvane/metaData");
    auto productName = metaData.getChildFile ("productName.txt").loadFileAsString().trim();
    auto fullName = metaData.getChildFile ("FullName.txt").loadFileAsString().trim();
    ASSERT_TRUE (productName.isNotEmpty());

    EXPECT_EQ (fields["DisplayName"], fullName.isNotEmpty() ? fullName : productName);
    EXPECT_EQ (fields["DisplayVersion"], metaData.getChildFile ("version.txt").loadFileAsString().trim());
    EXPECT_EQ (fields["Publisher"], "Orvessa");
    // The ProductCode is the last part of the registry key, which is built from the maker and the
    // product name; the full name plays no part in it.
    EXPECT_EQ (InstalledApps::getKeyPath (fields["Publisher"], productName),
               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + fields["ProductCode"]);
}

TEST_F (InstalledAppsEntry, AnItemThatFailedIsNotRecordedButTheOthersAreListed)
{
    // An interactive run that reported a failure still finishes: what was written needs its
    // uninstaller, and the record and the entry's size name exactly that.
    struct Case
    {
        const char* what;
        juce::File lockedFolder; // read-only for an ordinary user
        const char* titles;
        const char* failedPage;
    };

    // The two faults end differently. A file that cannot be written raises a question, and after
    // Ignore the run finishes; a bundle that cannot be made raises an error box and a failed end.
    // In both, the other two items stay and are listed.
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
        c.lockedFolder.createDirectory();
        FileSystem::setReadOnly (c.lockedFolder, true, false);
        dialogs = std::make_unique<DialogResponder>();
        start (PayloadBuilder::product ("Corvane"));
        dialogs->thenPress ("Install Now!").thenPress ("Ignore");

        {
            // The reduced rights cover the click alone, so that the test prepares and restores the
            // folder with its own.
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

        for (auto* p : pagesOf (*mainComponent))
        {
            // Pages are matched by their settings suffix; the failed one must have nothing on the
            // disk and adds nothing to the expected paths or bytes.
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
        // Three pages less the failed one; without this check two empty lists would compare equal
        // above.
        EXPECT_EQ (expected.size(), 2);
        EXPECT_EQ (entry()["EstimatedSize"],
                   "dword:" + juce::String ((bytes + (juce::int64) getEmbeddedUninstaller().size + 1023) / 1024));
        EXPECT_EQ (entry()["DisplayVersion"], "1.6.047");
    }
}
