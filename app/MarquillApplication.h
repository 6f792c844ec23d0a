#pragma once

#include "app/StopSignalWatcher.h"
#include "pages/MyLookAndFeel.h"
#include "pages/QuitRequests.h"
#include "payload/InstallerContents.h"

#include <functional>
#include <optional>

class MainContentComponent;

/** The process shell: starts the look and the main window, and shuts down when asked. */
class MarquillApplication final : public juce::JUCEApplication
{
public:
    explicit MarquillApplication (InstallerContents contents);
    ~MarquillApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The one window; its whole content is the installer's main component. */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, const juce::String& commandLine, MyLookAndFeel* installerLook,
                    const InstallerContents& contents);
        ~MainWindow() override;

        void closeButtonPressed() override;

        /** Makes everything smaller, keeping its proportions, when the window would not fit the
            screen's work area (800 x 600 at 200 % on a 1920 x 1080 screen does not). */
        void fitToWorkArea();

        /** The scale at which a window of this size with this frame fits the work area: 1 when
            it fits, else the largest below that does. */
        static double getScaleToFit (juce::Rectangle<int> workArea, juce::BorderSize<int> frame, int width,
                                     int height);

        /** The window itself never keeps the focus: it passes it on to where a user starts. */
        void focusGained (FocusChangeType cause) override;

    private:
        MyLookAndFeel* look;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    InstallerContents contents;
    MyLookAndFeel lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    StopSignalWatcher stopSignalWatcher { [this] { systemRequestedQuit(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarquillApplication)
};
