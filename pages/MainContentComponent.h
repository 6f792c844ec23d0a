#pragma once

#include "app/CommandLineOptions.h"
#include "app/MarquillProperties.h"
#include "app/MyLookAndFeel.h"
#include "discovery/SearchFileThread.h"
#include "install/InstallEngine.h"
#include "payload/MakerIdentity.h"
#include "payload/PayloadArchive.h"
#include "platform/Platform.h"
#include "platform/RunLock.h"

#include <utility>

/** The installer's one screen and its hub: it owns the payload, the product values, the
    pages, the licence page, the progress box, the setup log and the settings, and drives
    the whole flow from its handlers on the message thread. It answers the engine's questions
    with its boxes and keeps the engine's lines in its setup log. */
class MainContentComponent final : public juce::Component,
                                   public juce::Button::Listener,
                                   private InstallReporter
{
public:
    MainContentComponent (juce::String commandLine, MyLookAndFeel* lookAndFeel,
                          const PayloadChunks& payloadChunks = getEmbeddedPayloadChunks(),
                          FolderLister folderLister = {},
                          MakerIdentity makerIdentity = getEmbeddedMakerIdentity());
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

    /** A window's title for the product: its title and what the program does with it ("Setup",
        "Uninstall"); the program's own name where the product has none. */
    static juce::String makeWindowTitle (const juce::String& fullName, const juce::String& productNameAdd,
                                         const juce::String& version, const juce::String& purpose);

    /** The title of the installer's window: the product's, else the installer's own. */
    juce::String getWindowTitle() const;

    /** Shows the pages and their buttons, which stay hidden while the licence covers them;
        a focus on the licence moves on to the first control of the pages. */
    void uncoverPages();

    /** Puts the keyboard focus where a user starts: "I Agree" on the licence, else the first
        control of the pages. */
    void focusDefaultControl();

    /** "Cancel" or the window's close button: ends the program at once, or, while the
        preparation, a plan or a run is under way, once its step in progress is over. */
    void userRequestedStop();

    /** The switches the command line gave. */
    const CommandLineOptions& getOptions() const noexcept { return options; }

    /** The run that the switches /SILENT, /VERYSILENT and /UNINSTALL ask for, started once the
        component is built: the licence accepted on the maker's behalf, the pages prepared and
        set as the switches say, then the installation or the removal without a confirmation.
        Every way out sets an exit code. Runs once; later calls do nothing. */
    void runUnattended();

    /** A condition that ends the program: a box with the title and message in a run with a
        person at the screen, a line of the setup log in an unattended one; then the exit code. */
    void reportFatal (const juce::String& title, const juce::String& message, int exitCode);

    //==============================================================================
    // The payload.
    std::unique_ptr<juce::InputStream> openPayloadEntry (const juce::String& name) const;
    juce::String readPayloadText (const juce::String& name) const;
    bool payloadHasPrefix (const juce::String& prefix) const;
    juce::int64 getTotalSizeOfEntries (const juce::String& prefix) const;
    const PayloadArchive& getPayload() const noexcept { return payload; }

    /** The maker this installer installs for: its folders and its library's files. */
    const MakerIdentity& getMakerIdentity() const noexcept { return maker; }

    /** Writes every entry below the prefix into the destination; empty on success, else the error. */
    juce::String extractPayloadFolder (const juce::String& prefix, const juce::File& destination);

    //==============================================================================
    // The setup log.
    void appendLog (const juce::String& text);
    void showSetupLog();
    static juce::String getSystemReport (const juce::String& newLine);

    /** The report's line on junctions made without administrator rights: whether the system
        refuses them in this process, and why not when it does not. */
    static juce::String describeRedirectionTrust (const Platform::RedirectionTrust& trust);

    //==============================================================================
    // The flow.
    InstallPlan buildInstallPlan (bool computeSizes);
    void runInstallation();
    void runUninstallation();

    /** The confirmation summary of a plan, as the install box shows it. */
    static juce::String describeInstallPlan (const InstallPlan& plan, bool& notEnoughSpace, juce::String& spaceReport);

    //==============================================================================
    class ProgressComponent;
    class LicenseScreen;
    class PluginLocationInstaller;
    class PlugLocationInstallerVST_32;
    class PlugLocationInstallerVST_64;
    class PlugLocationInstallerVST3_32;
    class PlugLocationInstallerVST3_64;
    class PlugLocationInstallerAAX_64;
    class LibraryInstaller;

    //==============================================================================
    juce::File programFilesFolder32;
    juce::File programFilesFolder64;
    juce::String productName;
    juce::String fullName;

    ProgressComponent& getProgressComponent() noexcept { return *progressComponent; }
    LicenseScreen* getLicenseScreen() noexcept { return licenseScreen.get(); }
    juce::OwnedArray<PluginLocationInstaller>& getPages() noexcept { return pages; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getInstallButton() noexcept { return installButton; }
    juce::TextButton& getUninstallButton() noexcept { return uninstallButton; }
    juce::DocumentWindow& getSetupLogWindow() noexcept { return setupLogWindow; }
    juce::TextEditor& getSetupLogEditor() noexcept { return setupLogEditor; }
    const juce::String& getSetupLogText() const noexcept { return setupLogText; }
    const juce::String& getProductNameAdd() const noexcept { return productNameAdd; }
    const juce::String& getVersion() const noexcept { return version; }
    juce::Drawable* getLogo() const noexcept { return logo.get(); }
    MarquillProperties& getProperties() noexcept { return properties; }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }

    /** How every search of the installer reads a folder. */
    const FolderLister& getFolderLister() const noexcept { return folderLister; }

    /** What plans, installs and removes the pages' items. */
    InstallEngine& getEngine() noexcept { return engine; }

    /** Tells the user something they should know before the run (a box, or a log line where
        nobody is there to read one); no failure. */
    void tellUser (const juce::String& title, const juce::String& message);

    /** The installation under way: what its pages change, as one whole. */
    InstallTransaction& getCurrentRun();

private:
    void log (const juce::String& line) override;
    int askRetryIgnoreCancel (const juce::String& message) override;
    bool askYesNo (const juce::String& title, const juce::String& message) override;
    void showNotice (const juce::String& title, const juce::String& message) override;
    void rememberFolder (const juce::String& settingsKey, const juce::String& folder) override;

    /** The maker's name, for the product's folder and its installed-apps entry. */
    juce::String getMakerName() const;

    bool handleCommandLine();
    void writeToLogFile (const juce::String& text);
    bool applySwitchesToPages();
    void showProgressWindow();
    bool unattendedInstallation();
    juce::String registerInstallation();

    /** The record of this product's installation, read where only administrators can have
        written it; the engine follows it while it is read. */
    void readTrustedRecord();

    /** Undoes or finishes what a run that was stopped half-way left. */
    void recoverInterruptedRun();

    /** What the licence covers: hidden while it shows. */
    std::vector<juce::Component*> getCoveredControls();

    void findProgramFilesFolders();
    void readProductValues();
    void reportMissingValue (const juce::String& message, int exitCode);

    /** Takes the product's lock for the rest of the process; false (with the end reported) when
        another run holds it or it cannot be made. */
    bool takeRunLock();

    void createPages();
    bool hasPluginPage() const;
    void reportNoPlugin();
    void readLogo();
    std::unique_ptr<juce::Drawable> createTextLogo() const;
    void installButtonClicked();
    void uninstallButtonClicked();
    bool isSkippedOnThisSystem (PluginLocationInstaller& page) const;

    /** What the user is told when two items that are to be installed would land on one path
        (one would replace the other); empty when every item has a path of its own. */
    juce::String describeSharedDestination();

    bool quitIfStopRequested();

    /** A stop asked for while a box was up (the window's close button still works then on
        Linux) is honoured on every way out of a handler, also when nothing was run. */
    struct ScopedStopCheck
    {
        explicit ScopedStopCheck (MainContentComponent& c) : owner (c) {}
        ~ScopedStopCheck() { owner.quitIfStopRequested(); }

        MainContentComponent& owner;
        JUCE_DECLARE_NON_COPYABLE (ScopedStopCheck)
    };
    void runPages (bool (PluginLocationInstaller::*step)(), const juce::String& canceledTitle,
                   const juce::String& finishedTitle);

    MakerIdentity maker;
    RunLock runLock;

    /** The two buttons that start work are on only between the end of the preparation and the
        end of the run, and never while other work is under way: a click on a button that looks
        ready and does nothing is lost on the user. */
    void updateWorkButtons();

    /** Marks work under way for its scope (nested scopes keep it marked), with the buttons off. */
    struct ScopedBusy
    {
        explicit ScopedBusy (MainContentComponent& c) : owner (c), wasBusy (std::exchange (c.busy, true))
        {
            owner.updateWorkButtons();
        }

        ~ScopedBusy()
        {
            owner.busy = wasBusy;
            owner.updateWorkButtons();
        }

        MainContentComponent& owner;
        bool wasBusy;
        JUCE_DECLARE_NON_COPYABLE (ScopedBusy)
    };

    std::unique_ptr<ProgressComponent> progressComponent;
    juce::String setupLogText;
    PayloadArchive payload;
    juce::String commandLine;
    CommandLineOptions options;
    std::unique_ptr<juce::FileOutputStream> logFile;
    /** What /SILENT shows: the progress box in a window of its own. */
    std::unique_ptr<juce::DocumentWindow> progressWindow;
    bool unattendedStarted = false;
    /** A question was answered with Cancel, by the user or by /SUPPRESSMSGBOXES. */
    bool answeredCancel = false;
    /** An error was reported during the run that still went on. */
    bool errorReported = false;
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

        /** Escape still means "Cancel", which a run meets at its next safe point. */
        bool keyPressed (const juce::KeyPress& key) override { return ! key.isKeyCode (juce::KeyPress::escapeKey); }
    };

    struct ScopedInputLock
    {
        explicit ScopedInputLock (InputShield& s) : shield (s), focusBefore (juce::Component::getCurrentlyFocusedComponent())
        {
            shield.setVisible (true);

            if (shield.isShowing())
                shield.grabKeyboardFocus();
        }

        ~ScopedInputLock()
        {
            shield.setVisible (false);

            // Back where the user was, say on "Install Now!" after a confirmation was declined.
            if (focusBefore != nullptr && focusBefore->isShowing() && focusBefore->isEnabled())
                focusBefore->grabKeyboardFocus();
        }

        InputShield& shield;
        juce::Component::SafePointer<juce::Component> focusBefore;
        JUCE_DECLARE_NON_COPYABLE (ScopedInputLock)
    };

    InputShield inputShield;
    juce::TextEditor setupLogEditor;
    juce::String productNameAdd;
    juce::String version;
    juce::String licenseText;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<LicenseScreen> licenseScreen;
    juce::OwnedArray<PluginLocationInstaller> pages;
    MarquillProperties properties;
    MyLookAndFeel* lookAndFeel;
    juce::ComponentAnimator animator;
    FolderLister folderLister;
    InstallEngine engine { payload, *this, folderLister };
    UninstallRecord machineRecord;
    std::unique_ptr<InstallTransaction> currentRun;
    bool busy = false;
    bool stopRequested = false;
    bool prepared = false;
    bool earlierItemsFound = false;
    bool runEnded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
