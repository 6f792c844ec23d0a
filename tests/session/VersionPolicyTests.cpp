#include "InstalledAppsEntryFixture.h"
#include "install/UninstallRecord.h"
#include "pages/AlertBoxes.h"

#include <map>

// Which version may replace which: an older one over a newer one only with the user's word (or
// /ALLOWDOWNGRADE), the same one as a repair, a newer one as an upgrade, each decided before
// anything on the machine changes.
class VersionPolicy : public InstalledAppsEntry
{
protected:
    static constexpr const char* fullName = "Corvane Studio Reverb";

    /** Corvane at a version, its 64-bit VST 2 saying which version it is. */
    static PayloadBuilder version (const juce::String& number)
    {
        auto payload = PayloadBuilder::product ("Corvane");
        payload.without ("metaData/version.txt").text ("metaData/version.txt", number);
        payload.without ("metaData/FullName.txt").text ("metaData/FullName.txt", fullName);
        payload.without ("VST 64bit/Corvane.dll").text ("VST 64bit/Corvane.dll", "Corvane " + number);
        return payload;
    }

    static juce::String question (const juce::String& installed, const juce::String& replacement)
    {
        return "A newer version of " + juce::String (fullName) + " (" + installed + ") is installed. Replace it with " +
               replacement + "?";
    }

    juce::File logFile() const { return root().getChildFile ("setup.log"); }

    juce::String unattended (const juce::String& switches) const
    {
        return switches + " \"/LOG=" + logFile().getFullPathName() + "\"";
    }

    juce::String recordedVersion() const
    {
        UninstallRecord record;
        return record.load (recordFile()) ? record.version : "(no record)";
    }

    /** What is on the machine, the settings and the registry with the rest: every name below the
        system's root with its contents (the setup log aside). */
    std::map<juce::String, juce::String> machineState() const
    {
        std::map<juce::String, juce::String> state;

        for (auto& entry : juce::RangedDirectoryIterator (root(), true, "*", juce::File::findFilesAndDirectories,
                                                          juce::File::FollowSymlinks::no))
        {
            auto file = entry.getFile();

            // The run lock is the running installer's, taken at its start and gone with its process.
            if (file == logFile() || file.getRelativePathFrom (root()).startsWith ("Marquill Locks"))
                continue;

            juce::MemoryBlock bytes;

            if (! entry.isDirectory())
                file.loadFileAsData (bytes);

            // FNV-1a: enough to tell whether a file was written again with other bytes.
            juce::uint64 hash = 14695981039346656037ull;

            for (size_t i = 0; i < bytes.getSize(); ++i)
                hash = (hash ^ (juce::uint8) bytes[i]) * 1099511628211ull;

            state[file.getRelativePathFrom (root())] =
                entry.isDirectory() ? juce::String ("(folder)") : juce::String::toHexString ((juce::int64) hash);
        }

        return state;
    }

    void installUnattended (const juce::String& number)
    {
        ASSERT_EQ (runUnattended (version (number), unattended ("/VERYSILENT /SUPPRESSMSGBOXES")), ExitCodes::success);
        ASSERT_EQ (dll().loadFileAsString(), "Corvane " + number);
        mainComponent = nullptr;
    }
};

//==============================================================================
TEST_F (VersionPolicy, AnOlderVersionAsksFirstAndChangesNothingUntilTheUserSaysYes)
{
    installInteractively (version ("3.2.2"));
    start (version ("3.2.1"));
    auto before = machineState();
    auto quitsBefore = quitRequests;

    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("No");
    clickInstall();

    // Asked before the plan, so no confirmation follows a No, and nothing was touched.
    ASSERT_EQ (dialogs->getBoxes().size(), 1u) << dialogs->getTitles().joinIntoString ("|");
    auto& box = dialogs->getBoxes()[0];
    EXPECT_EQ (box.title, "A newer version is installed");
    EXPECT_EQ (box.message, question ("3.2.2", "3.2.1"));
    EXPECT_EQ (box.buttons.joinIntoString ("|"), "Yes|No");
    EXPECT_TRUE (box.wasScripted);
    EXPECT_EQ (machineState(), before);
    EXPECT_EQ (dll().loadFileAsString(), "Corvane 3.2.2");
    EXPECT_EQ (entry()["DisplayVersion"], "3.2.2");

    // Back on the pages, where the user can still choose: asked again, and answered Yes, the
    // older version goes in as any other installation does.
    EXPECT_FALSE (exitCode.has_value());
    EXPECT_EQ (quitRequests, quitsBefore);
    EXPECT_TRUE (button (*mainComponent, "install").isEnabled());

    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Yes").thenPress ("Install Now!");
    clickInstall();

    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "A newer version is installed|Please confirm the installation settings:|Installation has finished!");
    EXPECT_EQ (dll().loadFileAsString(), "Corvane 3.2.1");
    EXPECT_EQ (entry()["DisplayVersion"], "3.2.1");
    EXPECT_EQ (recordedVersion(), "3.2.1");
    EXPECT_TRUE (setupLogOf (*mainComponent)
                     .getText()
                     .contains ("Installed Version: 3.2.2 (from the record); 3.2.1 is an older version"));
}

TEST_F (VersionPolicy, TheQuestionsReturnKeyAnswersNo)
{
    // "No" is the default: a user who presses Return without reading keeps the newer version.
    struct KeyAtTheBox final : private juce::Timer
    {
        KeyAtTheBox() { startTimer (20); }
        ~KeyAtTheBox() override { stopTimer(); }

        void timerCallback() override
        {
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            {
                buttons.clear();

                for (auto* child : alert->getChildren())
                    if (auto* b = dynamic_cast<juce::Button*> (child))
                        buttons.add (b->getButtonText());

                // As the window's peer hands the key on.
                static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (key));
            }
        }

        int key = juce::KeyPress::returnKey;
        juce::StringArray buttons;
    };

    // The keys alone answer here, not the fixture's responder.
    dialogs = nullptr;
    AlertBoxes boxes;

    for (auto [key, expected] : { std::pair<int, bool> { juce::KeyPress::returnKey, false },
                                  { juce::KeyPress::escapeKey, false },
                                  { 'y', true },
                                  { 'n', false } })
    {
        KeyAtTheBox press;
        press.key = key;
        EXPECT_EQ (boxes.askYesNoDefaultNo ("A newer version is installed", question ("3.2.2", "3.2.1")), expected)
            << key;
        EXPECT_EQ (press.buttons.joinIntoString ("|"), "Yes|No");
    }
}

TEST_F (VersionPolicy, UnattendedAnOlderVersionEndsWithItsCodeUnlessAllowedOrAnswered)
{
    // A package manager reads the code; the log says why. /SILENT without /SUPPRESSMSGBOXES shows
    // the question to whoever is there, as every other question of that run.
    struct Case
    {
        const char* switches;
        const char* answer; // the scripted answer to the box, or null where no box may appear
        int code;
        const char* installedAfter;
    };

    const Case cases[] = {
        { "/VERYSILENT /SUPPRESSMSGBOXES", nullptr, ExitCodes::newerVersionInstalled, "3.2.2" },
        { "/SILENT /SUPPRESSMSGBOXES", nullptr, ExitCodes::newerVersionInstalled, "3.2.2" },
        { "/VERYSILENT /SUPPRESSMSGBOXES /ALLOWDOWNGRADE", nullptr, ExitCodes::success, "3.2.1" },
        { "/allowdowngrade /SILENT", nullptr, ExitCodes::success, "3.2.1" },
        { "/SILENT", "No", ExitCodes::newerVersionInstalled, "3.2.2" },
        { "/SILENT", "Yes", ExitCodes::success, "3.2.1" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.switches) + " " + (c.answer != nullptr ? c.answer : ""));
        TearDown();
        SetUp();
        installUnattended ("3.2.2");
        auto before = machineState();
        logFile().deleteFile();

        dialogs = std::make_unique<DialogResponder>();

        if (c.answer != nullptr)
            dialogs->thenPress (c.answer);

        EXPECT_EQ (runUnattended (version ("3.2.1"), unattended (c.switches)), c.code);
        EXPECT_EQ (dll().loadFileAsString(), juce::String ("Corvane ") + c.installedAfter);
        EXPECT_EQ (entry()["DisplayVersion"], c.installedAfter);
        EXPECT_EQ (recordedVersion(), c.installedAfter);
        EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
                   c.answer != nullptr ? "A newer version is installed" : "");

        auto log = logFile().loadFileAsString();
        auto refusal = "Installation refused: " + juce::String (fullName) +
                       " 3.2.2 is newer than this installer's 3.2.1; /ALLOWDOWNGRADE replaces it";
        EXPECT_TRUE (log.contains ("Installed Version: 3.2.2 (from the record); 3.2.1 is an older version")) << log;
        EXPECT_EQ (log.contains (refusal), c.code == ExitCodes::newerVersionInstalled) << log;

        if (c.code == ExitCodes::newerVersionInstalled)
        {
            EXPECT_EQ (machineState(), before);

            // The refusal is the run's last word.
            EXPECT_TRUE (log.trimEnd().endsWith (refusal)) << log;
        }

        // With nobody to answer, the log shows the question and its fixed answer.
        EXPECT_EQ (log.contains ("A newer version is installed: " + question ("3.2.2", "3.2.1") + " (answered: No)"),
                   juce::String (c.switches).contains ("SUPPRESSMSGBOXES") &&
                       ! juce::String (c.switches).containsIgnoreCase ("ALLOWDOWNGRADE"))
            << log;
    }
}

TEST_F (VersionPolicy, TheSameVersionRepairsAndANewerOneUpgradesWithoutAQuestion)
{
    // 1.10 after 1.9 is an upgrade (a text comparison calls it older); 1.2.0 after 1.2 and the
    // same text are the same version. Each through the pages and unattended.
    struct Case
    {
        const char* installed;
        const char* replacement;
        const char* logged;
    };

    const Case cases[] = {
        { "1.9", "1.10", "Installed Version: 1.9 (from the record); 1.10 is an upgrade" },
        { "3.2.1", "3.2.1",
          "Installed Version: 3.2.1 (from the record); 3.2.1 is the same version, installed again as a repair" },
        { "1.2", "1.2.0",
          "Installed Version: 1.2 (from the record); 1.2.0 is the same version, installed again as a repair" },
    };

    for (auto& c : cases)
    {
        for (auto attended : { true, false })
        {
            SCOPED_TRACE (juce::String (c.installed) + " then " + c.replacement +
                          (attended ? " (pages)" : " (unattended)"));
            TearDown();
            SetUp();
            installUnattended (c.installed);

            // The repair puts back what the user broke.
            dll().replaceWithText ("damaged");

            juce::String log;

            if (attended)
            {
                installInteractively (version (c.replacement));
                log = setupLogOf (*mainComponent).getText();
            }
            else
            {
                logFile().deleteFile();
                EXPECT_EQ (runUnattended (version (c.replacement), unattended ("/VERYSILENT /SUPPRESSMSGBOXES")),
                           ExitCodes::success);
                log = logFile().loadFileAsString();
                EXPECT_FALSE (log.contains ("A newer version")) << log;
            }

            EXPECT_EQ (dll().loadFileAsString(), juce::String ("Corvane ") + c.replacement);
            EXPECT_EQ (entry()["DisplayVersion"], c.replacement);
            EXPECT_EQ (recordedVersion(), c.replacement);
            EXPECT_TRUE (log.contains (c.logged)) << log;
        }
    }
}

TEST_F (VersionPolicy, TheRecordDecidesAndTheEntrySpeaksWhereThereIsNoRecord)
{
    // What the machine says the installed version is, and whether 3.2.1 may go over it unattended.
    struct Case
    {
        const char* what;
        std::function<void (VersionPolicy&)> change;
        int code;
        const char* logged; // the line about the installed version, or "" for none
    };

    auto setRecordVersion = [] (const char* number)
    {
        return [number] (VersionPolicy& t)
        {
            UninstallRecord record;
            ASSERT_TRUE (record.load (t.recordFile()));
            record.version = number;
            ASSERT_TRUE (record.save (t.recordFile()));
        };
    };

    auto setListedVersion = [] (const char* number)
    {
        return [number] (VersionPolicy&) {
            ASSERT_TRUE (Registry::writeMachineKey (keyPath(), { { "DisplayVersion", number, 0, false } }));
        };
    };

    const Case cases[] = {
        { "both say 3.2.2", {}, ExitCodes::newerVersionInstalled, "Installed Version: 3.2.2 (from the record)" },
        { "the record is gone, the entry says 3.2.2",
          [] (VersionPolicy& t) { ASSERT_TRUE (t.recordFile().deleteFile()); }, ExitCodes::newerVersionInstalled,
          "Installed Version: 3.2.2 (from the installed-apps entry)" },
        { "the entry says 1.0, the record 3.2.2", setListedVersion ("1.0"), ExitCodes::newerVersionInstalled,
          "Installed Version: 3.2.2 (from the record)" },
        { "the record says 1.0, the entry 3.2.2", setRecordVersion ("1.0"), ExitCodes::success,
          "Installed Version: 1.0 (from the record); 3.2.1 is an upgrade" },
        { "the record names no version, the entry 3.2.2", setRecordVersion (""), ExitCodes::newerVersionInstalled,
          "Installed Version: 3.2.2 (from the installed-apps entry)" },
        { "the record says 3.3 beta", setRecordVersion ("3.3 beta"), ExitCodes::success,
          "Installed Version: 3.3 beta (from the record); 3.2.1 is another version" },
        { "neither names a version",
          [setListedVersion] (VersionPolicy& t)
          {
              ASSERT_TRUE (t.recordFile().deleteFile());
              setListedVersion ("") (t);
          },
          ExitCodes::success, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        installUnattended ("3.2.2");

        if (c.change)
            c.change (*this);

        logFile().deleteFile();
        EXPECT_EQ (runUnattended (version ("3.2.1"), unattended ("/VERYSILENT /SUPPRESSMSGBOXES")), c.code);
        auto log = logFile().loadFileAsString();
        EXPECT_EQ (log.contains ("Installed Version: "), juce::String (c.logged).isNotEmpty()) << log;
        EXPECT_TRUE (log.contains (c.logged)) << log;
        EXPECT_EQ (dll().loadFileAsString(), c.code == ExitCodes::success ? "Corvane 3.2.1" : "Corvane 3.2.2");
    }
}
