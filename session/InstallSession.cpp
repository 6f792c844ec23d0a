#include "session/InstallSession.h"

#include "install/InstalledApps.h"
#include "install/VersionOrder.h"
#include "platform/SystemFolders.h"
#include "session/Wording.h"

//==============================================================================
class InstallSession::Worker final : public juce::Thread
{
public:
    explicit Worker (std::function<void()> jobToRun) : juce::Thread ("Marquill run"), job (std::move (jobToRun)) {}

    ~Worker() override { waitForThreadToExit (-1); }

    void run() override { job(); }

private:
    std::function<void()> job;
};

//==============================================================================
InstallSession::InstallSession (MakerIdentity makerToUse, CommandLineOptions optionsToUse, SetupLog& logToUse,
                                UserQuestions& questionsToUse, Listener& listenerToUse, FolderLister listerToUse)
    : maker (std::move (makerToUse)),
      options (std::move (optionsToUse)),
      setupLog (logToUse),
      questions (questionsToUse),
      listener (listenerToUse),
      lister (std::move (listerToUse))
{
}

void InstallSession::setFileSearch (FileSearch searchWithWindow)
{
    // The window lives on the message thread; the run waits there for the walk's end.
    engine.setFileSearch (
        [this, windowed = std::move (searchWithWindow)] (juce::Array<juce::File>& results, int whatToLookFor,
                                                         juce::File folder, bool recursive, juce::String pattern,
                                                         bool followLinks, bool* wasCancelled, const FolderLister& folderLister)
        {
            struct Walk
            {
                juce::Array<juce::File> found;
                bool cancelled = true;
                int count = 0;
            };

            auto walk = onMessageThread<std::shared_ptr<Walk>> (
                [=]
                {
                    auto w = std::make_shared<Walk>();
                    w->count = windowed (w->found, whatToLookFor, folder, recursive, pattern, followLinks, &w->cancelled,
                                         folderLister);
                    return w;
                },
                std::make_shared<Walk>());

            results.addArray (walk->found);

            if (wasCancelled != nullptr)
                *wasCancelled = walk->cancelled;

            return walk->count;
        });
}

InstallSession::~InstallSession()
{
    abandoned = true;
    meter.requestStop();
    worker = nullptr;
    *alive = false;
}

//==============================================================================
template <typename Result>
Result InstallSession::onMessageThread (std::function<Result()> function, Result fallback)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return function();

    struct Pending
    {
        juce::WaitableEvent answered;
        Result result;
    };

    auto pending = std::make_shared<Pending>();
    pending->result = fallback;

    auto posted = juce::MessageManager::callAsync (
        [pending, function, stillAlive = alive]
        {
            if (*stillAlive)
                pending->result = function();

            pending->answered.signal();
        });

    if (! posted)
        return fallback;

    // The box may stay up for as long as the user likes; only the session's end stops the wait.
    while (! pending->answered.wait (100))
        if (abandoned)
            return fallback;

    return pending->result;
}

void InstallSession::onMessageThreadLater (std::function<void()> function)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        function();
        return;
    }

    juce::MessageManager::callAsync (
        [function = std::move (function), stillAlive = alive]
        {
            if (*stillAlive)
                function();
        });
}

//==============================================================================
void InstallSession::log (const juce::String& line)
{
    setupLog.append (line);
}

InstallReporter::Answer InstallSession::askRetryIgnoreCancel (const juce::String& message)
{
    auto answer = onMessageThread<UserQuestions::Answer> ([this, message] { return questions.askRetryIgnoreCancel (message); },
                                                          UserQuestions::Answer::cancel);

    switch (answer)
    {
        case UserQuestions::Answer::retry:
            return Answer::retry;
        case UserQuestions::Answer::ignore:
            return Answer::ignore;
        case UserQuestions::Answer::cancel:
            break;
    }

    answeredCancel = true;
    return Answer::cancel;
}

bool InstallSession::askYesNo (const juce::String& title, const juce::String& message)
{
    // Unattended, what needs a person's word is not done, and the run does not count as a success.
    if (! questions.isAttended())
        errorReported = true;

    return onMessageThread<bool> ([this, title, message] { return questions.askYesNo (title, message); }, false);
}

void InstallSession::showNotice (const juce::String& title, const juce::String& message)
{
    // The engine's notices all report errors; a run that had one is no success.
    errorReported = true;

    if (questions.isAttended())
        setupLog.writeToFile (title + ": " + message.replace ("\n", " ") + "\n");

    onMessageThread<bool> (
        [this, title, message]
        {
            questions.showMessage (title, message);
            return true;
        },
        false);
}

void InstallSession::rememberFolder (const juce::String& settingsKey, const juce::String& folder)
{
    onMessageThreadLater ([this, settingsKey, folder] { listener.rememberFolder (settingsKey, folder); });
}

//==============================================================================
void InstallSession::findProgramFilesFolders()
{
    programFiles32 = SystemFolders::getProgramFiles (SystemFolders::Bitness::bits32);
    programFiles64 = SystemFolders::getProgramFiles (SystemFolders::Bitness::bits64);
}

juce::File InstallSession::getProductFolder() const
{
    return UninstallRecord::getProductFolder (maker.makerName, product.name);
}

juce::File InstallSession::getRecordFile() const
{
    return UninstallRecord::getRecordFile (getProductFolder());
}

//==============================================================================
InstallPlan InstallSession::plan (const std::vector<SessionItem>& planned, bool computeSizes)
{
    InstallPlan result;
    meter.begin (0, (int) planned.size());

    for (auto& entry : planned)
    {
        if (! entry.skipped && entry.selected)
            engine.addToInstallPlan (entry.item, result, computeSizes);

        meter.finishItem();
    }

    meter.end();
    return result;
}

juce::String InstallSession::describeSharedDestination (const std::vector<SessionItem>& planned) const
{
    std::vector<std::pair<const SessionItem*, juce::String>> placed;

    for (auto& entry : planned)
    {
        if (entry.skipped || ! entry.selected)
            continue;

        auto destination = entry.item.getDestination();

        if (destination == juce::File())
            continue;

        // Windows ignores case in paths: two items whose paths differ only in case are one there.
        auto path = destination.getFullPathName();

        // A folder item is replaced and removed as a whole: an item inside it would go with it.
        auto isInside = [] (const juce::String& inner, const juce::String& outer)
        {
            auto prefix = outer.endsWithChar (juce::File::getSeparatorChar()) ? outer
                                                                             : outer + juce::File::getSeparatorString();
            return inner.startsWithIgnoreCase (prefix);
        };

        for (auto& [other, otherPath] : placed)
        {
            if (otherPath.equalsIgnoreCase (path))
                return other->displayName + " and " + entry.displayName + " would both be installed as:\n" + path +
                       "\n\nChoose another folder for one of them.";

            if (other->item.isFolder && isInside (path, otherPath))
                return entry.displayName + " would be installed inside " + other->displayName + ":\n" + path +
                       "\n\nChoose another folder for one of them.";

            if (entry.item.isFolder && isInside (otherPath, path))
                return other->displayName + " would be installed inside " + entry.displayName + ":\n" + otherPath +
                       "\n\nChoose another folder for one of them.";
        }

        // Nor may a folder item take the place of the folder that keeps the uninstaller and the record.
        auto productFolder = getProductFolder().getFullPathName();

        if (entry.item.isFolder && (path.equalsIgnoreCase (productFolder) || isInside (productFolder, path)))
            return entry.displayName + " would be installed over the folder that keeps the uninstaller:\n" + path +
                   "\n\nChoose another folder for it.";

        placed.emplace_back (&entry, path);
    }

    return {};
}

juce::String InstallSession::describeInstallPlan (const InstallPlan& plan, bool& notEnoughSpace, juce::String& spaceReport)
{
    juce::String summary;

    auto addSection = [&summary] (const juce::Array<juce::File>& files, const char* header)
    {
        if (! files.isEmpty())
            summary << header << joinLines (files) << "\n";
    };

    addSection (plan.directoriesToCreate, "The following directories will be created:\n");
    addSection (plan.filesToCreate, "The following files will be created:\n");
    addSection (plan.filesToReplace, "The following files will be replaced:\n");

    notEnoughSpace = false;
    spaceReport.clear();

    for (const auto& [key, space] : plan.volumeSpace)
    {
        // Signed division truncates toward zero, so only positive amounts round up.
        auto requiredMB = (space.requiredBytes + 999999) / 1000000;
        auto availableMB = (space.availableBytes + 999999) / 1000000;

        if (requiredMB < 0)
        {
            spaceReport << "Freed hard disk space on '" << key << "': " << describeMegabytes (requiredMB) << "\n";
            continue;
        }

        if (requiredMB > availableMB)
        {
            spaceReport << "Warning!:";
            notEnoughSpace = true;
        }

        spaceReport << "Required additional space on '" << key << "': " << describeMegabytes (requiredMB)
                    << "   Free space on disk: " << describeMegabytes (availableMB) << "\n";
    }

    return summary;
}

void InstallSession::recoverInterruptedRun (const juce::File& recordFile)
{
    InstalledApps::recoverInterruptedRun (recordFile, *this);
}

void InstallSession::readTrustedRecord (const juce::File& recordFile)
{
    machineRecord = {};

    // Only a record that nobody but the administrators can have written decides what goes.
    auto trusted = InstalledApps::isTrustedRecord (recordFile) && machineRecord.load (recordFile);
    engine.setRecord (trusted ? &machineRecord : nullptr);
}

InstallSession::Ending InstallSession::endBeforeTheRun (const juce::String& cancelledTitle) const
{
    Ending ending;

    // A stop asked for before anything changed (during the plan, or while a box was up) ends the
    // program: with a person at the screen at once, unattended as a cancelled run, so that the
    // caller reads 1602. Without a stop, the user is back on the pages.
    ending.programEnds = meter.isStopRequested();

    if (ending.programEnds && isUnattended())
    {
        ending.title = cancelledTitle;
        ending.exitCode = ExitCodes::cancelled;
    }

    return ending;
}

int InstallSession::cancelledExitCode() const
{
    return meter.isStopRequested() || answeredCancel ? ExitCodes::cancelled : ExitCodes::failed;
}

//==============================================================================
void InstallSession::start (std::vector<SessionItem> runItems, std::function<Ending()> work)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread() && ! running);

    worker = nullptr;
    items = std::move (runItems);
    installed.assign (items.size(), InstallItem());
    answeredCancel = false;
    errorReported = false;
    meter.clearStop();
    running = true;

    worker = std::make_unique<Worker> (
        [this, work = std::move (work)]
        {
            auto ending = work();
            meter.end();

            // The end is the owner's, on the message thread, once nothing of the run is left to do.
            juce::MessageManager::callAsync (
                [this, ending, stillAlive = alive]
                {
                    if (! *stillAlive)
                        return;

                    worker = nullptr;
                    running = false;
                    listener.sessionEnded (ending);
                });
        });

    worker->startThread();
}

void InstallSession::startInstallation (std::vector<SessionItem> runItems)
{
    start (std::move (runItems), [this] { return installationFlow(); });
}

void InstallSession::startUninstallation (std::vector<SessionItem> runItems, const juce::File& recordFile,
                                          RemovalConfirmation confirmation, bool wholeProduct)
{
    start (std::move (runItems), [this, recordFile, confirmation, wholeProduct]
           { return uninstallationFlow (recordFile, confirmation, wholeProduct); });
}

bool InstallSession::forEachItem (const std::function<InstallEngine::Step (const SessionItem&, int)>& step,
                                  bool& itemKept)
{
    for (int i = 0; i < (int) items.size(); ++i)
    {
        auto& entry = items[(size_t) i];

        if (entry.skipped)
            continue;

        // A stop asked for between items touches no further item.
        if (meter.isStopRequested())
            return false;

        if (entry.selected)
        {
            auto result = step (entry, i);

            if (result == InstallEngine::Step::cancelled)
                return false;

            if (result == InstallEngine::Step::done)
                onMessageThreadLater ([this, i] { listener.itemFinished (i); });

            itemKept = itemKept || result == InstallEngine::Step::failed;
        }

        meter.finishItem();
        setupLog.append ({});
    }

    return true;
}

//==============================================================================
bool InstallSession::mayReplaceInstalledVersion()
{
    auto found = InstalledApps::findInstalledVersion (getRecordFile(), maker.makerName, product.name);

    if (found.version.isEmpty())
        return true;

    auto order = VersionOrder::compare (product.version, found.version);
    auto installedVersion = found.version.trim();
    auto thisVersion = product.version.trim();
    auto what = order == VersionOrder::Order::older   ? "an older version"
                : order == VersionOrder::Order::same  ? "the same version, installed again as a repair"
                : order == VersionOrder::Order::newer ? "an upgrade"
                                                      : "another version";

    setupLog.append ("Installed Version: " + installedVersion + " (from " + found.source + "); " + thisVersion +
                     " is " + what);

    if (order != VersionOrder::Order::older || options.allowDowngrade)
        return true;

    auto message = "A newer version of " + product.fullName + " (" + installedVersion +
                   ") is installed. Replace it with " + thisVersion + "?";
    auto replace = onMessageThread<bool> (
        [this, message] { return questions.askYesNoDefaultNo ("A newer version is installed", message); }, false);

    if (! replace && isUnattended())
        setupLog.append ("Installation refused: " + product.fullName + " " + installedVersion +
                         " is newer than this installer's " + thisVersion + "; /ALLOWDOWNGRADE replaces it");

    return replace;
}

InstallSession::Ending InstallSession::installationFlow()
{
    auto backToPages = [this] { return endBeforeTheRun ("Installation canceled!"); };

    auto endUnattended = [] (int exitCode)
    {
        Ending ending;
        ending.programEnds = true;
        ending.exitCode = exitCode;
        return ending;
    };

    // Before anything is planned or touched: going back a version is the user's choice, not a
    // side effect of running the wrong installer.
    if (! mayReplaceInstalledVersion())
        return meter.isStopRequested() || ! isUnattended() ? backToPages()
                                                           : endUnattended (ExitCodes::newerVersionInstalled);

    auto planned = plan (items, true);

    if (meter.isStopRequested())
        return backToPages();

    if (auto shared = describeSharedDestination (items); shared.isNotEmpty())
    {
        if (isUnattended())
        {
            setupLog.append ("Two items in one place: " + shared.replace ("\n", " "));
            return endUnattended (ExitCodes::invalidSwitch);
        }

        onMessageThread<bool> (
            [this, shared]
            {
                questions.showMessage ("Two items in one place", shared);
                return true;
            },
            false);
        return backToPages();
    }

    bool notEnoughSpace = false;
    juce::String spaceReport;
    auto summary = describeInstallPlan (planned, notEnoughSpace, spaceReport);

    if (notEnoughSpace)
    {
        if (isUnattended())
        {
            setupLog.append ("Not Enough Space!\n" + spaceReport + "\n" + summary);
            return endUnattended (ExitCodes::notEnoughSpace);
        }

        onMessageThread<bool> (
            [this, spaceReport, summary]
            {
                questions.showMessage ("Not Enough Space!", spaceReport + "\n" + summary);
                return true;
            },
            false);
        return backToPages();
    }

    if (isUnattended())
    {
        setupLog.append (summary + "\n" + spaceReport);
    }
    else
    {
        auto confirmed = onMessageThread<bool> (
            [this, summary, spaceReport]
            {
                return questions.confirm ("Please confirm the installation settings:",
                                          summary + "\n" + spaceReport + "\n", "Install Now!");
            },
            false);

        // A stop asked for while the box was up meets the run at its first item: it ends as a
        // cancelled one, as the user who confirmed it expects to be told.
        if (! confirmed)
            return backToPages();
    }

    return runInstallation();
}

InstallSession::Ending InstallSession::runInstallation()
{
    // The product's folder is made safe before anything lands in it (the library's default
    // folder lies there, and the run's journal goes into its record).
    auto productFolder = getProductFolder();
    juce::StringArray made;

    for (auto f = productFolder; ! f.exists() && ! f.isSymbolicLink() && f.getParentDirectory() != f;
         f = f.getParentDirectory())
        made.insert (0, f.getFullPathName());

    auto listed = InstalledApps::secureProductFolder (productFolder);
    auto recordFile = UninstallRecord::getRecordFile (productFolder);
    readTrustedRecord (recordFile);

    UninstallRecord earlier;

    if (! listed || ! InstalledApps::isTrustedRecord (recordFile) || ! earlier.load (recordFile))
    {
        earlier = {};
        earlier.makerName = maker.makerName;
        earlier.productName = product.name;
    }

    InstallTransaction run (listed ? recordFile : juce::File(), earlier, *this);
    run.addMadeFolders (made);

    if (isUnattended() && ! makeItemFolders (run))
    {
        run.rollBack();
        Ending ending;
        ending.programEnds = true;
        ending.exitCode = ExitCodes::failed;
        return ending;
    }

    juce::int64 totalBytes = 0;
    int totalFiles = 0;

    for (auto& entry : items)
    {
        if (! entry.skipped && entry.selected)
        {
            totalBytes += engine.getPayloadSize (entry.item);
            totalFiles += engine.getPayloadFileCount (entry.item);
        }
    }

    meter.begin (totalBytes, (int) items.size(), totalFiles);

    bool itemKept = false;
    auto completed = forEachItem (
        [this, &run] (const SessionItem& entry, int index)
        {
            auto& result = installed[(size_t) index];
            result = {};
            auto step = engine.install (entry.item, run, result);

            // The record names only what is in place: a write the user went on without ("Ignore")
            // counts as handled for the run, but left nothing there.
            if (! result.hasRecordedFiles)
                result = {};

            return step;
        },
        itemKept);

    Ending ending;
    ending.programEnds = true;

    // Until the record names the new version, a stop still takes the whole run back.
    if (meter.isStopRequested())
        completed = false;

    if (! completed)
    {
        // An installation stopped half-way is undone as a whole: every item as it was.
        run.rollBack();
        ending.rolledBack = true;
        ending.title = "Installation canceled!";
        ending.exitCode = cancelledExitCode();

        // A damaged data file beside the installer was named in its own box already.
        if (auto* files = payload.getLibraryFiles(); files != nullptr && files->getDamaged().isNotEmpty())
        {
            ending.title = {};
            ending.exitCode = ExitCodes::libraryFileMissing;
        }

        return ending;
    }

    // The installed-apps list follows what is on the machine now.
    auto registered = registerInstallation (run);

    if (registered.failed())
        showNotice ("Error", registered.getErrorMessage());

    ending.title = errorReported ? "Installation has failed!" : "Installation has finished!";
    ending.exitCode = errorReported ? ExitCodes::failed : ExitCodes::success;
    return ending;
}

bool InstallSession::makeItemFolders (InstallTransaction& run)
{
    // Nobody is there to answer Retry for a folder that cannot be made: it ends the run before
    // any item is touched.
    for (auto& entry : items)
    {
        if (entry.skipped || ! entry.selected)
            continue;

        auto folder = entry.item.folder;

        if (folder == juce::File() || folder.isDirectory())
            continue;

        // They are the run's own, as those it makes itself: the journal names them before they
        // are made, so that they go with the run (even a stopped one), or with the uninstallation
        // once they are empty. Outermost first, item after item, so that a rollback (which goes
        // backwards) takes an item's folders before a parent they share.
        juce::StringArray missing;

        for (auto f = folder; ! f.exists() && ! f.isSymbolicLink() && f.getParentDirectory() != f;
             f = f.getParentDirectory())
            missing.insert (0, f.getFullPathName());

        setupLog.append ("Create Path: " + folder.getFullPathName());

        auto result = run.addMadeFolders (missing) ? folder.createDirectory()
                                                   : juce::Result::fail ("The record cannot be written.");

        if (result.failed())
        {
            setupLog.append ("Could not create the directory: " + folder.getFullPathName() + " " +
                             result.getErrorMessage());
            return false;
        }
    }

    return true;
}

InstallSession::Ending InstallSession::uninstallationFlow (const juce::File& recordFile,
                                                           RemovalConfirmation confirmation, bool wholeProduct)
{
    if (confirmation != RemovalConfirmation::alreadyDone)
    {
        auto planned = plan (items, false);

        if (confirmation == RemovalConfirmation::logOnly)
        {
            if (meter.isStopRequested())
                return endBeforeTheRun ("Uninstallation canceled!");

            setupLog.append ("The following files will be removed:\n" + joinLines (planned.filesToReplace));
        }
        else
        {
            juce::String message;

            if (! planned.filesToReplace.isEmpty())
                message = "The following files will be removed:\n" + joinLines (planned.filesToReplace) + "\n";

            auto confirmed =
                ! meter.isStopRequested()
                && onMessageThread<bool> ([this, message]
                                          { return questions.confirm ("Uninstalling: ", message, "Uninstall Now!"); },
                                          false);

            if (! confirmed || meter.isStopRequested())
                return endBeforeTheRun ("Uninstallation canceled!");
        }
    }

    readTrustedRecord (recordFile);
    meter.begin (0, (int) items.size());

    bool itemKept = false;
    auto completed = forEachItem ([this] (const SessionItem& entry, int) { return engine.uninstall (entry.item); },
                                  itemKept);

    // What is gone leaves the record, so that a second run asks only about the rest.
    auto allGone = InstalledApps::forgetRemovedItems (recordFile, *this);

    Ending ending;
    ending.programEnds = true;

    if (! completed)
    {
        ending.title = "Uninstallation canceled!";
        ending.exitCode = cancelledExitCode();
        return ending;
    }

    // An item kept (in use, and "Ignore") or an entry that could not go leaves the product
    // listed: a package manager must not be told that it is gone. The pages' removal takes
    // what the user chose, and the rest may stay.
    auto failed = errorReported || (wholeProduct && (itemKept || ! allGone));
    ending.title = failed ? "Uninstallation has failed!" : "Uninstallation has finished!";
    ending.exitCode = failed ? ExitCodes::failed : ExitCodes::success;
    return ending;
}

juce::Result InstallSession::registerInstallation (InstallTransaction& run)
{
    UninstallRecord record;
    record.makerName = maker.makerName;
    record.productName = product.name;
    record.fullName = product.fullName;
    record.productNameAdd = product.nameAdd;
    record.version = product.version;
    payload.readEntry ("metaData/logo.svg", record.logo);

    for (auto& item : installed)
        if (item.hasRecordedFiles)
            record.items.push_back (item);

    // Nothing installed is no installation to list; the run's journal goes all the same.
    if (record.items.empty())
    {
        run.finish (run.getEarlierRecord());
        return juce::Result::ok();
    }

    return InstalledApps::registerInstallation (record, run, uninstallerProgram.data, uninstallerProgram.size, *this);
}
