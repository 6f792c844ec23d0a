#pragma once

#include "pages/MyLookAndFeel.h"
#include "install/UninstallRecord.h"
#include "pages/MainContentComponent.h"
#include "pages/ProductHeader.h"
#include "platform/RunLock.h"
#include "session/InstallSession.h"

/** The window of the uninstaller that an installation leaves on the machine: the product's
    header and the list of what its record names. It asks, then has a session remove exactly
    those items with the rules of the installer's own removal, then keep its record and the
    installed-apps entry to what is left. */
class UninstallerComponent final : public juce::Component,
                                   private InstallSession::Listener
{
public:
    UninstallerComponent (juce::String commandLine, juce::File recordFile);
    ~UninstallerComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const CommandLineOptions& getOptions() const noexcept { return session->getOptions(); }

    /** The product's window title, as the installer's with "Uninstall" for "Setup". */
    juce::String getWindowTitle() const;

    /** The removal: the question (with a person at the screen), then the session's run. Sets the
        exit code and asks for the end. Runs once. */
    void run();

    /** From the first check to the end of the removal. */
    bool isRunning() const noexcept { return checking || session->isRunning(); }

private:
    void itemFinished (int index) override;
    void rememberFolder (const juce::String& settingsKey, const juce::String& folder) override;
    void sessionEnded (const InstallSession::Ending& ending) override;

    void log (const juce::String& line);
    juce::String describeItems() const;

    /** Ends the program before anything was removed (by this program: a recovery may have
        undone a stopped run): a box (with a person at the screen) and the log say why. */
    void refuse (const juce::String& message, const juce::String& title, int exitCode);

    juce::String commandLine;
    juce::File recordFile;
    UninstallRecord record;
    bool recordRead = false;
    RunLock runLock;
    SetupLog setupLog;
    std::unique_ptr<UserQuestions> questions;
    std::unique_ptr<InstallSession> session;
    ProductHeader header;
    juce::TextEditor itemList;
    std::unique_ptr<MainContentComponent::ProgressComponent> progress;
    bool started = false;
    bool checking = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UninstallerComponent)
};
