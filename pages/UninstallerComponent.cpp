#include "pages/UninstallerComponent.h"

#include "app/MarquillApplication.h"
#include "install/InstalledApps.h"
#include "pages/Confirmation.h"
#include "pages/ProgressComponent.h"

UninstallerComponent::UninstallerComponent (juce::String commandLineToUse, juce::File recordFileToUse)
    : commandLine (std::move (commandLineToUse)),
      recordFile (std::move (recordFileToUse)),
      options (CommandLineOptions::parse (commandLine, true)),
      progress (std::make_unique<MainContentComponent::ProgressComponent>())
{
    if (options.logFile != juce::File())
    {
        logFile = std::make_unique<juce::FileOutputStream> (options.logFile);

        if (! logFile->openedOk() || ! logFile->setPosition (0) || logFile->truncate().failed())
            logFile = nullptr;

        writeToLogFile (MainContentComponent::getSystemReport ("\n") + "\nCommandLine:" + commandLine + "\n");
    }

    recordRead = record.load (recordFile);

    if (! record.logo.isEmpty())
        logo = juce::Drawable::createFromImageData (record.logo.getData(), record.logo.getSize());

    itemList.setMultiLine (true, false);
    itemList.setReadOnly (true);
    itemList.setFont (juce::Font (14.0f, juce::Font::plain));
    itemList.setText (describeItems(), false);
    addAndMakeVisible (itemList);
    addChildComponent (*progress);

    if (options.display == CommandLineOptions::Display::silent)
    {
        itemList.setVisible (false);
        setSize (400, 100);
    }
    else
    {
        setSize (800, 400);
    }
}

UninstallerComponent::~UninstallerComponent() = default;

juce::String UninstallerComponent::getWindowTitle() const
{
    return MainContentComponent::makeWindowTitle (record.fullName, record.productNameAdd, record.version, "Uninstall");
}

juce::String UninstallerComponent::describeItems() const
{
    juce::Array<juce::File> destinations;

    for (auto& item : record.items)
        destinations.add (item.getDestination());

    return "The following files will be removed:\n" + joinLines (destinations);
}

void UninstallerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff001f36));

    if (options.display == CommandLineOptions::Display::silent)
        return;

    g.setFont (juce::Font (16.0f, juce::Font::plain));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawFittedText (record.productNameAdd + " " + record.version, 0, 80, getWidth(), 20,
                      juce::Justification::centred, -1, 0.0f);

    if (logo != nullptr)
    {
        logo->drawWithin (g, juce::Rectangle<float> (100.0f, 20.0f, (float) getWidth() - 200.0f, 50.0f),
                          juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (30.0f, juce::Font::bold));
        g.drawFittedText (record.fullName, 0, 20, getWidth(), 50, juce::Justification::centred, 1);
    }
}

void UninstallerComponent::resized()
{
    itemList.setBounds (getLocalBounds().withTrimmedTop (110).reduced (10));
    progress->setBounds (juce::Rectangle<int> (juce::jmin (400, getWidth()), juce::jmin (100, getHeight()))
                             .withCentre (getLocalBounds().getCentre()));
}

//==============================================================================
void UninstallerComponent::log (const juce::String& line)
{
    writeToLogFile (line + "\n");
    progress->setStatusText (line);
}

int UninstallerComponent::askRetryIgnoreCancel (const juce::String& message)
{
    return ::askRetryIgnoreCancel (
        message, options.answersQuestions(), [this] (auto& line) { log (line); }, answeredCancel);
}

void UninstallerComponent::showNotice (const juce::String& title, const juce::String& message)
{
    errorReported = true;
    log (title + ": " + message.replace ("\n", " "));

    if (! options.answersQuestions())
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, title, message, {});
}

void UninstallerComponent::rememberFolder (const juce::String&, const juce::String&)
{
}

void UninstallerComponent::writeToLogFile (const juce::String& text)
{
    if (logFile == nullptr)
        return;

    logFile->writeText (text, false, false, nullptr);
    logFile->flush();
}

void UninstallerComponent::end (const juce::String& title, int exitCode)
{
    log (title);
    progress->setProgress (1.0f);

    if (! options.isUnattended())
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, title, {}, {});

    quitWithExitCode (exitCode);
}

void UninstallerComponent::run()
{
    if (std::exchange (started, true))
        return;

    const juce::ScopedValueSetter<bool> working (running, true);

    if (options.error.isNotEmpty() || options.showHelp)
    {
        auto refused = options.error.isNotEmpty();
        auto message = (refused ? options.error + "\n\n" : juce::String()) + CommandLineOptions::getUsage (true);
        writeToLogFile ((refused ? "Invalid command line: " : "") + message + "\n");

        if (! options.isUnattended() || ! refused)
            juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon,
                                               refused ? "Invalid command line" : "Marquill command line", message, {});

        quitWithExitCode (refused ? ExitCodes::invalidSwitch : ExitCodes::success);
        return;
    }

    auto refuse = [this] (const juce::String& message)
    {
        writeToLogFile ("Something went wrong: " + message + "\n");

        if (! options.isUnattended())
            juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Something went wrong", message, {});

        quitWithExitCode (ExitCodes::failed);
    };

    if (! recordRead)
        return refuse ("The record of the installation cannot be read:\n" + recordFile.getFullPathName());

    // An administrator runs this program: a record that somebody else could have written must
    // not decide what goes.
    if (! InstalledApps::isTrustedRecord (recordFile))
        return refuse (
            "The record of the installation is not trusted: its folder belongs to another user or is a link:\n" +
            recordFile.getParentDirectory().getFullPathName());

    // A run that was stopped half-way is undone or finished first: what goes is what is in place.
    if (record.hasRun)
    {
        InstalledApps::recoverInterruptedRun (recordFile, *this);

        if (! recordFile.existsAsFile())
            record.items.clear();
        else if (! record.load (recordFile))
            return refuse ("The record of the installation cannot be read:\n" + recordFile.getFullPathName());

        itemList.setText (describeItems(), false);
    }

    writeToLogFile (describeItems() + "\n");

    if (! options.isUnattended()
        && ! juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Uninstalling: ",
                                                 describeItems() + "\n", "Uninstall Now!", "Cancel", nullptr, nullptr))
    {
        writeToLogFile ("Uninstallation canceled!\n");
        quitWithExitCode (ExitCodes::cancelled);
        return;
    }

    auto n = (int) record.items.size();
    auto itemKept = false;

    for (int i = 0; i < n; ++i)
    {
        progress->setProgress ((float) i / (float) n);
        auto step = engine.uninstall (record.items[(size_t) i]);

        if (step == InstallEngine::Step::cancelled)
        {
            // What is gone leaves the record, so that a second run asks only about the rest.
            InstalledApps::forgetRemovedItems (recordFile, *this);
            end ("Uninstallation canceled!", answeredCancel ? ExitCodes::cancelled : ExitCodes::failed);
            return;
        }

        itemKept = itemKept || step == InstallEngine::Step::failed;
        log ({});
    }

    // An item kept (in use, and "Ignore") or an entry that could not go leaves the product
    // listed: a package manager must not be told that it is gone.
    auto allGone = InstalledApps::forgetRemovedItems (recordFile, *this);
    end ("Uninstallation has finished!",
         errorReported || itemKept || ! allGone ? ExitCodes::failed : ExitCodes::success);
}
