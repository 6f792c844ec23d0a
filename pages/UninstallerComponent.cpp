#include "pages/UninstallerComponent.h"

#include "pages/QuitRequests.h"
#include "install/InstalledApps.h"
#include "pages/AlertBoxes.h"
#include "pages/CommandLineAnswers.h"
#include "pages/ProgressComponent.h"
#include "pages/SearchProgressWindow.h"
#include "session/FixedAnswers.h"
#include "session/Wording.h"

UninstallerComponent::UninstallerComponent (juce::String commandLineToUse, juce::File recordFileToUse)
    : commandLine (std::move (commandLineToUse)),
      recordFile (std::move (recordFileToUse)),
      progress (std::make_unique<MainContentComponent::ProgressComponent>())
{
    auto options = CommandLineOptions::parse (commandLine, true);

    if (options.answersQuestions())
        questions = std::make_unique<FixedAnswers> (setupLog);
    else
        questions = std::make_unique<AlertBoxes>();

    setupLog.onLines = [this] (const juce::StringArray& lines) { progress->setStatusText (lines[lines.size() - 1]); };

    if (options.logFile != juce::File())
    {
        setupLog.openFile (options.logFile);
        setupLog.writeToFile (MainContentComponent::getSystemReport ("\n") + "\nCommandLine:" + commandLine + "\n");
    }

    recordRead = record.load (recordFile);

    MakerIdentity maker;
    maker.makerName = record.makerName;
    session = std::make_unique<InstallSession> (maker, options, setupLog, *questions, static_cast<InstallSession::Listener&> (*this), FolderLister());
    session->product = { record.productName, record.fullName, record.productNameAdd, record.version };
    session->setFileSearch (runSearch);

    std::unique_ptr<juce::Drawable> picture;

    if (! record.logo.isEmpty())
        picture = juce::Drawable::createFromImageData (record.logo.getData(), record.logo.getSize());

    header.setProduct (std::move (picture), record.fullName, record.productNameAdd + " " + record.version,
                       dynamic_cast<MyLookAndFeel*> (&getLookAndFeel()));
    addAndMakeVisible (header);

    itemList.setComponentID ("items");
    itemList.setMultiLine (true, false);
    itemList.setReadOnly (true);
    itemList.setFont (juce::Font (14.0f, juce::Font::plain));
    itemList.setText (describeItems(), false);
    addAndMakeVisible (itemList);
    progress->setComponentID ("progress");
    addChildComponent (*progress);

    if (options.display == CommandLineOptions::Display::silent)
    {
        itemList.setVisible (false);
        header.setVisible (false);
        setSize (400, 100);
    }
    else
    {
        setSize (800, 400);
    }
}

UninstallerComponent::~UninstallerComponent()
{
    session = nullptr;
}

juce::String UninstallerComponent::getWindowTitle() const
{
    return makeWindowTitle (record.fullName, record.productNameAdd, record.version, "Uninstall");
}

juce::String UninstallerComponent::describeItems() const
{
    juce::Array<juce::File> destinations;

    for (auto& item : record.items)
    {
        destinations.add (item.getDestination());

        // A program's shortcuts go with it.
        for (auto& shortcut : item.shortcuts)
            destinations.add (shortcut.link);
    }

    return "The following files will be removed:\n" + joinLines (destinations);
}

void UninstallerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff001f36));
}

void UninstallerComponent::resized()
{
    header.setBounds (0, 0, getWidth(), ProductHeader::height);
    itemList.setBounds (getLocalBounds().withTrimmedTop (110).reduced (10));
    progress->setBounds (juce::Rectangle<int> (juce::jmin (400, getWidth()), juce::jmin (100, getHeight()))
                             .withCentre (getLocalBounds().getCentre()));
}

//==============================================================================
void UninstallerComponent::log (const juce::String& line)
{
    setupLog.append (line);
}

void UninstallerComponent::itemFinished (int)
{
}

void UninstallerComponent::rememberFolder (const juce::String&, const juce::String&)
{
}

void UninstallerComponent::sessionEnded (const InstallSession::Ending& ending)
{
    progress->follow (nullptr);
    log (ending.title);

    if (! getOptions().isUnattended())
        questions->showMessage (ending.title, {});

    quitWithExitCode (ending.exitCode);
}

void UninstallerComponent::refuse (const juce::String& message, const juce::String& title, int exitCode)
{
    setupLog.writeToFile (title + ": " + message + "\n");

    if (! getOptions().isUnattended())
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, title, message, {});

    quitWithExitCode (exitCode);
}

void UninstallerComponent::run()
{
    if (std::exchange (started, true))
        return;

    const juce::ScopedValueSetter<bool> working (checking, true);
    auto& options = getOptions();

    // The uninstaller's log has always kept the refusal's lines as they are written.
    if (! answerHelpOrRefusal (options, CommandLineOptions::getUsage (true), setupLog, getWindowTitle(), false))
        return;

    const juce::String somethingWentWrong ("Something went wrong");

    if (! recordRead)
        return refuse ("The record of the installation cannot be read:\n" + recordFile.getFullPathName(),
                       somethingWentWrong, ExitCodes::failed);

    // Held until the program ends: an installer or another uninstaller of the same product
    // would work on the same items and the same record.
    auto lock = runLock.acquire (record.makerName, record.productName);

    if (lock == RunLock::Result::failed)
        return refuse (runLock.getError(), somethingWentWrong, ExitCodes::failed);

    if (lock == RunLock::Result::heldByAnotherRun)
        return refuse (describeAnotherRun (record.fullName.isNotEmpty() ? record.fullName : record.productName),
                       anotherRunTitle, ExitCodes::anotherRunInProgress);

    // An administrator runs this program: a record that somebody else could have written must
    // not decide what goes.
    if (! InstalledApps::isTrustedRecord (recordFile))
        return refuse (
            "The record of the installation is not trusted: its folder belongs to another user or is a link:\n" +
                recordFile.getParentDirectory().getFullPathName(),
            somethingWentWrong, ExitCodes::failed);

    // A run that was stopped half-way is undone or finished first: what goes is what is in place.
    session->recoverInterruptedRun (recordFile);

    // A first installation that was stopped before it finished is undone whole, its record and
    // this program with it: there is nothing left to remove, and that is no failure.
    if (! recordFile.existsAsFile())
        return refuse ("The installation of " + (record.fullName.isNotEmpty() ? record.fullName : record.productName) +
                           " that was stopped before it finished has been undone: nothing of it is left to uninstall.",
                       "Nothing to uninstall", ExitCodes::success);

    if (record.hasRun)
    {
        if (! record.load (recordFile))
            return refuse ("The record of the installation cannot be read:\n" + recordFile.getFullPathName(),
                           somethingWentWrong, ExitCodes::failed);

        itemList.setText (describeItems(), false);
    }

    setupLog.writeToFile (describeItems() + "\n");

    if (! options.isUnattended() && ! questions->confirm ("Uninstalling: ", describeItems() + "\n", "Uninstall Now!"))
    {
        setupLog.writeToFile ("Uninstallation canceled!\n");
        quitWithExitCode (ExitCodes::cancelled);
        return;
    }

    std::vector<SessionItem> items;

    for (auto& item : record.items)
        items.push_back ({ item, item.getDestination().getFullPathName(), true, false });

    session->startUninstallation (std::move (items), recordFile, InstallSession::RemovalConfirmation::alreadyDone, true);
    progress->follow (&session->getRunMeter());
}
