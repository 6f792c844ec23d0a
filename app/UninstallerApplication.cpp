#include "app/UninstallerApplication.h"

#include "app/MarquillApplication.h"
#include "install/UninstallRecord.h"
#include "pages/UninstallerComponent.h"
#include "platform/Security.h"
#include "platform/SystemFolders.h"

UninstallerApplication::~UninstallerApplication() = default;

const juce::String UninstallerApplication::getApplicationName()
{
    return "Marquill";
}

const juce::String UninstallerApplication::getApplicationVersion()
{
    return JUCE_APPLICATION_VERSION_STRING;
}

bool UninstallerApplication::moreThanOneInstanceAllowed()
{
    // With false, JUCE would pass the command line to an instance already running and end this
    // process, whose exit code the caller waits for.
    return true;
}

void UninstallerApplication::initialise (const juce::String& commandLine)
{
    // Before the window opens its log and its files. Where the entry point asked already
    // (Windows), this only returns that answer.
    Security::enableRedirectionTrust();

    // A signal meets the removal as the window's close button does, rather than ending the loop
    // under it.
    stopSignalWatcher.start();

    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    mainWindow = std::make_unique<MainWindow> (commandLine);

    // The process that the installed-apps entry started is the one that does the work and
    // returns its code: package managers take its end for the end of the removal.
    juce::MessageManager::callAsync (
        [this]
        {
            if (mainWindow != nullptr)
                mainWindow->getUninstaller().run();
        });
}

void UninstallerApplication::shutdown()
{
    // The window goes while its look is still installed; the desktop then drops its pointer to a
    // look that dies with this object.
    mainWindow = nullptr;
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

void UninstallerApplication::systemRequestedQuit()
{
    // A removal under way ends by itself; stopping it halfway would leave a half-listed product.
    if (mainWindow != nullptr && mainWindow->getUninstaller().isRunning())
        return;

    quitWithExitCode (ExitCodes::cancelled);
}

UninstallerApplication::MainWindow::MainWindow (const juce::String& commandLine)
    : DocumentWindow ("Marquill", juce::Colours::lightgrey, DocumentWindow::closeButton | DocumentWindow::minimiseButton)
{
    auto program = SystemFolders::getSpecialLocation (juce::File::currentExecutableFile);
    auto* content = new UninstallerComponent (commandLine, UninstallRecord::getRecordFile (program.getParentDirectory()));
    setUsingNativeTitleBar (true);
    setContentOwned (content, true);
    setName (content->getWindowTitle());
    setTitle (content->getWindowTitle());
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());

    if (content->getOptions().display == CommandLineOptions::Display::verySilent)
        return;

    setVisible (true);
    toFront (true);
}

void UninstallerApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

UninstallerComponent& UninstallerApplication::MainWindow::getUninstaller() const
{
    // The cast is not checked: it relies on the constructor having set an UninstallerComponent as
    // the content and on nothing replacing it.
    return *dynamic_cast<UninstallerComponent*> (getContentComponent());
}
