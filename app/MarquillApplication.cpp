#include "app/MarquillApplication.h"

#include "pages/MainContentComponent.h"
#include "platform/Security.h"
#include "platform/ThisProcess.h"


MarquillApplication::MarquillApplication (InstallerContents contentsToUse) : contents (std::move (contentsToUse))
{
}

MarquillApplication::~MarquillApplication() = default;

const juce::String MarquillApplication::getApplicationName()
{
    return "Marquill";
}

const juce::String MarquillApplication::getApplicationVersion()
{
    return JUCE_APPLICATION_VERSION_STRING;
}

bool MarquillApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void MarquillApplication::initialise (const juce::String& commandLine)
{
    // Before the window opens its log and its files. Where the entry point asked already
    // (Windows), this only returns that answer.
    Security::enableRedirectionTrust();

    // Before the window: a stop asked for during start-up then waits for the message loop.
    stopSignalWatcher.start();

    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandLine, &lookAndFeel, contents);
}

void MarquillApplication::shutdown()
{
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
                                             MyLookAndFeel* installerLook, const InstallerContents& contents)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons),
      look (installerLook)
{
    setUsingNativeTitleBar (true);
    auto* content = new MainContentComponent (commandLine, installerLook, contents.payload, {}, contents.maker,
                                              contents.uninstaller);
    setContentOwned (content, true);

    // Named after the product, on the title bar and for screen readers.
    setName (content->getWindowTitle());
    setTitle (content->getWindowTitle());

    if (look != nullptr)
        addKeyListener (look);

    setResizable (false, false);
    fitToWorkArea();
    centreWithSize (getWidth(), getHeight());

    // An unattended run shows at most its progress box, in a window of its own.
    if (content->getOptions().isUnattended() || content->getOptions().uninstall)
        return;

    setVisible (true);
    toFront (true);
}

void MarquillApplication::MainWindow::fitToWorkArea()
{
    auto& desktop = juce::Desktop::getInstance();
    auto* display = desktop.getDisplays().getPrimaryDisplay();
    auto* content = getContentComponent();

    if (display == nullptr || content == nullptr)
        return;

    // The frame keeps its size in physical pixels whatever the scale; both it and the work area
    // are in the desktop's units at its present scale.
    juce::BorderSize<int> frame;

    if (auto* peer = getPeer())
        if (auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    auto scale = getScaleToFit (display->userArea, frame, content->getWidth(), content->getHeight());

    if (scale < 1.0)
    {
        // The peers keep their size in pixels when the scale changes: the window is given its
        // size in the desktop's units again.
        auto width = getWidth();
        auto height = getHeight();
        desktop.setGlobalScaleFactor ((float) (desktop.getGlobalScaleFactor() * scale));
        setSize (width, height);
    }
}

double MarquillApplication::MainWindow::getScaleToFit (juce::Rectangle<int> workArea, juce::BorderSize<int> frame,
                                                       int width, int height)
{
    if (width <= 0 || height <= 0)
        return 1.0;

    auto across = (double) (workArea.getWidth() - frame.getLeftAndRight()) / (double) width;
    auto down = (double) (workArea.getHeight() - frame.getTopAndBottom()) / (double) height;
    // A thousandth less, so that rounding to whole pixels cannot make it a pixel too large.
    return juce::jlimit (0.1, 1.0, std::floor (juce::jmin (across, down) * 1000.0) / 1000.0);
}

MarquillApplication::MainWindow::~MainWindow()
{
    if (look != nullptr)
        removeKeyListener (look);
}

void MarquillApplication::MainWindow::focusGained (FocusChangeType)
{
    if (auto* content = dynamic_cast<MainContentComponent*> (getContentComponent()))
        content->focusDefaultControl();
}

void MarquillApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
