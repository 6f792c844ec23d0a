/*
 * Gives each test its own emulated Windows system under a temporary folder and drives the real
 * installer component in it. SetUp points the environment at that folder before a test creates an
 * installer; TearDown destroys the component first, then clears the environment and deletes the
 * folder. Both createInstaller overloads replace the shared mainComponent and the chunk table it
 * reads. Waiting means running the message loop on the test's own thread, so that work which
 * reports through messages can go on.
 */
#include "TestSystem.h"

#include "app/MarquillApplication.h"
#include "pages/MainContentComponent.h"

#include <cstdlib>

void TestSystem::SetUp()
{
    root().createDirectory();
    setenv ("MARQUILL_SYSTEM_ROOT", root().getFullPathName().toRawUTF8(), 1);
    setWindowsBits (64);

    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    dialogs = std::make_unique<DialogResponder>();

    setQuitReceiver (
        [this] (std::optional<int> code)
        {
            // Requests are counted with or without a code, while exitCode keeps the last code that
            // was given.
            ++quitRequests;

            if (code.has_value())
                exitCode = code;
        });
}

void TestSystem::TearDown()
{
    // The component goes before the dialogs, the quit receiver and the look and feel are taken
    // away, as it may still use them while it closes.
    mainComponent = nullptr;
    dialogs = nullptr;
    setQuitReceiver (nullptr);
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);

    // The folders may carry cleared write bits.
    juce::ChildProcess chmod;
    chmod.start (juce::StringArray { "chmod", "-R", "u+rwX", root().getFullPathName() });
    chmod.waitForProcessToFinish (10000);
    root().deleteRecursively (false);
    unsetenv ("MARQUILL_SYSTEM_ROOT");
    unsetenv ("MARQUILL_WINDOWS_BITS");
}

void TestSystem::setWindowsBits (int bits)
{
    setenv ("MARQUILL_WINDOWS_BITS", juce::String (bits).toRawUTF8(), 1);
}

MainContentComponent& TestSystem::createInstaller (PayloadBuilder& payload, const juce::String& commandLine)
{
    // The earlier installer's run is over, as its process would be: it lets go of the product.
    mainComponent = nullptr;
    // The table points into the payload's archive, so the builder must outlive the installer made
    // here.
    chunks = std::make_unique<PayloadChunks> (payload.chunks());
    mainComponent = std::make_unique<MainContentComponent> (commandLine, &lookAndFeel, *chunks,
                                                            slowListing (noDelay, walkDelayPerEntryMs), maker,
                                                            getEmbeddedUninstaller(), installerFile);
    return *mainComponent;
}

MainContentComponent& TestSystem::createInstaller (const juce::MemoryBlock& archive)
{
    mainComponent = nullptr;
    // The table below points into this copy, so the caller's block may go. The old component is
    // destroyed first because this assignment replaces the bytes it was reading.
    archiveBytes = archive;
    chunks = std::make_unique<PayloadChunks> (makePayloadChunks (archiveBytes.getData(), archiveBytes.getSize()));
    mainComponent = std::make_unique<MainContentComponent> (juce::String(), &lookAndFeel, *chunks,
                                                            slowListing (noDelay, walkDelayPerEntryMs), maker,
                                                            getEmbeddedUninstaller(), installerFile);
    return *mainComponent;
}

void TestSystem::agreeAndPrepare()
{
    mainComponent->handleCommandMessage (1);
}

bool TestSystem::runUntil (const std::function<bool()>& condition, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

std::vector<Page*> TestSystem::pagesOf (MainContentComponent& installer)
{
    std::vector<Page*> pages;

    for (auto* child : installer.getChildren())
        if (auto* page = dynamic_cast<Page*> (child))
            pages.push_back (page);

    return pages;
}

juce::TextEditor& TestSystem::setupLogOf (MainContentComponent& installer)
{
    return control<juce::TextEditor> (installer, "setupLog");
}

void TestSystem::press (MainContentComponent& installer, const juce::String& id)
{
    // The listener is called directly, not through a posted click, so a run it starts is already
    // under way when the wait begins.
    installer.buttonClicked (&button (installer, id));
    EXPECT_TRUE (waitForRun (installer)) << "the run started by " << id << " did not end";
}

bool TestSystem::waitForRun (MainContentComponent& installer, int timeoutMs)
{
    return runUntil ([&] { return ! installer.getSession().isRunning(); }, timeoutMs);
}

juce::File TestSystem::settingsFile() const
{
    return root()
        .getChildFile ("Users")
        .getChildFile (juce::SystemStats::getLogonName())
        .getChildFile ("AppData/Roaming/Orvessa/Marquill/Marquill.settings");
}

FolderLister TestSystem::slowListing (const std::atomic<int>& perFolderMs, const std::atomic<int>& perEntryMs)
{
    // The delays are captured by reference and must outlive the lister. With 5 ms a folder and 2
    // ms an entry, a folder of 10 entries takes at least 25 ms.
    return [&perFolderMs, &perEntryMs] (const juce::File& folder, std::vector<FileSystem::FolderEntry>& entries)
    {
        auto listed = FileSystem::listFolder (folder, entries);
        auto delay = perFolderMs.load() + perEntryMs.load() * (int) entries.size();
        auto end = juce::Time::getMillisecondCounter() + (juce::uint32) delay;

        // Short sleeps let a cancelled walk end within about a millisecond instead of serving the
        // whole delay.
        while (juce::Time::getMillisecondCounter() < end && ! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep (1);

        return listed;
    };
}

void TestSystem::write (const juce::File& file, const juce::String& content)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (content));
}
