/*
 * Checks the setup log from the text of the system report to the window that shows it. The first
 * two tests read the report as a string. The others create an installer, open the log by a click
 * with modifier keys or by showSetupLog(), and read the editor's text, where the report comes
 * first, then the command line and the notes. Opening the log replaces its text, so lines appended
 * earlier are lost, while later ones go to the end.
 */
#include "TestSystem.h"
#include "pages/PluginLocationInstaller.h"
#include "pages/ProgressComponent.h"

class SetupLogReport : public TestSystem
{
protected:
    // Calls mouseDown() on the target directly, without asking which component lies under the
    // point. That question is checked apart, through getComponentAt().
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
        // indexOfChar() gives -1 when there is no colon and 0 when nothing precedes it, so both
        // fail here.
        ASSERT_GT (colon, 0) << line2;
        // The value must start right behind the colon. If it is empty, the index meets the
        // string's end, which is not a blank either.
        EXPECT_NE (line2[colon + 1], ' ') << line2;
    }

    // Counts every line that is not empty, so adding a line to the report or dropping one means
    // changing this number.
    EXPECT_EQ (labelled, 43);

    // The folder lines show the emulated system's folders.
    EXPECT_TRUE (report.contains ("Common application data folder:" + commonAppData().getFullPathName() + "\n"));
}

TEST_F (SetupLogReport, TheReportSaysOnTheEmulationThatJunctionsOfNonAdministratorsAreNotRefused)
{
    using State = Security::RedirectionTrust::State;
    const juce::String label ("Junctions made without administrator rights:");

    // Asking for the policy and reading its state afterwards must agree before the report's
    // wording is checked.
    auto trust = Security::enableRedirectionTrust();
    EXPECT_EQ (trust.state, State::notAvailable);
    EXPECT_EQ (Security::getRedirectionTrust().state, State::notAvailable);

    // Collecting the matches shows that the line appears exactly once, and the ASSERT protects the
    // index that follows.
    juce::StringArray named;

    for (auto& line : juce::StringArray::fromLines (MainContentComponent::getSystemReport ("\n")))
        if (line.startsWith (label))
            named.add (line);

    ASSERT_EQ (named.size(), 1);
    EXPECT_EQ (named[0], label + "not refused (the redirection trust policy is not available on this system)");
}

TEST_F (SetupLogReport, CtrlAltClickOnTheComponentItselfOpensTheLogWithReportCommandLineAndNotes)
{
    auto payload = PayloadBuilder::product ("Corvane");
    // The same switch is given in two spellings, one of them in quotes, and the log is expected to
    // repeat both exactly as typed.
    auto& installer = createInstaller (payload, "/suppressmsgboxes \"/SUPPRESSMSGBOXES\"");
    using K = juce::ModifierKeys;

    // Ctrl and Alt are both required, and Shift or the right button on top of them makes no
    // difference. The flags are held as int because combining enum values with | yields an int.
    const std::pair<int, bool> cases[] = {
        { K::ctrlModifier, false },
        { K::altModifier, false },
        { K::ctrlModifier | K::shiftModifier, false },
        { K::ctrlModifier | K::altModifier, true },
        { K::ctrlModifier | K::shiftModifier | K::altModifier, true },
        { K::ctrlModifier | K::altModifier | K::rightButtonModifier, true },
    };

    // The window is hidden before each press, so one opened by an earlier case cannot count for
    // the next.
    for (auto [modifiers, opens] : cases)
    {
        (*dynamic_cast<juce::DocumentWindow*> (setupLogOf (installer).getTopLevelComponent())).setVisible (false);
        press (installer, (K::Flags) modifiers);
        EXPECT_EQ ((*dynamic_cast<juce::DocumentWindow*> (setupLogOf (installer).getTopLevelComponent())).isVisible(), opens) << modifiers;
    }

    // Presses on the licence page, a page or a button go to them, never to this component.
    installer.setVisible (true);
    // This is the point that press() puts into its events, and here it belongs to the installer
    // itself.
    EXPECT_EQ (installer.getComponentAt (20, 20), &installer);
    EXPECT_NE (installer.getComponentAt (50, 150), &installer);
    EXPECT_NE (installer.getComponentAt (20, 550), &installer);

    // The editor shows the report's "\r\n" line breaks as plain ones.
    auto text = setupLogOf (installer).getText().replace ("\r\n", "\n");
    EXPECT_TRUE (text.startsWith ("\nTime and date:"));
    // The empty line is the end of the report; the command line and then the notes on the payload
    // follow it.
    EXPECT_TRUE (text.contains ("\n\nCommandLine:/suppressmsgboxes \"/SUPPRESSMSGBOXES\"\nmetaData/\n"));
    EXPECT_TRUE (text.endsWith ("ProductNameAdd: Studio\n"));
}

TEST_F (SetupLogReport, LinesFollowWhatTheUserTypedAndTheCloseButtonLeavesTheWindowOpen)
{
    auto payload = PayloadBuilder::product ("Corvane");
    auto& installer = createInstaller (payload);

    // Appended before the log is opened, to show that opening it starts the text anew.
    installer.appendLog ("before");
    installer.showSetupLog();
    EXPECT_FALSE (setupLogOf (installer).getText().contains ("before")) << "a new report replaces earlier lines";

    // The caret goes to the end first, so the typed text stands behind the report and the next
    // appended line has to come after it.
    setupLogOf (installer).moveCaretToEnd();
    setupLogOf (installer).insertTextAtCaret ("typed by the user\n");
    installer.appendLog ("Create Path: somewhere");
    // An empty line is still written, as the second line break at the end of the expected text.
    installer.appendLog ({});
    EXPECT_TRUE (setupLogOf (installer).getText().endsWith ("typed by the user\nCreate Path: somewhere\n\n"));
    // Lines sent to the log must not turn up as the progress box's status.
    EXPECT_EQ (control<MainContentComponent::ProgressComponent> (installer, "progress").statusText, "");

    (*dynamic_cast<juce::DocumentWindow*> (setupLogOf (installer).getTopLevelComponent())).closeButtonPressed();
    EXPECT_TRUE ((*dynamic_cast<juce::DocumentWindow*> (setupLogOf (installer).getTopLevelComponent())).isVisible());
}
