#include "pages/MainContentComponent.h"

#include "app/MarquillApplication.h"
#include "install/FileOperations.h"
#include "install/InstalledApps.h"
#include "pages/Confirmation.h"
#include "pages/LicenseScreen.h"
#include "pages/PluginLocationInstaller.h"
#include "pages/ProgressComponent.h"
#include "platform/Platform.h"

namespace
{
    const juce::Colour headerBlue (0xff001f36);

    /** The first control in Tab's round: the first page's switch. */
    void focusFirstControl (juce::Component& main)
    {
        if (auto traverser = main.createKeyboardFocusTraverser())
            if (auto* first = traverser->getDefaultComponent (&main))
                first->grabKeyboardFocus();
    }
}

MainContentComponent::MainContentComponent (juce::String commandLineToUse, MyLookAndFeel* lookAndFeelToUse,
                                            const PayloadChunks& payloadChunks, FolderLister folderListerToUse,
                                            MakerIdentity makerIdentity)
    : maker (std::move (makerIdentity)),
      progressComponent (std::make_unique<ProgressComponent>()),
      commandLine (std::move (commandLineToUse)),
      properties (maker.makerName),
      lookAndFeel (lookAndFeelToUse),
      folderLister (std::move (folderListerToUse))
{
    // Start-up may report several missing values, one box each: all of them are shown.
    const ScopedQuitDeferral showEveryBox;

    cancelButton.addListener (this);
    installButton.addListener (this);
    uninstallButton.addListener (this);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (installButton);
    addChildComponent (uninstallButton);
    updateWorkButtons();

    addChildComponent (setupLogEditor);
    setupLogEditor.setMultiLine (true, true);
    setupLogEditor.setFont (juce::Font (12.0f, juce::Font::plain));
    setupLogWindow.setBounds (100, 100, 400, 400);
    setupLogWindow.setContentNonOwned (&setupLogEditor, false);
    setupLogWindow.setResizable (true, true);

    // A refused command line ends the program before anything else is looked at.
    if (! handleCommandLine())
    {
        startupFailed = true;
        addChildComponent (*progressComponent);
        setSize (800, 600);
        return;
    }

    findProgramFilesFolders();

    payload.open (payloadChunks);

    setupLogText << payload.getListing();

    readProductValues();
    createPages();

    for (auto* page : pages)
        addAndMakeVisible (page);

    if (! Platform::isWindows64Bit())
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

    licenseText = readPayloadText ("metaData/license.txt");

    if (licenseText.isEmpty())
        reportMissingValue ("missing licenseTxt", 2003);

    // A product may come in any script: its texts are drawn with a font that has their glyphs.
    if (lookAndFeel != nullptr)
        lookAndFeel->useTypefaceCovering (licenseText + fullName + productNameAdd + version);

    licenseScreen = std::make_unique<LicenseScreen> (licenseText, this);
    addAndMakeVisible (*licenseScreen);

    for (auto* covered : getCoveredControls())
        covered->setVisible (false);

    readLogo();

    // Without a plug-in there is nothing to offer: said at once rather than after the licence.
    if (! hasPluginPage() && ! startupFailed)
        reportNoPlugin();

    addChildComponent (inputShield);
    addChildComponent (*progressComponent);
    setSize (800, 600);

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
    if (progressWindow != nullptr)
        progressWindow->clearContentComponent();

    // The editor is the log window's content but belongs to this component.
    setupLogWindow.clearContentComponent();
}

//==============================================================================
void MainContentComponent::log (const juce::String& line)
{
    appendLog (line);
}

int MainContentComponent::askRetryIgnoreCancel (const juce::String& message)
{
    return ::askRetryIgnoreCancel (
        message, options.answersQuestions(), [this] (auto& line) { appendLog (line); }, answeredCancel);
}

void MainContentComponent::showNotice (const juce::String& title, const juce::String& message)
{
    // The engine's notices all report errors; a run that had one is no success.
    errorReported = true;

    if (options.answersQuestions())
    {
        appendLog (title + ": " + message.replace ("\n", " "));
        return;
    }

    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, title, message, {});
}

void MainContentComponent::rememberFolder (const juce::String& settingsKey, const juce::String& folder)
{
    properties.setValue (settingsKey, folder);
}

juce::String MainContentComponent::extractPayloadFolder (const juce::String& prefix, const juce::File& destination)
{
    return engine.extractPayloadFolder (prefix, destination);
}

//==============================================================================
void MainContentComponent::findProgramFilesFolders()
{
    programFilesFolder32 = Platform::getGlobalApplicationsFolder();

    if (! Platform::isWindows64Bit())
        return;

    auto path = programFilesFolder32.getFullPathName();

    if (path.contains ("(x86)"))
    {
        juce::File withoutX86 (path.replace (" (x86)", "", true));
        programFilesFolder64 = withoutX86.isDirectory() ? withoutX86 : Platform::getDefaultProgramFiles64();
    }
}

void MainContentComponent::readProductValues()
{
    productName = readPayloadText ("metaData/productName.txt");

    // The name becomes part of every item's path: one that could name another place is no name.
    if (! FileOperations::isSafeFileName (productName))
        productName.clear();

    if (productName.isEmpty())
        reportMissingValue ("missing productName", 2000);

    fullName = readPayloadText ("metaData/FullName.txt");

    if (fullName.isEmpty())
        fullName = productName;

    productNameAdd = readPayloadText ("metaData/productNameAdd.txt");

    if (productNameAdd.isEmpty())
        reportMissingValue ("missing productNameAdd", 2001);

    version = readPayloadText ("metaData/version.txt");

    if (version.isEmpty())
        reportMissingValue ("missing version", 2002);

    setupLogText << "Version: " << version << "\n"
                 << "ProductName: " << productName << "\n"
                 << "FullName: " << fullName << "\n"
                 << "ProductNameAdd: " << productNameAdd << "\n";
}

void MainContentComponent::reportMissingValue (const juce::String& message, int exitCode)
{
    reportFatal ("Something went wrong", message, exitCode);
    startupFailed = true;
}

void MainContentComponent::reportFatal (const juce::String& title, const juce::String& message, int exitCode)
{
    if (options.isUnattended())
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

void MainContentComponent::createPages()
{
    // A page for each format the payload carries: makers ship without AAX (it needs its own
    // agreement) or without VST 2 (its SDK is no longer licensed to new makers).
    if (payloadHasPrefix ("ContentLibrary"))
        pages.add (new LibraryInstaller (*this));

    if (payloadHasPrefix ("VST 32bit"))
        pages.add (new PlugLocationInstallerVST_32 (*this));

    if (payloadHasPrefix ("VST 64bit"))
        pages.add (new PlugLocationInstallerVST_64 (*this));

    if (payloadHasPrefix ("VST3 32bit"))
        pages.add (new PlugLocationInstallerVST3_32 (*this));

    if (payloadHasPrefix ("VST3 64bit"))
        pages.add (new PlugLocationInstallerVST3_64 (*this));

    if (payloadHasPrefix ("AAX"))
        pages.add (new PlugLocationInstallerAAX_64 (*this));
}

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

    for (auto* layout : { "VST 32bit/%.dll", "VST 64bit/%.dll", "VST3 32bit/%.vst3 (a file or a bundle folder)",
                          "VST3 64bit/%.vst3 (a file or a bundle folder)", "AAX/%.aaxplugin/" })
        layouts.add (juce::String (layout).replace ("%", productName));

    reportFatal ("Internal Error",
                 "Please contact support:\n\nThis installer holds no plug-in; it needs one of:\n" +
                     layouts.joinIntoString ("\n") + "\n\nzip content:\n" + payload.getListing(),
                 ExitCodes::missingItem);
}

void MainContentComponent::readLogo()
{
    auto stream = openPayloadEntry ("metaData/logo.svg");

    if (stream != nullptr)
    {
        juce::MemoryOutputStream data (256);
        data.writeFromInputStream (*stream, -1);
        logo = juce::Drawable::createFromImageData (data.getData(), data.getDataSize());
    }

    if (logo == nullptr)
        logo = createTextLogo();

    if (stream == nullptr)
        reportMissingValue ("missing logo", 2004);
}

std::unique_ptr<juce::Drawable> MainContentComponent::createTextLogo() const
{
    // Rubik has Latin, Greek and Cyrillic glyphs only; other names are drawn in the default font.
    auto rubik = lookAndFeel != nullptr ? lookAndFeel->boldItalicTypeface : nullptr;
    juce::Font font (rubik != nullptr && MyLookAndFeel::countMissingGlyphs (*rubik, fullName) == 0
                         ? juce::Font (rubik)
                         : juce::Font());

    if (font.getHeight() != 30.0f)
        font.setHeight (30.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, fullName, 0.0f, 30.0f);

    juce::Path outline;
    glyphs.createPath (outline);

    auto textLogo = std::make_unique<juce::DrawablePath>();
    textLogo->setPath (outline);
    textLogo->setFill (juce::Colours::white);
    return textLogo;
}

//==============================================================================
std::unique_ptr<juce::InputStream> MainContentComponent::openPayloadEntry (const juce::String& name) const
{
    return payload.openEntry (name);
}

juce::String MainContentComponent::readPayloadText (const juce::String& name) const
{
    return payload.readText (name);
}

bool MainContentComponent::payloadHasPrefix (const juce::String& prefix) const
{
    return payload.hasPrefix (prefix);
}

juce::int64 MainContentComponent::getTotalSizeOfEntries (const juce::String& prefix) const
{
    return payload.getTotalSizeOfEntries (prefix);
}

//==============================================================================
void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (headerBlue);

    g.setFont (juce::Font (16.0f, juce::Font::plain));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawFittedText (productNameAdd + " " + version, 0, 80, 800, 20, juce::Justification::centred, -1, 0.0f);

    if (logo != nullptr)
        logo->drawWithin (g, juce::Rectangle<float> (100.0f, 20.0f, 600.0f, 50.0f), juce::RectanglePlacement::centred,
                          1.0f);
}

void MainContentComponent::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    if (licenseScreen != nullptr)
    {
        auto t = juce::jmin (h, 100);
        licenseScreen->setBounds (0, t, w, h - t);
    }

    cancelButton.setBounds (10, h - 90, w / 2 - 15, 80);
    installButton.setBounds (w / 2 + 5, h - 90, w / 2 - 15, 80);
    uninstallButton.setBounds (w - 100, 80, 90, 20);

    auto rowHeight = (h - 200) / 3;

    for (int i = 0; i < pages.size(); ++i)
        pages[i]->setBounds (i % 2 == 0 ? 10 : w / 2 + 5, 110 + rowHeight * (i / 2), w / 2 - 15, rowHeight - 10);

    if (progressWindow == nullptr)
        progressComponent->setBounds (juce::Rectangle<int> (400, 100).withCentre ({ w / 2, h / 2 }));

    juce::Rectangle<int> pageArea;

    for (auto* page : pages)
        pageArea = pageArea.getUnion (page->getBounds());

    inputShield.setBounds (pageArea);
}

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

    if (licenseScreen != nullptr && licenseScreen->hasKeyboardFocus (true))
        focusFirstControl (*this);
}

void MainContentComponent::focusDefaultControl()
{
    if (licenseScreen != nullptr && licenseScreen->isVisible())
    {
        if (licenseScreen->agreeButton.isShowing())
            licenseScreen->agreeButton.grabKeyboardFocus();

        return;
    }

    focusFirstControl (*this);
}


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
    juce::StringArray parts { fullName, productNameAdd, version };
    parts.removeEmptyStrings();
    return parts.joinIntoString (" ");
}

juce::String MainContentComponent::getWindowTitle() const
{
    return makeWindowTitle (fullName, productNameAdd, version, "Setup");
}

void MainContentComponent::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isCtrlDown() && event.mods.isAltDown())
        showSetupLog();
}

//==============================================================================
bool MainContentComponent::isSkippedOnThisSystem (PluginLocationInstaller& page) const
{
    return page.is64Bit() && ! Platform::isWindows64Bit();
}

bool MainContentComponent::quitIfStopRequested()
{
    if (! stopRequested)
        return false;

    stopRequested = false;
    quitApplication();
    return true;
}

void MainContentComponent::handleCommandMessage (int)
{
    const ScopedBusy preparing (*this);
    recoverInterruptedRun();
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

    auto plan = buildInstallPlan (false);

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

void MainContentComponent::updateWorkButtons()
{
    auto ready = prepared && ! busy && ! runEnded;
    installButton.setEnabled (ready);
    uninstallButton.setEnabled (ready && earlierItemsFound);
}

InstallPlan MainContentComponent::buildInstallPlan (bool computeSizes)
{
    InstallPlan plan;
    auto n = pages.size();

    for (int i = 0; i < n; ++i)
    {
        auto* page = pages[i];

        if (isSkippedOnThisSystem (*page))
            continue;

        progressComponent->setProgress ((float) i / (float) n);

        if (page->enableSwitch.getToggleState())
            page->addToInstallPlan (plan, computeSizes);
    }

    progressComponent->setProgress (1.0f);
    return plan;
}

void MainContentComponent::userRequestedStop()
{
    // Quitting at once would end every nested loop of the work under way, which would then go
    // on unseen, with its questions answered unasked. The work stops at its next safe point.
    if (busy)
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

    // The work runs inside this handler while the message loop keeps turning, so these
    // buttons can be clicked again meanwhile; such a click must not start a second run.
    if (busy)
        return;

    if (button == &installButton)
        installButtonClicked();
    else if (button == &uninstallButton)
        uninstallButtonClicked();
}

void MainContentComponent::installButtonClicked()
{
    const ScopedStopCheck stopOnReturn (*this);
    const ScopedBusy working (*this);
    const ScopedInputLock pagesLocked (inputShield);
    auto plan = buildInstallPlan (true);

    if (quitIfStopRequested())
        return;

    bool notEnoughSpace = false;
    juce::String spaceReport;
    auto summary = describeInstallPlan (plan, notEnoughSpace, spaceReport);

    if (notEnoughSpace)
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Not Enough Space!",
                                           spaceReport + "\n" + summary, {});
        return;
    }

    if (juce::AlertWindow::showOkCancelBox (
            juce::MessageBoxIconType::QuestionIcon, "Please confirm the installation settings:",
            summary + "\n" + spaceReport + "\n", "Install Now!", "Cancel", nullptr, nullptr))
        runInstallation();
}

void MainContentComponent::uninstallButtonClicked()
{
    const ScopedStopCheck stopOnReturn (*this);
    const ScopedBusy working (*this);
    const ScopedInputLock pagesLocked (inputShield);
    auto plan = buildInstallPlan (false);

    if (quitIfStopRequested())
        return;

    juce::String message;

    if (! plan.filesToReplace.isEmpty())
        message = "The following files will be removed:\n" + joinLines (plan.filesToReplace) + "\n";

    if (juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Uninstalling: ", message,
                                            "Uninstall Now!", "Cancel", nullptr, nullptr))
        runUninstallation();
}

InstallTransaction& MainContentComponent::getCurrentRun()
{
    // An item installed outside a run of the pages is a run of its own, journalled nowhere.
    if (currentRun == nullptr)
        currentRun = std::make_unique<InstallTransaction> (juce::File(), UninstallRecord(), static_cast<InstallReporter&> (*this));

    return *currentRun;
}

void MainContentComponent::readTrustedRecord()
{
    auto recordFile = UninstallRecord::getRecordFile (UninstallRecord::getProductFolder (getMakerName(), productName));
    machineRecord = {};

    // Only a record that nobody but the administrators can have written decides what goes.
    auto trusted = InstalledApps::isTrustedRecord (recordFile) && machineRecord.load (recordFile);
    engine.setRecord (trusted ? &machineRecord : nullptr);
}

void MainContentComponent::recoverInterruptedRun()
{
    InstalledApps::recoverInterruptedRun (
        UninstallRecord::getRecordFile (UninstallRecord::getProductFolder (getMakerName(), productName)), *this);
}

void MainContentComponent::runInstallation()
{
    // The product's folder is made safe before anything lands in it (the library's default
    // folder lies there, and the run's journal goes into its record).
    auto productFolder = UninstallRecord::getProductFolder (getMakerName(), productName);
    juce::StringArray made;

    for (auto f = productFolder; ! f.exists() && ! f.isSymbolicLink() && f.getParentDirectory() != f;
         f = f.getParentDirectory())
        made.insert (0, f.getFullPathName());

    auto listed = InstalledApps::secureProductFolder (productFolder);
    auto recordFile = UninstallRecord::getRecordFile (productFolder);
    readTrustedRecord();

    UninstallRecord earlier;

    if (! listed || ! InstalledApps::isTrustedRecord (recordFile) || ! earlier.load (recordFile))
    {
        earlier = {};
        earlier.makerName = getMakerName();
        earlier.productName = productName;
    }

    currentRun = std::make_unique<InstallTransaction> (listed ? recordFile : juce::File(), earlier,
                                                        static_cast<InstallReporter&> (*this));
    currentRun->addMadeFolders (made);
    runPages (&PluginLocationInstaller::install, "Installation canceled!", "Installation has finished!");
}

void MainContentComponent::runUninstallation()
{
    readTrustedRecord();
    runPages (&PluginLocationInstaller::uninstall, "Uninstallation canceled!", "Uninstallation has finished!");
}

void MainContentComponent::runPages (bool (PluginLocationInstaller::*step)(), const juce::String& canceledTitle,
                                     const juce::String& finishedTitle)
{
    const ScopedBusy working (*this);
    auto n = pages.size();

    for (int i = 0; i < n; ++i)
    {
        auto* page = pages[i];

        if (isSkippedOnThisSystem (*page))
            continue;

        progressComponent->setProgress ((float) i / (float) n);

        // A stop asked for during the run: the item in progress was finished, no further
        // item is touched, and the run ends as a cancelled one does.
        auto stopped = std::exchange (stopRequested, false);

        if (stopped || ! (page->*step)())
        {
            // An installation stopped half-way is undone as a whole: every item as it was.
            if (step == &PluginLocationInstaller::install)
                getCurrentRun().rollBack();

            progressComponent->setProgress (1.0f);
            runEnded = true;

            if (unattendedStarted)
            {
                appendLog (canceledTitle);
                quitWithExitCode (stopped || answeredCancel ? ExitCodes::cancelled : ExitCodes::failed);
                return;
            }

            juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, canceledTitle, {}, {});
            quitApplication();
            return;
        }

        appendLog ({});
    }

    // The installed-apps list follows what is on the machine now.
    if (step == &PluginLocationInstaller::install)
    {
        auto error = registerInstallation();

        if (error.isNotEmpty())
            showNotice ("Error", error);
    }
    else
    {
        InstalledApps::forgetRemovedItems (
            UninstallRecord::getRecordFile (UninstallRecord::getProductFolder (getMakerName(), productName)), *this);
    }

    progressComponent->setProgress (1.0f);
    runEnded = true;
    updateWorkButtons();

    // A run that ends with a failure does not say it finished.
    auto endTitle = errorReported ? (step == &PluginLocationInstaller::install ? "Installation has failed!"
                                                                             : "Uninstallation has failed!")
                                  : finishedTitle;

    if (unattendedStarted)
    {
        appendLog (endTitle);
        quitWithExitCode (errorReported ? ExitCodes::failed : ExitCodes::success);
        return;
    }

    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, endTitle, {}, {});
    quitApplication();
}

//==============================================================================
juce::String MainContentComponent::getMakerName() const
{
    return maker.makerName;
}

bool MainContentComponent::handleCommandLine()
{
    options = CommandLineOptions::parse (commandLine);

    if (options.logFile != juce::File())
    {
        logFile = std::make_unique<juce::FileOutputStream> (options.logFile);

        if (logFile->openedOk() && logFile->setPosition (0) && logFile->truncate().wasOk())
        {
            writeToLogFile (getSystemReport ("\n") + "\nCommandLine:" + commandLine + "\n");
        }
        else
        {
            logFile = nullptr;
            reportFatal ("Something went wrong", "Could not create the log file:\n" + options.logFile.getFullPathName(),
                         ExitCodes::failed);
            return false;
        }
    }

    if (options.error.isNotEmpty())
    {
        // Never ignored in silence: an unattended caller reads the code and the log.
        reportFatal ("Invalid command line", options.error + "\n\n" + CommandLineOptions::getUsage(),
                     ExitCodes::invalidSwitch);
        return false;
    }

    if (options.showHelp)
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Marquill command line",
                                           CommandLineOptions::getUsage(), {});
        quitWithExitCode (ExitCodes::success);
        return false;
    }

    return true;
}

bool MainContentComponent::applySwitchesToPages()
{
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
    }

    return true;
}

void MainContentComponent::showProgressWindow()
{
    progressWindow = std::make_unique<juce::DocumentWindow> (fullName, juce::Colours::lightgrey,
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

    const juce::ScopedValueSetter<bool> working (busy, true);

    if (options.display != CommandLineOptions::Display::verySilent)
        showProgressWindow();

    if (! options.uninstall)
        appendLog ("The licence agreement is accepted on the maker's behalf (unattended run)");

    recoverInterruptedRun();

    auto n = pages.size();

    for (int i = 0; i < n; ++i)
    {
        progressComponent->setProgress ((float) i / (float) n);

        if (! pages[i]->preparePage())
            return;
    }

    progressComponent->setProgress (1.0f);

    if (! applySwitchesToPages())
        return;

    for (auto* page : pages)
        if (isSkippedOnThisSystem (*page) && page->enableSwitch.getToggleState())
            appendLog ("Not on 64-bit Windows: " + page->getDisplayName() + " is left out");

    if (options.uninstall)
    {
        auto plan = buildInstallPlan (false);
        appendLog ("The following files will be removed:\n" + joinLines (plan.filesToReplace));
        runUninstallation();
        return;
    }

    if (unattendedInstallation())
        runInstallation();
}

bool MainContentComponent::unattendedInstallation()
{
    auto plan = buildInstallPlan (true);
    bool notEnoughSpace = false;
    juce::String spaceReport;
    auto summary = describeInstallPlan (plan, notEnoughSpace, spaceReport);

    if (notEnoughSpace)
    {
        appendLog ("Not Enough Space!\n" + spaceReport + "\n" + summary);
        quitWithExitCode (ExitCodes::notEnoughSpace);
        return false;
    }

    appendLog (summary + "\n" + spaceReport);

    // Nobody is there to answer Retry for a folder that cannot be made: it ends the run before
    // any item is touched.
    for (auto* page : pages)
    {
        if (isSkippedOnThisSystem (*page) || ! page->enableSwitch.getToggleState())
            continue;

        auto folder = page->makeItem().folder;

        if (folder == juce::File() || folder.isDirectory())
            continue;

        appendLog ("Create Path: " + folder.getFullPathName());
        auto result = folder.createDirectory();

        if (result.failed())
        {
            appendLog ("Could not create the directory: " + folder.getFullPathName() + " " + result.getErrorMessage());
            quitWithExitCode (ExitCodes::failed);
            return false;
        }
    }

    return true;
}

juce::String MainContentComponent::registerInstallation()
{
    UninstallRecord record;
    record.makerName = getMakerName();
    record.productName = productName;
    record.fullName = fullName;
    record.productNameAdd = productNameAdd;
    record.version = version;
    payload.readEntry ("metaData/logo.svg", record.logo);

    for (auto* page : pages)
        if (page->itemInstalled)
            record.items.push_back (page->installedItem);

    auto& run = getCurrentRun();

    // Nothing installed is no installation to list; the run's journal goes all the same.
    if (record.items.empty())
    {
        run.finish (run.getEarlierRecord());
        return {};
    }

    auto uninstaller = getEmbeddedUninstaller();
    return InstalledApps::registerInstallation (record, run, uninstaller.data, uninstaller.size, *this);
}
