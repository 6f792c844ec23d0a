#include "InstallFixture.h"
#include "install/InstalledApps.h"
#include "pages/ProgressComponent.h"
#include "EmulatedSystem.h"

#include <iostream>
#include <set>

// The file work of a run is the worker's: however large a file, the window keeps answering, the
// progress box follows the file as it is written, and a stop meets the write within a piece of
// it, taking the whole run back.
class Session : public Install
{
protected:
    static constexpr juce::int64 bigSize = (juce::int64) 1 << 30;
    static constexpr const char* bigEntry = "ContentLibrary/Samples/Grand Piano.wav";

    juce::File bigFile() const { return library().getChildFile ("Samples/Grand Piano.wav"); }
    juce::File dll() const { return programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"); }
    juce::File recordFile() const { return commonAppData().getChildFile ("Orvessa/Corvane/Uninstall.xml"); }

    juce::String listedVersion() const
    {
        std::vector<Registry::Value> values;

        if (EmulatedSystem::readMachineKey (InstalledApps::getKeyPath ("Orvessa", "Corvane"), values))
            for (auto& value : values)
                if (value.name == "DisplayVersion")
                    return value.text;

        return "(not listed)";
    }

    /** Corvane with a library of one sample, at a version. */
    static PayloadBuilder version (const juce::String& number)
    {
        auto payload = PayloadBuilder::product ("Corvane");
        payload.without ("metaData/version.txt").text ("metaData/version.txt", number);
        payload.folder ("ContentLibrary/");
        payload.folder ("ContentLibrary/Samples/");
        return payload;
    }

    /** The earlier version: a small sample, and the plug-ins as the product builds them. */
    static PayloadBuilder earlierVersion() { return version ("1.0").file (bigEntry, earlierSample()); }

    static juce::MemoryBlock earlierSample()
    {
        juce::MemoryBlock sample;

        for (int i = 0; i < 70000; ++i)
            sample.append ("earlier ", 8);

        return sample;
    }

    /** The new version: the sample grown to a gigabyte, and plug-ins of its own. Built once for
        every test here: a gigabyte takes the deflater about a second, however well it packs. */
    static const juce::MemoryBlock& newVersion()
    {
        static const juce::MemoryBlock archive = []
        {
            auto payload = version ("2.0");
            payload.without ("VST 64bit/Corvane.dll").file ("VST 64bit/Corvane.dll", PayloadBuilder::bytes (3000, 'N'));
            payload.repeated (bigEntry, bigSize, juce::MemoryBlock ("piano ", 6));
            return payload.build();
        }();

        return archive;
    }

    MainContentComponent& startWith (const juce::MemoryBlock& archive)
    {
        auto& installer = createInstaller (archive);
        agreeAndPrepare();
        return installer;
    }

    /** Installs the earlier version through the pages, as the user did before the update. */
    void installEarlierVersion()
    {
        avid().createDirectory();
        start (earlierVersion());
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!");
        clickInstall();
        ASSERT_EQ (dialogs->getTitles().joinIntoString ("|"),
                   "Please confirm the installation settings:|Installation has finished!");
        ASSERT_EQ (bigFile().getSize(), (juce::int64) earlierSample().getSize());
        ASSERT_EQ (listedVersion(), "1.0");
    }

    /** Every name below the system's root that a run gives its own copies. */
    juce::StringArray runCopies() const
    {
        juce::StringArray found;

        for (auto& entry : juce::RangedDirectoryIterator (root(), true, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().contains (".marquill-"))
                found.add (entry.getFile().getRelativePathFrom (root()));

        return found;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    /** The message thread's turns while the installer works: a timer's callbacks, each reading
        the run's meter and the progress box as the screen shows them. */
    class Watch final : private juce::Timer
    {
    public:
        explicit Watch (MainContentComponent& installerToWatch) : installer (installerToWatch) { startTimer (20); }
        ~Watch() override { stopTimer(); }

        /** Between two turns while work was under way (the plan, the writes, the flush to the
            disk, the record), and when the window first and last saw the file half-written. */
        double largestGapMs = 0.0, writeStartedAt = 0.0, writeEndedAt = 0.0;
        int turnsDuringTheWrite = 0;
        std::set<int> percentages;
        juce::StringArray statusLines;

    private:
        void timerCallback() override
        {
            auto at = now();
            auto reading = installer.getSession().getRunMeter().read();

            if (lastWasUnderWay)
                largestGapMs = juce::jmax (largestGapMs, at - lastTurn);

            if (reading.active && reading.doneBytes > 0 && reading.doneBytes < reading.totalBytes)
            {
                if (writeStartedAt == 0.0)
                    writeStartedAt = at;

                writeEndedAt = at;
                ++turnsDuringTheWrite;
                auto& box = TestSystem::control<MainContentComponent::ProgressComponent> (installer, "progress");

                if (box.isVisible())
                    percentages.insert (box.getPercentage());

                statusLines.addIfNotAlreadyThere (box.statusText);
            }

            lastTurn = at;
            lastWasUnderWay = reading.active;
        }

        MainContentComponent& installer;
        double lastTurn = 0.0;
        bool lastWasUnderWay = false;
    };
};

//==============================================================================
TEST_F (Session, TheWindowKeepsTurningAndTheProgressBoxFollowsAGigabyteFileAsItIsWritten)
{
    avid().createDirectory();
    auto& installer = startWith (newVersion());
    Watch watch (installer);
    dialogs->thenPress ("Install Now!");
    clickInstall();

    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Please confirm the installation settings:|Installation has finished!");
    ASSERT_EQ (bigFile().getSize(), bigSize);

    {
        // Its ends, as a sample player reads them first; the engine checked every byte's CRC-32.
        juce::FileInputStream in (bigFile());
        juce::MemoryBlock head, tail;
        in.readIntoMemoryBlock (head, 12);
        in.setPosition (bigSize - 4);
        in.readIntoMemoryBlock (tail, 4);
        EXPECT_EQ (head.toString(), "piano piano ");
        EXPECT_EQ (tail.toString(), "pian") << "a gigabyte is no whole number of patterns";
    }

    // The figures go to the output: a machine where they creep up towards the bounds says so early.
    auto writeMs = watch.writeEndedAt - watch.writeStartedAt;
    std::cout << "[ figures  ] the write seen for " << juce::roundToInt (writeMs) << " ms over "
              << watch.turnsDuringTheWrite << " turns; largest gap while under way "
              << juce::roundToInt (watch.largestGapMs) << " ms; " << watch.percentages.size() << " percentages"
              << std::endl;

    ASSERT_GT (watch.turnsDuringTheWrite, 1) << "the write was over before two turns could see it";
    EXPECT_LT (watch.largestGapMs, 500.0);

    std::set<int> between;

    for (auto p : watch.percentages)
        if (p >= 1 && p <= 99)
            between.insert (p);

    // The box reads the meter ten times a second: a write that the window saw for less than that
    // can only have shown what it saw.
    EXPECT_GE ((int) between.size(), juce::jmin (3, watch.turnsDuringTheWrite / 5))
        << "seen over " << juce::roundToInt (writeMs) << " ms";
    EXPECT_TRUE (watch.statusLines.contains (bigFile().getFullPathName())) << watch.statusLines.joinIntoString ("\n");
}

TEST_F (Session, AStoredSampleIsWrittenCheckedAndCountedAsADeflatedOneIs)
{
    // Random bytes, as the packer stores what deflate does not shrink: read as they lie, still
    // checked against their CRC-32, and counted by the progress as they are written.
    juce::MemoryBlock sample (6 << 20);
    juce::Random random (35);

    for (size_t i = 0; i < sample.getSize(); ++i)
        sample[i] = (char) random.nextInt (256);

    avid().createDirectory();
    auto& installer = startWith (version ("2.0").file (bigEntry, sample, false).build());
    dialogs->thenPress ("Install Now!");
    clickInstall();

    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Please confirm the installation settings:|Installation has finished!");
    EXPECT_EQ (bytesOf (bigFile()), sample);

    auto reading = installer.getSession().getRunMeter().read();
    EXPECT_GE (reading.totalBytes, (juce::int64) sample.getSize());
    EXPECT_EQ (reading.doneBytes, reading.totalBytes);
}

TEST_F (Session, AStopDuringAGigabyteWriteEndsTheRunAtOnceAndLeavesTheEarlierVersionAsItWas)
{
    struct Way
    {
        const char* what;
        std::function<void (MainContentComponent&)> stop;
        bool boxAtTheEnd;
    };

    const Way ways[] = {
        { "the Cancel button", [] (MainContentComponent& c) { button (c, "cancel").triggerClick(); }, true },
        { "the window's close button", [] (MainContentComponent& c) { c.userRequestedStop(); }, true },

        // The program torn down mid-run (the session ending): it must wait for the worker's
        // rollback, not leave it writing into a product that is gone.
        { "the installer destroyed", [this] (MainContentComponent&) { mainComponent = nullptr; }, false },
    };

    for (auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE (installEarlierVersion());
        auto earlierDll = bytesOf (dll());
        auto earlierRecord = recordFile().loadFileAsString();

        auto& installer = startWith (newVersion());
        quitRequests = 0;
        double endedAt = 0.0;
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!").thenPress ("OK", [&] { endedAt = now(); });
        installer.buttonClicked (&button (installer, "install"));

        auto& box = control<MainContentComponent::ProgressComponent> (installer, "progress");
        auto& meter = installer.getSession().getRunMeter();
        ASSERT_TRUE (runUntil (
            [&]
            { return box.isVisible() && box.getPercentage() >= 1 && box.statusText == bigFile().getFullPathName(); }))
            << "the write did not show";
        auto doneAtTheStop = meter.read().doneBytes;
        ASSERT_LT (doneAtTheStop, bigSize) << "the write was over before the stop could be asked";

        auto stoppedAt = now();
        way.stop (installer);
        auto doneAtTheEnd = doneAtTheStop;

        if (mainComponent != nullptr)
        {
            EXPECT_TRUE (waitForRun (installer, 10000));
            doneAtTheEnd = meter.read().doneBytes;
            EXPECT_LT (doneAtTheEnd, bigSize) << "the write went on to its end";
        }
        else
        {
            endedAt = now();
        }

        auto latencyMs = endedAt - stoppedAt;
        std::cout << "[ figures  ] " << way.what << ": ended " << juce::roundToInt (latencyMs)
                  << " ms after the stop, asked at " << doneAtTheStop / 1000000 << " MB, "
                  << (doneAtTheEnd - doneAtTheStop) / 1000 << " kB written after it" << std::endl;
        EXPECT_GT (endedAt, 0.0) << "the run did not end";
        EXPECT_LT (latencyMs, 1000.0);

        if (way.boxAtTheEnd)
        {
            EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
                       "Please confirm the installation settings:|Installation canceled!");
            EXPECT_EQ (quitRequests, 1) << "the program ends after the box, once";
        }

        EXPECT_TRUE (bytesOf (bigFile()) == earlierSample()) << "the earlier sample, byte for byte";
        EXPECT_TRUE (bytesOf (dll()) == earlierDll) << "no item of the new version is in place";
        EXPECT_EQ (recordFile().loadFileAsString(), earlierRecord) << "the record as the earlier run left it";
        EXPECT_EQ (listedVersion(), "1.0");
        EXPECT_EQ (library().getChildFile ("Samples").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (runCopies().joinIntoString ("\n"), "");
        mainComponent = nullptr;
    }
}
