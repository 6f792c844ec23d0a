#pragma once

#include "DialogResponder.h"
#include "PayloadBuilder.h"
#include "pages/MyLookAndFeel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "pages/MainContentComponent.h"
#include "pages/PluginLocationInstaller.h"

#include <stdexcept>
#include <vector>

using Page = MainContentComponent::PluginLocationInstaller;

/** A test's own emulated Windows system: a fresh system root (and home), the bitness,
    the installer's look and feel as the default, and its quit requests recorded. */
class TestSystem : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Switches the emulated system to 32-bit or 64-bit Windows. */
    void setWindowsBits (int bits);

    /** The real main component over the given payload; the harness owns it. */
    MainContentComponent& createInstaller (PayloadBuilder& payload, const juce::String& commandLine = {});

    /** The real main component over an archive's bytes (the harness keeps a copy). */
    MainContentComponent& createInstaller (const juce::MemoryBlock& archive);

    /** Posts "I Agree" and lets the preparation run to its end. */
    void agreeAndPrepare();

public:
    /** Runs the message loop until the condition holds or the time is up. */
    static bool runUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

    /** A control found as a user's tools find it: by its component ID, below the component or in
        any window on the desktop (the setup log's); null when there is none. */
    template <typename ComponentType>
    static ComponentType* findControl (juce::Component& root, const juce::String& id)
    {
        if (auto* found = findBelow<ComponentType> (root, id))
            return found;

        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* found = findBelow<ComponentType> (*desktop.getComponent (i), id))
                return found;

        return nullptr;
    }

    /** As findControl, and a failed test when there is none. */
    template <typename ComponentType>
    static ComponentType& control (juce::Component& root, const juce::String& id)
    {
        if (auto* found = findControl<ComponentType> (root, id))
            return *found;

        throw std::runtime_error ("no control " + id.toStdString());
    }

    static juce::TextButton& button (juce::Component& root, const juce::String& id)
    {
        return control<juce::TextButton> (root, id);
    }

    /** The installer's pages, in their order on the screen. */
    static std::vector<Page*> pagesOf (MainContentComponent& installer);

    /** The setup log's window and its text. */
    static juce::TextEditor& setupLogOf (MainContentComponent& installer);

    /** Clicks the button as a user does (the listener hears it at once) and waits until the run it
        started has ended, its last box answered. */
    void press (MainContentComponent& installer, const juce::String& id);

    /** Waits until the installer's run has ended. */
    static bool waitForRun (MainContentComponent& installer, int timeoutMs = 60000);

protected:
    juce::File root() const { return systemRoot.getFile(); }
    juce::File programFiles() const { return root().getChildFile ("Program Files"); }
    juce::File programFilesX86() const { return root().getChildFile ("Program Files (x86)"); }
    juce::File commonAppData() const { return root().getChildFile ("ProgramData"); }
    juce::File settingsFile() const;

    /** The system's listing, held back for perFolderMs per folder plus perEntryMs per entry
        listed (both read at each listing), and let go at once when the walk is cancelled. */
    static FolderLister slowListing (const std::atomic<int>& perFolderMs, const std::atomic<int>& perEntryMs);

    /** Writes a file (and its folders). */
    static void write (const juce::File& file, const juce::String& content = "x");

    MyLookAndFeel lookAndFeel;
    std::unique_ptr<DialogResponder> dialogs;
    std::unique_ptr<MainContentComponent> mainComponent;
    std::optional<int> exitCode;

    /** The file the installers this test creates take for their own (their data files lie beside
        it); none at first: the test program's. */
    juce::File installerFile;

    /** The maker the installers this test creates install for; this build's own at first. */
    MakerIdentity maker = getEmbeddedMakerIdentity();

    /** Slows each walk of the installers this test creates, per entry listed; 0 at first. */
    std::atomic<int> walkDelayPerEntryMs { 0 };
    int quitRequests = 0;

private:
    template <typename ComponentType>
    static ComponentType* findBelow (juce::Component& root, const juce::String& id)
    {
        if (root.getComponentID() == id)
            if (auto* found = dynamic_cast<ComponentType*> (&root))
                return found;

        for (auto* child : root.getChildren())
            if (auto* found = findBelow<ComponentType> (*child, id))
                return found;

        return nullptr;
    }

    juce::TemporaryFile systemRoot { "marquill-test" };
    std::unique_ptr<PayloadChunks> chunks;
    juce::MemoryBlock archiveBytes;
    std::atomic<int> noDelay { 0 };
};
