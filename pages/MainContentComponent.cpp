#include "pages/MainContentComponent.h"

#include "pages/PageGrid.h"

#include "pages/QuitRequests.h"
#include "install/PathRules.h"
#include "install/InstalledApps.h"
#include "pages/AlertBoxes.h"
#include "pages/CommandLineAnswers.h"
#include "session/FixedAnswers.h"
#include "session/Wording.h"
#include "pages/LicenseScreen.h"
#include "pages/PluginLocationInstaller.h"
#include "pages/ProgressComponent.h"
#include "pages/SearchProgressWindow.h"
#include "platform/SystemFolders.h"

namespace
{
    const juce::Colour headerBlue (0xff001f36);

    /** The first control in Tab's round: the first page's switch. */
    void focusFirstControl (juce::Component& main)
    {
        // A window without a control that can take the focus leaves it where it is.
        if (auto traverser = main.createKeyboardFocusTraverser())
            if (auto* first = traverser->getDefaultComponent (&main))
                first->grabKeyboardFocus();
    }
}

MainContentComponent::MainContentComponent (juce::String commandLineToUse, MyLookAndFeel* lookAndFeelToUse,
                                            const PayloadChunks& payloadChunks, FolderLister folderListerToUse,
                                            MakerIdentity makerIdentity, PayloadChunk uninstaller,
                                            juce::File installerFile)
    : progressComponent (std::make_unique<ProgressComponent>()),
      commandLine (std::move (commandLineToUse)),
      properties (makerIdentity.makerName),
      lookAndFeel (lookAndFeelToUse)
{
    // Start-up may report several missing values, one box each: all of them are shown.
    const ScopedQuitDeferral showEveryBox;

    auto options = CommandLineOptions::parse (commandLine);

    if (options.answersQuestions())
        questions = std::make_unique<FixedAnswers> (setupLog);
    else
        questions = std::make_unique<AlertBoxes>();

    session = std::make_unique<InstallSession> (std::move (makerIdentity), options, setupLog, *questions, static_cast<InstallSession::Listener&> (*this),
                                                std::move (folderListerToUse));
    session->uninstallerProgram = uninstaller;
    session->setFileSearch (runSearch);

    setupLog.onLines = [this] (const juce::StringArray& lines)
    {
        if (setupLogEditor.isVisible())
        {
            setupLogEditor.setText (setupLogEditor.getText() + lines.joinIntoString ("\n") + "\n", true);
            setupLogEditor.moveCaretToEnd (false);
        }

        progressComponent->setStatusText (lines[lines.size() - 1]);
    };

    // Below everything else: the edition line never paints over the "Uninstall" button.
    addAndMakeVisible (header);

    cancelButton.setComponentID ("cancel");
    installButton.setComponentID ("install");
    uninstallButton.setComponentID ("uninstall");
    cancelButton.addListener (this);
    installButton.addListener (this);
    uninstallButton.addListener (this);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (installButton);
    addChildComponent (uninstallButton);
    updateWorkButtons();

    addChildComponent (setupLogEditor);
    setupLogEditor.setComponentID ("setupLog");
    setupLogEditor.setMultiLine (true, true);
    setupLogEditor.setFont (juce::Font (12.0f, juce::Font::plain));
    setupLogWindow.setBounds (100, 100, 400, 400);
    setupLogWindow.setContentNonOwned (&setupLogEditor, false);
    setupLogWindow.setResizable (true, true);
    progressComponent->setComponentID ("progress");

    // The payload is opened first (its directory only), so that even the help is titled after the
    // product; a refused command line ends the program before anything else is looked at.
    session->getPayload().open (payloadChunks);

    if (! handleCommandLine())
    {
        startupFailed = true;
        addChildComponent (*progressComponent);
        setSize (windowWidth, windowHeight);
        return;
    }

    session->findProgramFilesFolders();

    auto& payload = session->getPayload();

    // A library that travels beside the installer: before anything is looked at, every data file
    // must be there with its size. Its entries are then listed with the rest.
    auto libraryFilesOpened = openLibraryFiles (installerFile);
    setupLogText << payload.getListing();

    if (! libraryFilesOpened)
    {
        addChildComponent (*progressComponent);
        setSize (windowWidth, windowHeight);
        return;
    }

    readProductValues();

    // Before the pages look at the disk: another run may be changing it.
    if (! startupFailed && ! takeRunLock())
    {
        addChildComponent (*progressComponent);
        setSize (windowWidth, windowHeight);
        return;
    }

    createPages();

    for (auto* page : pages)
    {
        page->setComponentID (page->getSettingsKeySuffix());
        addAndMakeVisible (page);
    }

    if (! SystemFolders::isWindows64Bit())
        for (auto* page : pages)
            if (page->is64Bit())
                page->setEnabled (false);

    // Tab goes through the pages in their order, then the buttons from left to right; a
    // screen reader reads them in the same order.
    int focusOrder = 1;

    for (auto* page : pages)
    {
        page->labelControls();
        page->setExplicitFocusOrder (focusOrder++);
    }

    for (auto* button : { &uninstallButton, &cancelButton, &installButton })
        button->setExplicitFocusOrder (focusOrder++);

    setTitle (getProductTitle());
    setFocusContainerType (FocusContainerType::focusContainer);

    licenseText = payload.readText ("metaData/license.txt");

    if (licenseText.isEmpty())
        reportMissingValue ("missing licenseTxt", 2003);

    // A product may come in any script: its texts are drawn with a font that has their glyphs.
    auto& product = session->product;

    if (lookAndFeel != nullptr)
        lookAndFeel->useTypefaceCovering (licenseText + product.fullName + product.nameAdd + product.version);

    licenseScreen = std::make_unique<LicenseScreen> (licenseText, this);
    licenseScreen->setComponentID ("licence");
    addAndMakeVisible (*licenseScreen);

    for (auto* covered : getCoveredControls())
        covered->setVisible (false);

    readLogo();

    // Without a plug-in there is nothing to offer: said at once rather than after the licence.
    if (! hasPluginPage() && ! startupFailed)
        reportNoPlugin();

    addChildComponent (inputShield);
    addChildComponent (*progressComponent);
    setSize (windowWidth, windowHeight);

    writeToLogFile (setupLogText);

    if ((options.isUnattended() || options.uninstall) && ! startupFailed)
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<MainContentComponent> (this)]
            {
                if (safe != nullptr)
                    safe->runUnattended();
            });
}

MainContentComponent::~MainContentComponent()
{
    // A run still at work stops and rolls back before the pages it reports to go.
    session = nullptr;

    if (progressWindow != nullptr)
        progressWindow->clearContentComponent();

    // The editor is the log window's content but belongs to this component.
    setupLogWindow.clearContentComponent();
}

//==============================================================================
void MainContentComponent::itemFinished (int index)
{
    if (auto* page = pages[index])
        page->markFinished();
}

void MainContentComponent::rememberFolder (const juce::String& settingsKey, const juce::String& folder)
{
    properties.setValue (settingsKey, folder);
}

void MainContentComponent::sessionEnded (const InstallSession::Ending& ending)
{
    progressComponent->follow (nullptr);

    if (! ending.programEnds)
    {
        unlockPages();
        updateWorkButtons();
        return;
    }

    runEnded = true;
    updateWorkButtons();

    // An installation undone as a whole has nothing in place: no page says it is finished.
    if (ending.rolledBack)
        for (auto* page : pages)
            page->markFinished (false);

    if (unattendedStarted)
    {
        if (ending.title.isNotEmpty())
            appendLog (ending.title);

        quitWithExitCode (ending.exitCode);
        return;
    }

    if (ending.title.isNotEmpty())
        questions->showMessage (ending.title, {});

    // A data file found damaged during the run ends it with its code, as one found missing at
    // the start does; every other run with a person at the screen ends as it always did.
    if (ending.exitCode == ExitCodes::libraryFileMissing)
        quitWithExitCode (ending.exitCode);
    else
        quitApplication();
}

void MainContentComponent::readProductValues()
{
    auto& payload = session->getPayload();
    auto& product = session->product;
    product.name = payload.readText ("metaData/productName.txt");

    // The name becomes part of every item's path: one that could name another place is no name.
    if (! PathRules::isSafeFileName (product.name))
        product.name.clear();

    if (product.name.isEmpty())
        reportMissingValue ("missing productName", 2000);

    product.fullName = payload.readText ("metaData/FullName.txt");

    if (product.fullName.isEmpty())
        product.fullName = product.name;

    product.nameAdd = payload.readText ("metaData/productNameAdd.txt");

    if (product.nameAdd.isEmpty())
        reportMissingValue ("missing productNameAdd", 2001);

    product.version = payload.readText ("metaData/version.txt");

    if (product.version.isEmpty())
        reportMissingValue ("missing version", 2002);

    setupLogText << "Version: " << product.version << "\n"
                 << "ProductName: " << product.name << "\n"
                 << "FullName: " << product.fullName << "\n"
                 << "ProductNameAdd: " << product.nameAdd << "\n";
}

// For values the payload ought to hold. It returns to its caller, and startupFailed then keeps an
// unattended run from starting.
void MainContentComponent::reportMissingValue (const juce::String& message, int exitCode)
{
    reportFatal ("Something went wrong", message, exitCode);
    startupFailed = true;
}

void MainContentComponent::reportFatal (const juce::String& title, const juce::String& message, int exitCode)
{
    if (getOptions().isUnattended())
    {
        appendLog (title + ": " + message.replace ("\n", " "));
    }
    else
    {
        writeToLogFile (title + ": " + message + "\n");
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, title, message, {});
    }

    quitWithExitCode (exitCode);
}

bool MainContentComponent::openLibraryFiles (juce::File installerFile)
{
    auto& payload = session->getPayload();

    if (! payload.hasLibraryFiles())
        return true;

    // The installer's own file, whatever the user or the browser named it; its data files keep
    // the names it was built with.
    if (installerFile == juce::File())
        installerFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    auto installerName = installerFile.getFileName();
    auto problem = payload.openLibraryFiles (installerFile.getParentDirectory(), installerName);

    if (problem.isEmpty())
        return true;

    appendLog ("Missing or damaged data file: " + installerFile.getSiblingFile (problem).getFullPathName());
    reportFatal (LibraryFiles::problemTitle, LibraryFiles::describeProblem (problem, installerName),
                 ExitCodes::libraryFileMissing);
    startupFailed = true;
    return false;
}

bool MainContentComponent::takeRunLock()
{
    auto& product = session->product;
    auto result = runLock.acquire (session->getMaker().makerName, product.name);

    if (result == RunLock::Result::taken)
        return true;

    if (result == RunLock::Result::heldByAnotherRun)
        reportFatal (anotherRunTitle, describeAnotherRun (product.fullName), ExitCodes::anotherRunInProgress);
    else
        reportFatal ("Something went wrong", runLock.getError(), ExitCodes::failed);

    startupFailed = true;
    return false;
}

void MainContentComponent::createPages()
{
    // A page for each format the payload carries: makers ship without AAX (it needs its own
    // agreement) or without VST 2 (its SDK is no longer licensed to new makers).
    for (auto& format : getPluginFormats())
        if (session->getPayload().hasPrefix (format.payloadFolder))
            pages.add (new PluginLocationInstaller (*this, format));
}

// A content library alone does not count as something to install.
bool MainContentComponent::hasPluginPage() const
{
    for (auto* page : pages)
        if (! page->isContentLibrary())
            return true;

    return false;
}

void MainContentComponent::reportNoPlugin()
{
    juce::StringArray layouts;

    for (auto& format : getPluginFormats())
        if (! format.isLibrary())
            layouts.add (format.describeLayout (session->product.name));

    reportFatal ("Internal Error",
                 "Please contact support:\n\nThis installer holds no plug-in; it needs one of:\n" +
                     layouts.joinIntoString ("\n") + "\n\nzip content:\n" + session->getPayload().getListing(),
                 ExitCodes::missingItem);
}

void MainContentComponent::readLogo()
{
    auto stream = session->getPayload().openEntry ("metaData/logo.svg");
    std::unique_ptr<juce::Drawable> picture;

    if (stream != nullptr)
    {
        juce::MemoryOutputStream data (256);
        data.writeFromInputStream (*stream, -1);
        picture = juce::Drawable::createFromImageData (data.getData(), data.getDataSize());
    }

    auto& product = session->product;
    header.setProduct (std::move (picture), product.fullName, product.nameAdd + " " + product.version, lookAndFeel);

    if (stream == nullptr)
        reportMissingValue ("missing logo", 2004);
}

//==============================================================================
void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (headerBlue);

}

void MainContentComponent::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    if (licenseScreen != nullptr)
    {
        auto t = juce::jmin (h, ProductHeader::height);
        licenseScreen->setBounds (0, t, w, h - t);
    }

    juce::StringArray formatNames;

    for (auto* page : pages)
        formatNames.add (page->getFormatName());

    PageGrid grid (formatNames, getLocalBounds(), ProductHeader::height, margin, buttonHeight);
    auto buttonsHeight = grid.getButtonHeight();

    header.setBounds (0, 0, w, ProductHeader::height);
    cancelButton.setBounds (margin, h - margin - buttonsHeight, w / 2 - margin - margin / 2, buttonsHeight);
    installButton.setBounds (w / 2 + margin / 2, h - margin - buttonsHeight, w / 2 - margin - margin / 2, buttonsHeight);
    uninstallButton.setBounds (w - 100, 80, 90, 20);

    for (int i = 0; i < pages.size(); ++i)
        pages[i]->setBounds (grid.getPageBounds()[(size_t) i]);

    if (progressWindow == nullptr)
        progressComponent->setBounds (juce::Rectangle<int> (progressWidth, progressHeight).withCentre ({ w / 2, h / 2 }));

    juce::Rectangle<int> pageArea;

    for (auto* page : pages)
        pageArea = pageArea.getUnion (page->getBounds());

    inputShield.setBounds (pageArea);
}

// Hiding and showing use this one list, so they cannot drift apart. The uninstall button is not in
// it, because handleCommandMessage shows it later.
std::vector<juce::Component*> MainContentComponent::getCoveredControls()
{
    std::vector<juce::Component*> covered { &cancelButton, &installButton };

    for (auto* page : pages)
        covered.push_back (page);

    return covered;
}

void MainContentComponent::uncoverPages()
{
    for (auto* covered : getCoveredControls())
        covered->setVisible (true);

    // The focus is moved only if the licence screen has it. The controls are made visible first,
    // since a hidden one cannot take the focus.
    if (licenseScreen != nullptr && licenseScreen->hasKeyboardFocus (true))
        focusFirstControl (*this);
}

void MainContentComponent::focusDefaultControl()
{
    if (licenseScreen != nullptr && licenseScreen->isVisible())
    {
        // While the licence is up the pages are hidden, so the focus goes to "I Agree" or stays
        // where it is.
        if (licenseScreen->agreeButton.isShowing())
            licenseScreen->agreeButton.grabKeyboardFocus();

        return;
    }

    focusFirstControl (*this);
}


// Gets the keys that the focused control left unused and sends them to the buttons of whichever
// screen is in front.
bool MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    auto onLicense = licenseScreen != nullptr && licenseScreen->isVisible();

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        (onLicense ? licenseScreen->cancelButton : cancelButton).triggerClick();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        auto& defaultButton = onLicense ? licenseScreen->agreeButton : installButton;

        // Return counts as used even when the button is disabled, for example before the pages are
        // prepared, so it does not travel further.
        if (defaultButton.isShowing() && defaultButton.isEnabled())
            defaultButton.triggerClick();

        return true;
    }

    return false;
}

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

juce::String MainContentComponent::getProductTitle() const
{
    auto& product = session->product;
    juce::StringArray parts { product.fullName, product.nameAdd, product.version };
    parts.removeEmptyStrings();
    return parts.joinIntoString (" ");
}

juce::String MainContentComponent::getWindowTitle() const
{
    auto& product = session->product;
    return makeWindowTitle (product.fullName, product.nameAdd, product.version, "Setup");
}

void MainContentComponent::mouseDown (const juce::MouseEvent& event)
{
    // Ctrl and Alt with a click on the window's own surface, such as the header, open the setup
    // log.
    if (event.mods.isCtrlDown() && event.mods.isAltDown())
        showSetupLog();
}

//==============================================================================
bool MainContentComponent::isSkippedOnThisSystem (PluginLocationInstaller& page) const
{
    return page.is64Bit() && ! SystemFolders::isWindows64Bit();
}

// Takes up a pending stop. A true result means that the quit is under way and the caller has to
// return at once.
bool MainContentComponent::quitIfStopRequested()
{
    if (! stopRequested)
        return false;

    // Cleared first, so one request leads to one quit.
    stopRequested = false;
    quitApplication();
    return true;
}

void MainContentComponent::handleCommandMessage (int)
{
    const ScopedBusy busyPreparing (*this);
    session->recoverInterruptedRun (session->getRecordFile());
    auto n = pages.size();

    for (int i = 0; i < n; ++i)
    {
        progressComponent->setProgress ((float) i / (float) n);

        if (quitIfStopRequested())
            return;

        // A page whose item is missing has asked for the end: preparing on would run further
        // searches and boxes while the quit ends their loops.
        if (! pages[i]->preparePage() || quitIfStopRequested())
            return;
    }

    progressComponent->setProgress (1.0f);

    if (! applySwitchesToPages())
        return;

    auto plan = session->plan (collectItems(), false);

    if (quitIfStopRequested())
        return;

    uninstallButton.setVisible (true);
    earlierItemsFound = ! plan.filesToReplace.isEmpty();
    prepared = true;

    // The searches' progress windows may have taken the focus with them: a keyboard user
    // starts on the pages again, at the first page's switch.
    if (isShowing() && ! hasKeyboardFocus (true))
        focusFirstControl (*this);
}

bool MainContentComponent::isBusy() const
{
    return preparing || session->isRunning();
}

void MainContentComponent::updateWorkButtons()
{
    auto ready = prepared && ! isBusy() && ! runEnded;
    installButton.setEnabled (ready);
    uninstallButton.setEnabled (ready && earlierItemsFound);
}

std::vector<SessionItem> MainContentComponent::collectItems()
{
    std::vector<SessionItem> items;

    for (auto* page : pages)
        items.push_back ({ page->makeItem(), page->getDisplayName(), page->enableSwitch.getToggleState(),
                           isSkippedOnThisSystem (*page) });

    return items;
}

void MainContentComponent::userRequestedStop()
{
    // A run meets the stop within a moment and ends as a cancelled one; once it has ended, its
    // last box is up, and the answer to it ends the program. Quitting at once during the
    // preparation would end the nested loops of its searches, which would then go on unseen: it
    // stops at its next safe point.
    if (session->isRunning())
    {
        session->requestStop();

        // A question the run waits on is answered as its Cancel, a walk's window as cancelled:
        // the stop must not wait for the user to answer a box first.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    }
    else if (runEnded)
        return;
    else if (preparing)
        stopRequested = true;
    else
        quitApplication();
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        userRequestedStop();
        return;
    }

    // A click that reaches a button while other work is under way must not start a second run.
    if (isBusy() || runEnded)
        return;

    if (button == &installButton)
        installButtonClicked();
    else if (button == &uninstallButton)
        uninstallButtonClicked();
}

void MainContentComponent::lockPages()
{
    focusBeforeRun = juce::Component::getCurrentlyFocusedComponent();
    inputShield.setVisible (true);

    if (inputShield.isShowing())
        inputShield.grabKeyboardFocus();
}

void MainContentComponent::unlockPages()
{
    inputShield.setVisible (false);

    // Back where the user was, say on "Install Now!" after a confirmation was declined.
    if (focusBeforeRun != nullptr && focusBeforeRun->isShowing() && focusBeforeRun->isEnabled())
        focusBeforeRun->grabKeyboardFocus();
}

void MainContentComponent::beginRun()
{
    lockPages();
    progressComponent->follow (&session->getRunMeter());
    updateWorkButtons();
}

void MainContentComponent::installButtonClicked()
{
    auto items = collectItems();
    session->startInstallation (std::move (items));
    beginRun();
}

void MainContentComponent::uninstallButtonClicked()
{
    auto items = collectItems();
    session->startUninstallation (std::move (items), session->getRecordFile(),
                                  InstallSession::RemovalConfirmation::ask);
    beginRun();
}

void MainContentComponent::tellUser (const juce::String& title, const juce::String& message)
{
    appendLog (title + ": " + message.replace ("\n", " "));

    if (questions->isAttended())
        questions->showMessage (title, message);
}

//==============================================================================
bool MainContentComponent::handleCommandLine()
{
    auto& options = getOptions();

    if (options.logFile != juce::File())
    {
        if (setupLog.openFile (options.logFile))
        {
            writeToLogFile (getSystemReport ("\n") + "\nCommandLine:" + commandLine + "\n");
        }
        else
        {
            reportFatal ("Something went wrong", "Could not create the log file:\n" + options.logFile.getFullPathName(),
                         ExitCodes::failed);
            return false;
        }
    }

    // The product's values are read (and judged) after the command line; its help is titled after
    // the product all the same.
    auto& payload = session->getPayload();
    auto fullName = payload.readText ("metaData/FullName.txt");

    if (fullName.isEmpty())
        fullName = payload.readText ("metaData/productName.txt");

    auto title = makeWindowTitle (fullName, payload.readText ("metaData/productNameAdd.txt"),
                                  payload.readText ("metaData/version.txt"), "Setup");
    return answerHelpOrRefusal (options, CommandLineOptions::getUsage(), setupLog, title);
}

bool MainContentComponent::applySwitchesToPages()
{
    auto& options = getOptions();
    juce::StringArray named (options.components);

    for (auto& folder : options.folders)
        named.addIfNotAlreadyThere (folder.first);

    for (auto& component : named)
    {
        bool found = false;

        for (auto* page : pages)
            found = found || CommandLineOptions::getComponentOfPage (page->getSettingsKeySuffix()) == component;

        if (! found)
        {
            reportFatal ("Invalid command line", "This installer holds no component \"" + component + "\"",
                         ExitCodes::invalidSwitch);
            return false;
        }
    }

    for (auto* page : pages)
    {
        auto component = CommandLineOptions::getComponentOfPage (page->getSettingsKeySuffix());

        if (options.hasComponents)
            page->enableSwitch.setToggleState (options.isComponentSelected (component), juce::dontSendNotification);

        auto folder = options.folders.find (component);

        if (folder != options.folders.end())
            page->folderChooser.setCurrentFile (folder->second, false, juce::dontSendNotification);

        if (options.desktopIcon && page->format.isProgram())
            page->desktopShortcut.setToggleState (true, juce::dontSendNotification);
    }

    return true;
}

void MainContentComponent::showProgressWindow()
{
    progressWindow = std::make_unique<juce::DocumentWindow> (session->product.fullName, juce::Colours::lightgrey,
                                                             juce::DocumentWindow::minimiseButton);
    progressWindow->setUsingNativeTitleBar (true);
    progressWindow->setContentNonOwned (progressComponent.get(), true);
    progressWindow->centreWithSize (progressWindow->getWidth(), progressWindow->getHeight());
    progressWindow->setVisible (true);
}

void MainContentComponent::runUnattended()
{
    if (std::exchange (unattendedStarted, true) || startupFailed)
        return;

    auto& options = getOptions();

    {
        const ScopedBusy busyPreparing (*this);

        if (options.display != CommandLineOptions::Display::verySilent)
            showProgressWindow();

        if (! options.uninstall)
            appendLog ("The licence agreement is accepted on the maker's behalf (unattended run)");

        session->recoverInterruptedRun (session->getRecordFile());

        for (auto* page : pages)
            if (! page->preparePage())
                return;

        if (! applySwitchesToPages())
            return;

        for (auto* page : pages)
            if (isSkippedOnThisSystem (*page) && page->enableSwitch.getToggleState())
                appendLog ("Not on 64-bit Windows: " + page->getDisplayName() + " is left out");
    }

    // A stop asked for during the preparation ends the run before it changes anything.
    if (stopRequested)
    {
        appendLog (options.uninstall ? "Uninstallation canceled!" : "Installation canceled!");
        quitWithExitCode (ExitCodes::cancelled);
        return;
    }

    if (options.uninstall)
        session->startUninstallation (collectItems(), session->getRecordFile(),
                                      InstallSession::RemovalConfirmation::logOnly);
    else
        session->startInstallation (collectItems());

    progressComponent->follow (&session->getRunMeter());
}
