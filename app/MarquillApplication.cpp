#include "app/MarquillApplication.h"

#include "pages/MainContentComponent.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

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
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandLine, &lookAndFeel);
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
                                             MyLookAndFeel* installerLook)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons),
      look (installerLook)
{
    setUsingNativeTitleBar (true);
    auto* content = new MainContentComponent (commandLine, installerLook);
    setContentOwned (content, true);

    // Named after the product, on the title bar and for screen readers.
    setName (content->getWindowTitle());
    setTitle (content->getWindowTitle());

    if (look != nullptr)
        addKeyListener (look);

    setResizable (false, false);
    fitToWorkArea();
    centreWithSize (getWidth(), getHeight());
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

namespace
{
    QuitReceiver& quitReceiver()
    {
        static QuitReceiver receiver;
        return receiver;
    }

    int deferralDepth = 0;
    bool quitDeferred = false;

    // A quit made while the loop idles with its quit message still queued has been seen on
    // Linux after a long search: the loop never wakes for it. So the request is made again a
    // little later from another thread, which wakes the loop; and a program that still runs
    // long after that ends with its exit code rather than stay open with no window to close.
    void guardTheQuit()
    {
        static std::once_flag started;
        std::call_once (started,
                        []
                        {
                            std::thread (
                                []
                                {
                                    std::this_thread::sleep_for (std::chrono::seconds (3));

                                    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
                                        mm->stopDispatchLoop();

                                    std::this_thread::sleep_for (std::chrono::seconds (10));
                                    auto* app = juce::JUCEApplicationBase::getInstance();
                                    std::_Exit (app != nullptr ? app->getApplicationReturnValue() : 0);
                                })
                                .detach();
                        });
    }

    // A quit posted from inside a callback that has already run a modal loop is lost on
    // Linux, so it is made a moment later, from a fresh callback.
    void postQuit()
    {
        juce::Timer::callAfterDelay (1, [] { juce::JUCEApplicationBase::quit(); });
        guardTheQuit();
    }

    void requestQuit (std::optional<int> exitCode)
    {
        if (quitReceiver())
        {
            quitReceiver() (exitCode);
            return;
        }

        if (auto* app = juce::JUCEApplicationBase::getInstance())
        {
            if (exitCode.has_value())
                app->setApplicationReturnValue (*exitCode);

            if (deferralDepth > 0)
                quitDeferred = true;
            else
                postQuit();
        }
    }
}

ScopedQuitDeferral::ScopedQuitDeferral()
{
    ++deferralDepth;
}

ScopedQuitDeferral::~ScopedQuitDeferral()
{
    if (--deferralDepth == 0 && std::exchange (quitDeferred, false))
        postQuit();
}

void setQuitReceiver (QuitReceiver receiver)
{
    quitReceiver() = std::move (receiver);
}

void quitWithExitCode (int code)
{
    requestQuit (code);
}

void quitApplication()
{
    requestQuit (std::nullopt);
}
