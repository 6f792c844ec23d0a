#include "TestSystem.h"
#include "pages/PluginLocationInstaller.h"
#include "pages/ProgressComponent.h"

using Progress = MainContentComponent::ProgressComponent;

TEST (ProgressBox, ShowsBelowOneHidesAtOneAndNeverReaches100Percent)
{
    Progress box;
    box.setSize (400, 100);

    box.setProgress (0.0f);
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getText(), "0%\n\n");

    box.setProgress (0.999f);
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getText().upToFirstOccurrenceOf ("\n", false, false), "99%");

    box.setProgress (1.0f);
    EXPECT_FALSE (box.isVisible());

    juce::StringArray shown;

    for (int i = 0; i < 6; ++i)
    {
        // The percentage is cut off, not rounded: 4/6 is 66.67 and shows as 66%, just as 0.999
        // shows as 99% above.
        box.setProgress ((float) i / (float) 6);
        shown.add (box.getText().upToFirstOccurrenceOf ("\n", false, false));
    }

    EXPECT_EQ (shown.joinIntoString (" "), "0% 16% 33% 50% 66% 83%");
}

TEST (ProgressBox, PaintsTheDoneShareGreyAndTheRestWhite)
{
    Progress box;
    box.setSize (400, 100);

    for (auto [fraction, greyUpTo] : { std::pair<float, int> { 0.0f, 0 }, { 0.5f, 200 }, { -0.5f, 0 } })
    {
        // The field is set directly so that only painting is tested. At width 400 a fraction of
        // 0.5 puts the edge at x = 200; a negative fraction paints no grey at all.
        box.progress = fraction;
        auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);

        EXPECT_EQ (image.getPixelAt (0, 50).getARGB(), 0xff000000u) << "the outline";

        // The samples at 199 and 201 sit on either side of that edge, and the row y = 3 keeps
        // clear of the text in the middle.
        for (int x : { 5, 150, 199, 201, 250, 390 })
            EXPECT_EQ (image.getPixelAt (x, 3), x < greyUpTo ? juce::Colours::lightgrey : juce::Colours::white)
                << fraction << " at " << x;
    }
}

TEST (ProgressBox, FollowsTheRunsBytesAndFileAndGoesWhenTheStageEnds)
{
    Progress box;
    box.setSize (400, 100);
    RunMeter meter;
    meter.begin (1000, 2);
    meter.addBytes (250);
    meter.setCurrentFile ("C:\\Library\\Piano.wav");

    box.follow (&meter);
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getPercentage(), 25);
    EXPECT_EQ (box.statusText, "C:\\Library\\Piano.wav");
    EXPECT_EQ (box.timeLeft, "") << "nothing is said of the time before the pace is known";

    // The box reads the meter as the run writes it, without the run waiting for the screen.
    meter.addBytes (500);
    ASSERT_TRUE (TestSystem::runUntil ([&] { return box.getPercentage() == 75; }, 2000));

    // Never full while work goes on.
    meter.addBytes (250);
    ASSERT_TRUE (TestSystem::runUntil ([&] { return box.getPercentage() == 99; }, 2000));

    meter.end();
    ASSERT_TRUE (TestSystem::runUntil ([&] { return ! box.isVisible(); }, 2000));

    box.follow (nullptr);
    EXPECT_FALSE (box.isVisible());
}

TEST (ProgressBox, SaysTheTimeLeftInRoundFigures)
{
    for (auto [seconds, words] : { std::pair<double, const char*> { 0.4, "About 5 seconds left" },
                                   { 12.0, "About 15 seconds left" },
                                   { 52.0, "About 55 seconds left" },
                                   { 59.4, "About 1 minute left" },
                                   { 75.0, "About 1 minute left" },
                                   { 610.0, "About 10 minutes left" } })
        EXPECT_EQ (Progress::describeTimeLeft (seconds), words) << seconds;
}

TEST (RunMeter, EstimatesTheTimeLeftOnlyOnceThePaceIsKnown)
{
    RunMeter::Reading r;
    r.totalBytes = 1000;
    r.doneBytes = 250;
    r.secondsRunning = 1.0;
    EXPECT_LT (r.estimateSecondsLeft(), 0.0) << "too early";

    r.secondsRunning = 10.0;
    EXPECT_DOUBLE_EQ (r.estimateSecondsLeft(), 30.0);

    // Half of a thousand small files is half of the run, though their bytes are nothing beside a
    // single large file's.
    r.totalBytes = 1000;
    r.doneBytes = 500;
    r.totalFiles = 1000;
    r.doneFiles = 500;
    EXPECT_DOUBLE_EQ (r.getFraction(), 0.5);

    r = {};
    r.totalItems = 4;
    r.doneItems = 1;
    EXPECT_DOUBLE_EQ (r.getFraction(), 0.25) << "a run without bytes counts its items";
}

//==============================================================================
class SetupLogReport : public TestSystem
{
protected:
    // Calls mouseDown directly with a made-up press at (20, 20). No hit test takes place, so the
    // target receives the press whatever lies on top of it.
    static void press (juce::Component& target, juce::ModifierKeys::Flags modifiers)
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        auto now = juce::Time::getCurrentTime();
        target.mouseDown (juce::MouseEvent (mouse, { 20.0f, 20.0f }, juce::ModifierKeys (modifiers), 1.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, &target, &target, now, { 20.0f, 20.0f }, now, 1, false));
    }
};

TEST_F (SetupLogReport, TheReportStartsEmptyAndNoLabelIsFollowedByABlank)
{
    auto report = MainContentComponent::getSystemReport ("\n");
    auto lines = juce::StringArray::fromLines (report);

    EXPECT_EQ (lines[0], "");
    EXPECT_TRUE (report.contains ("\nDisplay language:" + juce::SystemStats::getDisplayLanguage() +
                                  "\n\r\nNumber of logical CPUs:"));
    EXPECT_TRUE (report.contains ("\nCPU has Neon:" + juce::String (juce::SystemStats::hasNeon() ? "yes" : "no") +
                                  "\n\r\nCurrent working directory:"));
    EXPECT_TRUE (report.endsWith ("\n\n"));

    int labelled = 0;

    for (auto& line : lines)
    {
        auto line2 = line.trimCharactersAtEnd ("\r");

        if (line2.isEmpty())
            continue;

        ++labelled;
        auto colon = line2.indexOfChar (':');
        ASSERT_GT (colon, 0) << line2;
        EXPECT_NE (line2[colon + 1], ' ') << line2;
    }

    EXPECT_EQ (labelled, 43);

    // The folder lines show the emulated system's folders.
    EXPECT_TRUE (report.contains ("Common application data folder:" + commonAppData().getFullPathName() + "\n"));
}

TEST_F (SetupLogReport, TheReportSaysOnTheEmulationThatJunctionsOfNonAdministratorsAreNotRefused)
{
    using State = Security::RedirectionTrust::State;
    const juce::String label ("Junctions made without administrator rights:");

    auto trust = Security::enableRedirectionTrust();
    EXPECT_EQ (trust.state, State::notAvailable);
    EXPECT_EQ (Security::getRedirectionTrust().state, State::notAvailable);

    juce::StringArray named;

    for (auto& line : juce::StringArray::fromLines (MainContentComponent::getSystemReport ("\n")))
        if (line.startsWith (label))
            named.add (line);

    ASSERT_EQ (named.size(), 1);
    EXPECT_EQ (named[0], label + "not refused (the redirection trust policy is not available on this system)");
}

TEST (SetupLogLines, OnlyAPolicyTheSystemReportsOnIsCalledARefusalAndEveryErrorIsNamed)
{
    using State = Security::RedirectionTrust::State;

    const struct
    {
        State state;
        int error;
        const char* expected;
    } cases[] = {
        { State::on, 0, "refused (the redirection trust policy is on)" },
        { State::notAvailable, 0, "not refused (the redirection trust policy is not available on this system)" },
        { State::refused, 5, "not refused (the system refused the redirection trust policy, error 5)" },
        { State::unconfirmed, 0, "not refused (the system took the redirection trust policy but reports it off)" },
        { State::unconfirmed, 87,
          "not refused (the system took the redirection trust policy but could not report it, error 87)" },
        { State::notAsked, 0, "not refused (this program did not ask for the redirection trust policy)" },
    };

    for (auto& c : cases)
        EXPECT_EQ (MainContentComponent::describeRedirectionTrust ({ c.state, c.error }),
                   juce::String ("Junctions made without administrator rights:") + c.expected);
}

TEST_F (SetupLogReport, CtrlAltClickOnTheComponentItselfOpensTheLogWithReportCommandLineAndNotes)
{
    auto payload = PayloadBuilder::product ("Corvane");
    auto& installer = createInstaller (payload, "/suppressmsgboxes \"/SUPPRESSMSGBOXES\"");
    using K = juce::ModifierKeys;

    const std::pair<int, bool> cases[] = {
        { K::ctrlModifier, false },
        { K::altModifier, false },
        { K::ctrlModifier | K::shiftModifier, false },
        { K::ctrlModifier | K::altModifier, true },
        { K::ctrlModifier | K::shiftModifier | K::altModifier, true },
        { K::ctrlModifier | K::altModifier | K::rightButtonModifier, true },
    };

    for (auto [modifiers, opens] : cases)
    {
        (*dynamic_cast<juce::DocumentWindow*> (setupLogOf (installer).getTopLevelComponent())).setVisible (false);
        press (installer, (K::Flags) modifiers);
        EXPECT_EQ ((*dynamic_cast<juce::DocumentWindow*> (setupLogOf (installer).getTopLevelComponent())).isVisible(), opens) << modifiers;
    }

    // Presses on the licence page, a page or a button go to them, never to this component.
    installer.setVisible (true);
    EXPECT_EQ (installer.getComponentAt (20, 20), &installer);
    EXPECT_NE (installer.getComponentAt (50, 150), &installer);
    EXPECT_NE (installer.getComponentAt (20, 550), &installer);

    // The editor shows the report's "\r\n" line breaks as plain ones.
    auto text = setupLogOf (installer).getText().replace ("\r\n", "\n");
    EXPECT_TRUE (text.startsWith ("\nTime and date:"));
    EXPECT_TRUE (text.contains ("\n\nCommandLine:/suppressmsgboxes \"/SUPPRESSMSGBOXES\"\nmetaData/\n"));
    EXPECT_TRUE (text.endsWith ("ProductNameAdd: Studio\n"));
}

TEST_F (SetupLogReport, LinesFollowWhatTheUserTypedAndTheCloseButtonLeavesTheWindowOpen)
{
    auto payload = PayloadBuilder::product ("Corvane");
    auto& installer = createInstaller (payload);

    installer.appendLog ("before");
    installer.showSetupLog();
    EXPECT_FALSE (setupLogOf (installer).getText().contains ("before")) << "a new report replaces earlier lines";

    setupLogOf (installer).moveCaretToEnd();
    setupLogOf (installer).insertTextAtCaret ("typed by the user\n");
    installer.appendLog ("Create Path: somewhere");
    installer.appendLog ({});
    EXPECT_TRUE (setupLogOf (installer).getText().endsWith ("typed by the user\nCreate Path: somewhere\n\n"));
    EXPECT_EQ (control<MainContentComponent::ProgressComponent> (installer, "progress").statusText, "");

    (*dynamic_cast<juce::DocumentWindow*> (setupLogOf (installer).getTopLevelComponent())).closeButtonPressed();
    EXPECT_TRUE ((*dynamic_cast<juce::DocumentWindow*> (setupLogOf (installer).getTopLevelComponent())).isVisible());
}

//==============================================================================
class Settings : public TestSystem
{
};

TEST_F (Settings, KeysIgnoreCaseAndValuesSurviveTheStore)
{
    {
        MarquillProperties properties (maker.makerName);
        EXPECT_EQ (properties.getFile(), settingsFile());
        EXPECT_EQ (properties.getValue ("InstallLocation_VST3_64", "none"), "none");
        properties.setValue ("installlocation_vst3_64", "first");
        properties.setValue ("InstallLocation_VST3_64", "second");
    }

    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 1);

    MarquillProperties again (maker.makerName);
    EXPECT_EQ (again.getValue ("INSTALLLOCATION_VST3_64", {}), "second");
}

TEST_F (Settings, ACorruptFileIsAnEmptyStoreThatCanBeWrittenAgain)
{
    write (settingsFile(), "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=");

    {
        MarquillProperties properties (maker.makerName);
        EXPECT_EQ (properties.getValue ("InstallLocation_VST_64", "default"), "default");
        properties.setValue ("InstallLocation_VST_64", "C:/x");
    }

    MarquillProperties again (maker.makerName);
    EXPECT_EQ (again.getValue ("InstallLocation_VST_64", {}), "C:/x");
}

TEST_F (Settings, TheProductKeyWinsAndTheSharedKeyIsReadOnlyWithoutIt)
{
    auto productFolder = root().getChildFile ("Audio/Product");
    auto sharedFolder = root().getChildFile ("Audio/Shared");
    productFolder.createDirectory();
    sharedFolder.createDirectory();

    {
        MarquillProperties properties (maker.makerName);
        properties.setValue ("InstallLocation_Corvane_VST3_64", productFolder.getFullPathName());
        properties.setValue ("InstallLocation_VST3_64", sharedFolder.getFullPathName());
        properties.setValue ("InstallLocation_VST_64", sharedFolder.getFullPathName());
    }

    auto payload = PayloadBuilder::product ("Corvane");
    auto& installer = createInstaller (payload);
    agreeAndPrepare();

    auto* vst2 = pagesOf (installer)[0];
    auto* vst3 = pagesOf (installer)[1];
    EXPECT_EQ (vst3->savedLocation, productFolder.getFullPathName());
    EXPECT_EQ (vst3->folderChooser.getCurrentFile(), productFolder);
    EXPECT_EQ (vst2->savedLocation, sharedFolder.getFullPathName());
    EXPECT_EQ (vst2->folderChooser.getCurrentFile(), sharedFolder);
}
