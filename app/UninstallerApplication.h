/*
 * Declares the uninstaller's process shell: initialise opens the window and posts the removal to
 * the message loop. The close button and a stop signal both end in systemRequestedQuit, which does
 * nothing while a removal runs.
 */
#pragma once

#include "app/StopSignalWatcher.h"
#include "pages/MyLookAndFeel.h"

class UninstallerComponent;

/** The uninstaller that an installation leaves beside its record: one window, one removal. */
class UninstallerApplication final : public juce::JUCEApplication
{
public:
    UninstallerApplication() = default;
    ~UninstallerApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& commandLine);
        void closeButtonPressed() override;

        UninstallerComponent& getUninstaller() const;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    MyLookAndFeel lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    /* Declared after the window and the look, so it is destroyed before them and its timer can no
       longer reach them. */
    StopSignalWatcher stopSignalWatcher { [this] { systemRequestedQuit(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UninstallerApplication)
};
