#pragma once

#include "discovery/FolderWalk.h"
#include "install/InstallEngine.h"
#include "install/RunMeter.h"
#include "install/UninstallRecord.h"
#include "payload/MakerIdentity.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadChunks.h"
#include "session/CommandLineOptions.h"
#include "session/SetupLog.h"
#include "session/UserQuestions.h"

#include <atomic>
#include <memory>
#include <vector>

/** One item of a run as the pages (or the uninstaller's record) chose it. */
struct SessionItem
{
    InstallItem item;

    /** As the user knows it ("VST3 64bit", "Corvane Content Library"). */
    juce::String displayName;

    /** The page's switch: an item switched off is left as it is. */
    bool selected = true;

    /** A 64-bit item on 32-bit Windows: never looked at. */
    bool skipped = false;
};

/** The product as its values name it. */
struct ProductValues
{
    juce::String name, fullName, nameAdd, version;
};

/** One installation or removal of one product, from the plan to its end, with no window of its
    own: it owns the payload, the product's values, the engine and the switches, and works on
    the items it is given. Its file work runs on a thread of its own, so that the screen stays
    alive whatever the size of an item; its questions are asked on the message thread, through
    the questions it was given, while the work waits for the answer. The screen, the unattended
    run and the uninstaller all drive it. */
class InstallSession final : private InstallReporter
{
public:
    /** How a run ended. */
    struct Ending
    {
        /** True when the program ends now; false when the user is back on the pages (a
            confirmation declined, a plan that cannot be carried out). */
        bool programEnds = false;

        /** What the end says ("Installation has finished!"); empty where the program ends
            without a word (a stop asked for before the run began). */
        juce::String title;

        int exitCode = ExitCodes::success;

        /** The installation was undone as a whole: nothing of it is in place. */
        bool rolledBack = false;
    };

    /** What the session tells its owner, always on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The item at this index of the run's items is in place, or removed. */
        virtual void itemFinished (int index) = 0;

        /** An item is in place in its folder: the folder is remembered for the next installation. */
        virtual void rememberFolder (const juce::String& settingsKey, const juce::String& folder) = 0;

        /** A run started with one of the start functions has ended. */
        virtual void sessionEnded (const Ending& ending) = 0;
    };

    InstallSession (MakerIdentity maker, CommandLineOptions options, SetupLog& log, UserQuestions& questions,
                    Listener& listener, FolderLister lister);

    /** A run still at work is stopped and waited for: it rolls back as a cancelled one does. */
    ~InstallSession() override;

    //==============================================================================
    PayloadArchive& getPayload() noexcept { return payload; }
    const PayloadArchive& getPayload() const noexcept { return payload; }
    const MakerIdentity& getMaker() const noexcept { return maker; }
    const CommandLineOptions& getOptions() const noexcept { return options; }
    const FolderLister& getFolderLister() const noexcept { return lister; }
    InstallEngine& getEngine() noexcept { return engine; }

    ProductValues product;

    /** The uninstaller program that an installation leaves beside the record. */
    PayloadChunk uninstallerProgram {};

    /** Where 32-bit and 64-bit programs go on this system; no 64-bit one on 32-bit Windows. */
    juce::File programFiles32, programFiles64;
    void findProgramFilesFolders();

    /** The product's folder below the common application data, where its record lies. */
    juce::File getProductFolder() const;
    juce::File getRecordFile() const;

    /** The walk with a window the user can cancel, which the session then runs on the message
        thread while its work waits; without one, walks run plainly where the work runs. */
    void setFileSearch (FileSearch searchWithWindow);

    //==============================================================================
    /** What installing (computeSizes) or removing the selected items would do; on the calling
        thread. */
    InstallPlan plan (const std::vector<SessionItem>& items, bool computeSizes);

    /** What the user is told when two items to be installed would land on one path (one would
        replace the other), when one would lie inside a folder item (which goes as a whole), or
        when a folder item would take the place of the product's own folder; empty when every
        item has a place of its own. */
    juce::String describeSharedDestination (const std::vector<SessionItem>& items) const;

    /** The confirmation's summary of a plan, and the space it needs per volume. */
    static juce::String describeInstallPlan (const InstallPlan& plan, bool& notEnoughSpace, juce::String& spaceReport);

    /** Undoes or finishes what a run that was stopped half-way left in the record's folder; on
        the calling thread. */
    void recoverInterruptedRun (const juce::File& recordFile);

    //==============================================================================
    /** Compares this version with the installed one (an older one goes only with the user's word
        or /ALLOWDOWNGRADE), plans the installation of the items, checks it, asks for the user's
        word (or, unattended, makes the items' folders), then installs them as one run, and lists
        the product. */
    void startInstallation (std::vector<SessionItem> items);

    /** How a removal is confirmed before it starts. */
    enum class RemovalConfirmation
    {
        ask,       // the plan's files in a box, with "Uninstall Now!"
        logOnly,   // the plan's files in the log (unattended)
        alreadyDone // the caller asked already
    };

    /** Removes the items, the record in the recordFile followed where it names their files, and
        keeps the record and the installed-apps entry to what is still in place. With
        wholeProduct (the uninstaller, which removes everything the record names), an item that
        stays or an entry that cannot go makes the removal a failed one. */
    void startUninstallation (std::vector<SessionItem> items, const juce::File& recordFile,
                              RemovalConfirmation confirmation, bool wholeProduct = false);

    /** Whether a run started above has not ended yet. */
    bool isRunning() const noexcept { return running; }

    /** Asks the run to stop: the item in progress stops within a moment and the run ends as a
        cancelled one (an installation rolled back). */
    void requestStop() noexcept { meter.requestStop(); }
    bool isStopRequested() const noexcept { return meter.isStopRequested(); }

    /** How far the run has come, for the progress box. */
    const RunMeter& getRunMeter() const noexcept { return meter; }

private:
    // The engine's, the transaction's and the installed-apps list's link to the user.
    void log (const juce::String& line) override;
    Answer askRetryIgnoreCancel (const juce::String& message) override;
    bool askYesNo (const juce::String& title, const juce::String& message) override;
    void showNotice (const juce::String& title, const juce::String& message) override;
    void rememberFolder (const juce::String& settingsKey, const juce::String& folder) override;
    RunMeter* getMeter() override { return &meter; }

    /** Runs the function on the message thread and waits for its result; the fallback where the
        message thread can no longer answer (the program is ending). */
    template <typename Result>
    Result onMessageThread (std::function<Result()> function, Result fallback);
    void onMessageThreadLater (std::function<void()> function);

    void start (std::vector<SessionItem> runItems, std::function<Ending()> work);

    Ending installationFlow();

    /** Whether this version may go where the installed one is: an older one only with the
        user's word or /ALLOWDOWNGRADE; the same one is a repair, another one an upgrade. */
    bool mayReplaceInstalledVersion();
    Ending uninstallationFlow (const juce::File& recordFile, RemovalConfirmation confirmation, bool wholeProduct);
    Ending runInstallation();

    /** An unattended run makes its items' folders before the first item, each named in the
        run's journal first; false (logged) when one cannot be made. */
    bool makeItemFolders (InstallTransaction& run);

    /** The engine's step on each item in turn; false when one ended the run. */
    bool forEachItem (const std::function<InstallEngine::Step (const SessionItem&, int index)>& step, bool& itemKept);

    /** The record of this product's installation, read where only administrators can have
        written it; the engine follows it while it is read. */
    void readTrustedRecord (const juce::File& recordFile);
    juce::Result registerInstallation (InstallTransaction& run);

    bool isUnattended() const { return options.isUnattended(); }
    int cancelledExitCode() const;
    Ending endBeforeTheRun (const juce::String& cancelledTitle) const;

    class Worker;

    MakerIdentity maker;
    CommandLineOptions options;
    SetupLog& setupLog;
    UserQuestions& questions;
    Listener& listener;
    FolderLister lister;
    PayloadArchive payload;
    InstallEngine engine { payload, *this, lister };
    UninstallRecord machineRecord;
    RunMeter meter;

    std::vector<SessionItem> items;
    std::vector<InstallItem> installed;
    std::unique_ptr<Worker> worker;
    std::atomic<bool> running { false };

    /** Set while the session is destroyed: the message thread answers no more questions. */
    std::atomic<bool> abandoned { false };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    // Touched by the worker only while a run is under way.
    bool answeredCancel = false;
    bool errorReported = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallSession)
};
