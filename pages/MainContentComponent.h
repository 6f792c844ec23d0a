#pragma once

#include "discovery/PluginFormats.h"
#include "session/MarquillProperties.h"
#include "pages/MyLookAndFeel.h"
#include "pages/ProductHeader.h"
#include "payload/MakerIdentity.h"
#include "payload/PayloadArchive.h"
#include "platform/RedirectionTrust.h"
#include "platform/RunLock.h"
#include "session/InstallSession.h"

#include <utility>

/** The installer's one screen: it owns the session, the pages, the licence page, the progress
    box, the setup log and the settings, lays them out and answers the user. The session does
    the work; the pages tell it what the user chose. */
class MainContentComponent final : public juce::Component,
                                   public juce::Button::Listener,
                                   private InstallSession::Listener
{
public:
    /** The window's size at 100 %; the gap around the buttons and pages; the height of the two
        large buttons; the size of the progress box in the middle. */
    static constexpr int windowWidth = 800, windowHeight = 600;
    static constexpr int margin = 10;
    static constexpr int buttonHeight = 80;
    static constexpr int progressWidth = 400, progressHeight = 100;

    /** The installer over its payload, for its maker, leaving that uninstaller; folders read
        through the lister (the system's listing when none is given). */
    MainContentComponent (juce::String commandLine, MyLookAndFeel* lookAndFeel, const PayloadChunks& payloadChunks,
                          FolderLister folderLister, MakerIdentity makerIdentity, PayloadChunk uninstaller,
                          juce::File installerFile = {});
    ~MainContentComponent() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleCommandMessage (int commandId) override;
    void buttonClicked (juce::Button* button) override;

    /** Return presses the default button ("I Agree" on the licence, else "Install Now!"),
        Escape the "Cancel" in view. */
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The product as its values name it: full name, edition and version ("Corvane Studio 1.6.047"). */
    juce::String getProductTitle() const;

    /** The title of the installer's window: the product's, else the installer's own. */
    juce::String getWindowTitle() const;

    /** Shows the pages and their buttons, which stay hidden while the licence covers them;
        a focus on the licence moves on to the first control of the pages. */
    void uncoverPages();

    /** Puts the keyboard focus where a user starts: "I Agree" on the licence, else the first
        control of the pages. */
    void focusDefaultControl();

    /** "Cancel" or the window's close button: ends the program at once; while the preparation
        is under way, once its step in progress is over; while a run is under way, it stops the
        run, which rolls back and ends as a cancelled one. */
    void userRequestedStop();

    /** The switches the command line gave. */
    const CommandLineOptions& getOptions() const noexcept { return session->getOptions(); }

    /** The run that the switches /SILENT, /VERYSILENT and /UNINSTALL ask for, started once the
        component is built: the licence accepted on the maker's behalf, the pages prepared and
        set as the switches say, then the installation or the removal without a confirmation.
        Every way out sets an exit code. Runs once; later calls do nothing. */
    void runUnattended();

    /** A condition that ends the program: a box with the title and message in a run with a
        person at the screen, a line of the setup log in an unattended one; then the exit code. */
    void reportFatal (const juce::String& title, const juce::String& message, int exitCode);

    /** Tells the user something they should know before the run (a box, or a log line where
        nobody is there to read one); no failure. */
    void tellUser (const juce::String& title, const juce::String& message);

    /** What installs, removes and plans: the payload, the product, the engine and the run. */
    InstallSession& getSession() noexcept { return *session; }
    const InstallSession& getSession() const noexcept { return *session; }

    /** The settings the pages remember their folders in. */
    MarquillProperties& getProperties() noexcept { return properties; }

    /** Fades the licence out. */
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }

    /** The items as the pages stand now, in the pages' order. */
    std::vector<SessionItem> collectItems();

    //==============================================================================
    // The setup log.
    void appendLog (const juce::String& text);
    void showSetupLog();
    static juce::String getSystemReport (const juce::String& newLine);

    /** The report's line on junctions made without administrator rights: whether the system
        refuses them in this process, and why not when it does not. */
    static juce::String describeRedirectionTrust (const Security::RedirectionTrust& trust);

    //==============================================================================
    class ProgressComponent;
    class LicenseScreen;
    class PluginLocationInstaller;
    template <PluginFormat::Key> class FormatPage;
    using PlugLocationInstallerVST_32 = FormatPage<PluginFormat::Key::vst2_32>;
    using PlugLocationInstallerVST_64 = FormatPage<PluginFormat::Key::vst2_64>;
    using PlugLocationInstallerVST3_32 = FormatPage<PluginFormat::Key::vst3_32>;
    using PlugLocationInstallerVST3_64 = FormatPage<PluginFormat::Key::vst3_64>;
    using PlugLocationInstallerAAX_64 = FormatPage<PluginFormat::Key::aax_64>;
    using LibraryInstaller = FormatPage<PluginFormat::Key::contentLibrary>;

private:
    // What the session tells the screen.
    void itemFinished (int index) override;
    void rememberFolder (const juce::String& settingsKey, const juce::String& folder) override;
    void sessionEnded (const InstallSession::Ending& ending) override;

    bool handleCommandLine();
    void writeToLogFile (const juce::String& text);
    bool applySwitchesToPages();
    void showProgressWindow();

    /** Where a run starts: the pages locked, the buttons off and the progress box following it. */
    void beginRun();

    /** What the licence covers: hidden while it shows. */
    std::vector<juce::Component*> getCoveredControls();

    void readProductValues();
    void reportMissingValue (const juce::String& message, int exitCode);

    /** Takes the product's lock for the rest of the process; false (with the end reported) when
        another run holds it or it cannot be made. */
    bool takeRunLock();

    /** Opens the library's data files beside the installer's file (by default this program's),
        when the payload names some; false, once the user has been told, when one is missing or
        short. */
    bool openLibraryFiles (juce::File installerFile);

    void createPages();
    bool hasPluginPage() const;
    void reportNoPlugin();
    void readLogo();
    void installButtonClicked();
    void uninstallButtonClicked();
    bool isSkippedOnThisSystem (PluginLocationInstaller& page) const;

    bool quitIfStopRequested();

    /** The two buttons that start work are on only between the end of the preparation and the
        end of the run, and never while other work is under way: a click on a button that looks
        ready and does nothing is lost on the user. */
    void updateWorkButtons();
    bool isBusy() const;

    /** Marks the preparation under way for its scope, with the buttons off. */
    struct ScopedBusy
    {
        explicit ScopedBusy (MainContentComponent& c) : owner (c), wasBusy (std::exchange (c.preparing, true))
        {
            owner.updateWorkButtons();
        }

        ~ScopedBusy()
        {
            owner.preparing = wasBusy;
            owner.updateWorkButtons();
        }

        MainContentComponent& owner;
        bool wasBusy;
        JUCE_DECLARE_NON_COPYABLE (ScopedBusy)
    };

    RunLock runLock;
    SetupLog setupLog;
    std::unique_ptr<UserQuestions> questions;
    std::unique_ptr<InstallSession> session;
    std::unique_ptr<ProgressComponent> progressComponent;
    juce::String setupLogText;
    juce::String commandLine;

    /** What /SILENT shows: the progress box in a window of its own. */
    std::unique_ptr<juce::DocumentWindow> progressWindow;
    bool unattendedStarted = false;

    /** Set once start-up has reported a missing product value and the program is ending. */
    bool startupFailed = false;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton installButton { "Install Now!" };
    juce::TextButton uninstallButton { "Uninstall" };

    /** The log's own window: its close button leaves it open, as a plain window's would. */
    class SetupLogWindow final : public juce::DocumentWindow
    {
    public:
        SetupLogWindow() : DocumentWindow ("Setup Log", juce::Colours::black, allButtons, true) {}
        void closeButtonPressed() override {}
    };

    SetupLogWindow setupLogWindow;

    /** Lies over the pages from the planning until the run ends, taking every click and key,
        so that the run works on exactly what the confirmation listed. */
    class InputShield final : public juce::Component
    {
    public:
        InputShield()
        {
            setWantsKeyboardFocus (true);
            setAccessible (false);
        }

        /** Escape still means "Cancel", which stops the run. */
        bool keyPressed (const juce::KeyPress& key) override { return ! key.isKeyCode (juce::KeyPress::escapeKey); }
    };

    void lockPages();
    void unlockPages();

    InputShield inputShield;
    juce::Component::SafePointer<juce::Component> focusBeforeRun;
    juce::TextEditor setupLogEditor;
    juce::String licenseText;
    ProductHeader header;
    std::unique_ptr<LicenseScreen> licenseScreen;
    juce::OwnedArray<PluginLocationInstaller> pages;
    MarquillProperties properties;
    MyLookAndFeel* lookAndFeel;
    juce::ComponentAnimator animator;
    bool preparing = false;
    bool stopRequested = false;
    bool prepared = false;
    bool earlierItemsFound = false;
    bool runEnded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
