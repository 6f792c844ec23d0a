#pragma once

#include "app/CommandLineOptions.h"
#include "app/MyLookAndFeel.h"
#include "install/InstallEngine.h"
#include "install/UninstallRecord.h"
#include "pages/MainContentComponent.h"
#include "platform/RunLock.h"

/** The window of the uninstaller that an installation leaves on the machine: the product's
    header and the list of what its record names. It asks, removes exactly those items with the
    rules of the installer's own removal, then its record, the installed-apps entry and its own
    program. It answers the engine's questions with the installer's boxes. */
class UninstallerComponent final : public juce::Component,
                                   private InstallReporter
{
public:
    UninstallerComponent (juce::String commandLine, juce::File recordFile);
    ~UninstallerComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const CommandLineOptions& getOptions() const noexcept { return options; }

    /** The product's window title, as the installer's with "Uninstall" for "Setup". */
    juce::String getWindowTitle() const;

    /** The removal: the question (with a person at the screen), the items, then what keeps the
        product listed. Sets the exit code and asks for the end. Runs once. */
    void run();

    bool isRunning() const noexcept { return running; }

    const juce::TextEditor& getItemList() const noexcept { return itemList; }

private:
    void log (const juce::String& line) override;
    int askRetryIgnoreCancel (const juce::String& message) override;
    bool askYesNo (const juce::String& title, const juce::String& message) override;
    void showNotice (const juce::String& title, const juce::String& message) override;
    void rememberFolder (const juce::String& settingsKey, const juce::String& folder) override;

    void end (const juce::String& title, int exitCode);
    void writeToLogFile (const juce::String& text);
    juce::String describeItems() const;

    juce::String commandLine;
    juce::File recordFile;
    CommandLineOptions options;
    UninstallRecord record;
    bool recordRead = false;
    RunLock runLock;
    std::unique_ptr<juce::FileOutputStream> logFile;
    std::unique_ptr<juce::Drawable> logo;
    juce::TextEditor itemList;
    std::unique_ptr<MainContentComponent::ProgressComponent> progress;
    PayloadArchive noPayload;
    InstallEngine engine { noPayload, *this, {} };
    bool started = false;
    bool running = false;
    bool answeredCancel = false;
    bool errorReported = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UninstallerComponent)
};
