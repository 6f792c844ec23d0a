#include "app/MarquillApplication.h"

#include "pages/MainContentComponent.h"
#include "platform/Platform.h"


MarquillApplication::~MarquillApplication() = default;

const juce::String MarquillApplication::getApplicationName()
{
    return "Marquill";
}

const juce::String MarquillApplication::getApplicationVersion()
{
    return "1.0.0";
}

bool MarquillApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void MarquillApplication::initialise (const juce::String& commandLine)
{
    // Before the window: a stop asked for during start-up then waits for the message loop.
    Platform::catchStopSignals();
    stopSignalWatcher.startTimer (50);

    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandLine, &lookAndFeel);
}

void MarquillApplication::StopSignalWatcher::timerCallback()
{
    if (Platform::takeStopSignal())
        app.systemRequestedQuit();
}

void MarquillApplication::shutdown()
{
    stopSignalWatcher.stopTimer();
    mainWindow = nullptr;
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

void MarquillApplication::anotherInstanceStarted (const juce::String&)
{
}

void MarquillApplication::systemRequestedQuit()
{
    // The system ending the session meets work under way like the close button does.
    if (auto* content = mainWindow != nullptr ? dynamic_cast<MainContentComponent*> (mainWindow->getContentComponent())
                                              : nullptr)
        content->userRequestedStop();
    else
        quitApplication();
}

MarquillApplication::MainWindow::MainWindow (const juce::String& name, const juce::String& commandLine,
                                             MyLookAndFeel* installerLook)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    auto* content = new MainContentComponent (commandLine, installerLook);
    setContentOwned (content, true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());

    // An unattended run shows at most its progress box, in a window of its own.
    if (content->getOptions().isUnattended() || content->getOptions().uninstall)
        return;

    setVisible (true);
    toFront (true);
}

void MarquillApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
