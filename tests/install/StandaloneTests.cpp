/*
 * Installs a payload with a standalone program through the pages, by unattended command lines and
 * by driving the install engine directly, then checks what is on disk: the program's files, its
 * shortcuts, the uninstall record and the entry in the list of installed apps. The fixture's path
 * helpers build on one another from the system's folders, and a shortcut is checked by comparing
 * one string, describe() of the link, with toProgram(). Runs follow one another on the same
 * folders, so a test closes the installer by clearing mainComponent before the next run and makes
 * a new DialogResponder where it wants to count boxes from zero. The removal is mostly started by
 * the command that the entry itself holds, so that string is tested along with its effect.
 */
#include "InstalledAppsEntryFixture.h"
#include "pages/UninstallerComponent.h"
#include "platform/Shortcuts.h"

/** A product with a standalone program: the program's folder below the maker's in Program Files,
    its shortcuts, the record that names them and the removal that follows it. */
class Standalone : public InstalledAppsEntry
{
public:
    // The three files have different sizes (5000, 700 and 7 bytes), so a size is enough to tell
    // that the right one landed. They are also the three files that the record is expected to list
    // for the folder item.
    static PayloadBuilder productWithProgram()
    {
        auto payload = PayloadBuilder::product ("Corvane");
        payload.folder ("Standalone 64bit/");
        payload.folder ("Standalone 64bit/Resources/");
        payload.file ("Standalone 64bit/Corvane.exe", PayloadBuilder::bytes (5000, 'e'));
        payload.file ("Standalone 64bit/Helper.dll", PayloadBuilder::bytes (700, 'h'));
        payload.text ("Standalone 64bit/Resources/readme.txt", "read me");
        return payload;
    }

    // The level the page proposes and the /DIR_STANDALONE_64 switch replaces. The product's own
    // folder is added below whichever folder is chosen, so C:\My Apps leads to My Apps/Corvane.
    juce::File makerFolder() const { return programFiles().getChildFile ("Orvessa"); }
    juce::File programFolder() const { return makerFolder().getChildFile ("Corvane"); }
    juce::File program() const { return programFolder().getChildFile ("Corvane.exe"); }
    // The Start menu shared by every account lies below the common application data, not in a
    // user's profile.
    juce::File startMenu() const { return commonAppData().getChildFile ("Microsoft/Windows/Start Menu/Programs"); }
    // The link sits in a subfolder named after the maker. A run may have to make that subfolder,
    // so the tests also check that it goes once it is empty.
    juce::File startMenuLink() const { return startMenu().getChildFile ("Orvessa/" + fullName + ".lnk"); }
    juce::File desktopLink() const { return root().getChildFile ("Users/Public/Desktop/" + fullName + ".lnk"); }

    /** What a link leads to, as the shell reads it: target, working folder and icon, or "(no link)". */
    static juce::String describe (const juce::File& link)
    {
        Shortcuts::Link read;

        // A link that cannot be read gives a text that no description of a real link equals, so a
        // comparison fails with a readable message.
        if (! Shortcuts::read (link, read))
            return "(no link)";

        // Three parts joined by " | ", the icon with its index after a comma. The separator
        // matters: one test cuts the text at the first " | " to get the target alone.
        return read.target.getFullPathName() + " | " + read.workingFolder.getFullPathName() + " | " +
               read.icon.getFullPathName() + "," + juce::String (read.iconIndex);
    }

    // The same shape as describe() gives: the program as target, its own folder as working folder,
    // and the program's first icon, index 0.
    juce::String toProgram() const
    {
        return program().getFullPathName() + " | " + programFolder().getFullPathName() + " | " +
               program().getFullPathName() + ",0";
    }

    // The link's file name without its extension. The 32-bit program's link adds " (32-bit)" to
    // it.
    juce::String fullName = "Corvane";
};

TEST_F (Standalone, TheProgramIsInstalledWithItsStartMenuShortcutRecordedAndTheUninstallerRemovesItAll)
{
    installInteractively (productWithProgram());

    // The page holds the maker's folder, one level above the one the program goes into. Checking
    // program() below then shows that the last level was added by the run.
    EXPECT_EQ (page ("Standalone_64").folderChooser.getCurrentFile(), makerFolder())
        << "the maker's folder is proposed";
    EXPECT_EQ (program().getSize(), 5000);
    EXPECT_EQ (programFolder().getChildFile ("Helper.dll").getSize(), 700);
    EXPECT_EQ (programFolder().getChildFile ("Resources/readme.txt").loadFileAsString(), "read me");

    EXPECT_EQ (describe (startMenuLink()), toProgram());
    EXPECT_FALSE (desktopLink().exists()) << "the box was not ticked";
    // Box 0 is the confirmation shown before anything is written. It names the program's folder as
    // one line, not its files, with the shortcut on the line right after it.
    auto confirmation = dialogs->getBoxes()[0].message;
    EXPECT_TRUE (confirmation.contains ("The following files will be created:\n")) << confirmation;
    EXPECT_TRUE (
        confirmation.contains (programFolder().getFullPathName() + "\n" + startMenuLink().getFullPathName() + "\n"))
        << confirmation;

    UninstallRecord record;
    ASSERT_TRUE (record.load (recordFile()));
    auto* item = record.findItem (programFolder());
    // The checks below go through this pointer, so a missing item has to end the test here instead
    // of only being reported.
    ASSERT_NE (item, nullptr);
    EXPECT_TRUE (item->isFolder);
    EXPECT_EQ (item->program, "Corvane.exe");
    // Fatal for the same reason: index 0 is read next. One shortcut, because only the Start menu's
    // was made.
    ASSERT_EQ (item->shortcuts.size(), 1u);
    EXPECT_EQ (item->shortcuts[0].link, startMenuLink());
    EXPECT_EQ (item->shortcuts[0].size, startMenuLink().getSize()) << "its bytes are recorded, as a file's are";
    // Corvane.exe, Helper.dll and Resources/readme.txt. The Resources folder is not counted as a
    // file.
    EXPECT_EQ (item->files.size(), 3u);

    // The list shows the program's icon, not the uninstaller's.
    EXPECT_EQ (entry()["DisplayIcon"], program().getFullPathName() + ",0");

    // The installer is closed before the uninstaller opens the same record.
    mainComponent = nullptr;

    // The uninstaller's question names the program's folder and its shortcut.
    {
        // A new responder starts with no boxes, so box 0 below is the uninstaller's question and
        // not the installer's confirmation.
        dialogs = std::make_unique<DialogResponder>();
        // Cancel answers the question, so the window must finish after this single box. The actual
        // removal is left to the quiet command further down.
        dialogs->thenPress ("Cancel");
        UninstallerComponent window ({}, recordFile());
        window.run();
        // The window can still be running when run() returns, so the test waits for it and fails
        // if the limit passes first.
        EXPECT_TRUE (runUntil ([&] { return ! window.isRunning(); }, 60000));
        ASSERT_EQ (dialogs->getBoxes().size(), 1u);
        EXPECT_TRUE (dialogs->getBoxes()[0].message.contains (programFolder().getFullPathName() + "\n" +
                                                              startMenuLink().getFullPathName() + "\n"))
            << dialogs->getBoxes()[0].message;
    }

    // The command is read from the entry just before it runs, because a successful removal deletes
    // the entry. Running the stored string also shows that its path and switches work as written.
    EXPECT_EQ (runCommand (entry()["QuietUninstallString"]), ExitCodes::success);

    EXPECT_FALSE (programFolder().exists());
    EXPECT_FALSE (makerFolder().exists()) << "the installation made it, and it is empty";
    EXPECT_FALSE (startMenuLink().exists());
    EXPECT_FALSE (startMenuLink().getParentDirectory().exists()) << "the maker's Start-menu folder is empty";
    EXPECT_TRUE (startMenu().isDirectory()) << "the Start menu itself stays";
    EXPECT_TRUE (entry().empty());
}

TEST_F (Standalone, TheDesktopShortcutComesWhenThePageOrTheSwitchAsksForItAndGoesWhenNoLongerAsked)
{
    // Ticked on the page, as a user does it.
    dialogs = std::make_unique<DialogResponder>();
    start (productWithProgram());
    // The reference points into the installer's own page, so it may be used only while this
    // mainComponent lives.
    auto& box = control<juce::ToggleButton> (page ("Standalone_64"), "desktop");
    EXPECT_EQ (box.getTitle(), "Desktop shortcut for Standalone 64bit");
    EXPECT_FALSE (box.getToggleState());
    // The box's click callbacks are not called, so the shortcut can appear only if the run reads
    // the box's state itself.
    box.setToggleState (true, juce::dontSendNotification);
    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (describe (desktopLink()), toProgram());
    EXPECT_EQ (describe (startMenuLink()), toProgram());

    // Unattended without the switch: the earlier desktop shortcut goes, the Start menu's stays.
    EXPECT_EQ (runUnattended (productWithProgram(), "/VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=standalone_64"), 0);
    // An unattended run takes the absence of the switch as "not wanted" and does not carry the
    // earlier tick over.
    EXPECT_FALSE (desktopLink().exists());
    EXPECT_EQ (describe (startMenuLink()), toProgram());
    UninstallRecord record;
    ASSERT_TRUE (record.load (recordFile()));
    ASSERT_NE (record.findItem (programFolder()), nullptr);
    // The first run made two shortcuts. The one left here is the Start menu's, so the record has
    // dropped the desktop's along with the file.
    EXPECT_EQ (record.findItem (programFolder())->shortcuts.size(), 1u);

    // With it, into a folder of the command line's.
    mainComponent = nullptr;
    // The quotes enclose the whole switch because the folder's name has a space. The drive C:
    // stands for root(), so the program is expected in root()/My Apps/Corvane.
    EXPECT_EQ (runUnattended (productWithProgram(),
                              "/VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=standalone_64 /DESKTOPICON "
                              "\"/DIR_STANDALONE_64=C:\\My Apps\""),
               0);
    auto elsewhere = root().getChildFile ("My Apps/Corvane");
    EXPECT_TRUE (elsewhere.getChildFile ("Corvane.exe").existsAsFile());
    // The same three parts as toProgram(), built by hand because programFolder() still names the
    // copy in Program Files.
    auto toElsewhere = elsewhere.getChildFile ("Corvane.exe").getFullPathName() + " | " + elsewhere.getFullPathName() +
                       " | " + elsewhere.getChildFile ("Corvane.exe").getFullPathName() + ",0";
    EXPECT_EQ (describe (desktopLink()), toElsewhere);
    EXPECT_EQ (describe (startMenuLink()), toElsewhere) << "the shortcuts lead to the newest copy";

    // The quiet uninstallation takes both copies, their shortcuts and the folders the runs made,
    // those the unattended runs made before they began among them.
    mainComponent = nullptr;
    EXPECT_EQ (runCommand (entry()["QuietUninstallString"]), ExitCodes::success);
    // This folder came from the command line, yet it goes as well: a run made it, and nothing is
    // left in it.
    EXPECT_FALSE (root().getChildFile ("My Apps").exists());
    EXPECT_FALSE (makerFolder().exists());
    EXPECT_FALSE (desktopLink().exists());
    EXPECT_FALSE (startMenuLink().getParentDirectory().exists());
    EXPECT_TRUE (desktopLink().getParentDirectory().isDirectory()) << "the desktop itself stays";
}

TEST_F (Standalone, ARunThatIsCancelledOrFailsLeavesNoNewShortcutAndKeepsTheEarlierOne)
{
    // An earlier shortcut of that name (an older installer's), and a desktop that cannot take one.
    write (startMenuLink(), "an earlier shortcut");
    // With a file at this path there can be no folder of that name, so creating the desktop link
    // below it has to fail. The Start menu's shortcut is not affected by it.
    write (root().getChildFile ("Users/Public/Desktop"), "a file where the desktop folder belongs");

    dialogs = std::make_unique<DialogResponder>();
    start (productWithProgram());
    control<juce::ToggleButton> (page ("Standalone_64"), "desktop").setToggleState (true, juce::dontSendNotification);
    // The first answer is for the confirmation, the second for the error about the desktop link.
    // The third box reports the end of the run.
    dialogs->thenPress ("Install Now!").thenPress ("Cancel Installation");
    clickInstall();

    auto titles = dialogs->getTitles().joinIntoString ("|");
    EXPECT_EQ (titles, "Please confirm the installation settings:|An error has occurred|Installation canceled!");
    EXPECT_TRUE (
        dialogs->getBoxes()[1].message.contains ("Could not create the file:\n" + desktopLink().getFullPathName()))
        << dialogs->getBoxes()[1].message;
    // The run asked for a shortcut of the same name, so this text is still here only if the
    // earlier file was kept or put back.
    EXPECT_EQ (startMenuLink().loadFileAsString(), "an earlier shortcut");
    EXPECT_FALSE (programFolder().exists());
    EXPECT_FALSE (makerFolder().exists());
    // The one entry is the earlier shortcut itself. A leftover of the run beside it would raise
    // the count to 2.
    EXPECT_EQ (startMenuLink().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no staged or aside copy is left";

    // A run that fails after its shortcut was made (the uninstaller cannot be put in place) takes
    // it back too, and the Start-menu folder it made.
    startMenuLink().getParentDirectory().deleteRecursively();
    // With the blocking file gone, the desktop link is no longer what makes the next run fail.
    root().getChildFile ("Users/Public/Desktop").deleteFile();
    // Writing a file below it turns "Uninstall" into a folder with something in it, which stands
    // in the uninstaller's way.
    write (productFolder().getChildFile ("Uninstall/in the way"));
    mainComponent = nullptr;
    // Without /COMPONENTS the default selection is installed. /DESKTOPICON asks for the second
    // shortcut too, so both have to be gone after the failure.
    EXPECT_EQ (runUnattended (productWithProgram(), "/VERYSILENT /SUPPRESSMSGBOXES /DESKTOPICON"), ExitCodes::failed);
    EXPECT_FALSE (program().exists());
    EXPECT_FALSE (startMenuLink().exists());
    EXPECT_FALSE (startMenuLink().getParentDirectory().exists());
    EXPECT_FALSE (desktopLink().exists());
}

TEST_F (Standalone, TheProgramIsFoundWhereTheRecordOrTheRememberedFolderPutsIt)
{
    // The switch names this folder, and the page must later show this one again, not the Corvane
    // folder inside it.
    auto apps = root().getChildFile ("Apps");
    EXPECT_EQ (runUnattended (productWithProgram(), "/VERYSILENT \"/DIR_STANDALONE_64=C:\\Apps\""), 0);
    ASSERT_TRUE (apps.getChildFile ("Corvane/Corvane.exe").existsAsFile());
    mainComponent = nullptr;

    // The record names the folder, whatever the settings say.
    settingsFile().deleteFile();
    dialogs = std::make_unique<DialogResponder>();
    start (productWithProgram());
    EXPECT_EQ (page ("Standalone_64").folderChooser.getCurrentFile(), apps);
    // The folder alone would not tell which source supplied it, so the log line is checked as
    // well.
    EXPECT_TRUE (setupLogOf (*mainComponent).getText().contains ("Program found in the installation record"));
    mainComponent = nullptr;

    // Without a record, the remembered folder that holds the program.
    recordFile().deleteFile();
    {
        // The block ends the object's life before the next installer starts and looks for the
        // setting.
        MarquillProperties properties (maker.makerName);
        // The settings file was deleted above, so the remembered folder is written by hand. It is
        // the folder above the program's, as on the page.
        properties.setValue ("InstallLocation_Standalone_64", apps.getFullPathName());
    }

    dialogs = std::make_unique<DialogResponder>();
    start (productWithProgram());
    EXPECT_EQ (page ("Standalone_64").folderChooser.getCurrentFile(), apps);
    EXPECT_TRUE (setupLogOf (*mainComponent).getText().contains ("Program found in old location"));
}

TEST_F (Standalone, BothWidthsGetShortcutsOfTheirOwnAndAShortcutTheUserPointedElsewhereStays)
{
    auto payload = productWithProgram();
    payload.folder ("Standalone 32bit/");
    // The same file name as the 64-bit program but 4000 bytes instead of 5000. Only the folder and
    // the link's name keep the two apart.
    payload.file ("Standalone 32bit/Corvane.exe", PayloadBuilder::bytes (4000, 'x'));
    EXPECT_EQ (runUnattended (payload, "/VERYSILENT /SUPPRESSMSGBOXES"), 0);

    auto program32 = programFilesX86().getChildFile ("Orvessa/Corvane/Corvane.exe");
    // Both links share the maker's Start-menu folder, so without the suffix one would overwrite
    // the other.
    auto link32 = startMenuLink().getSiblingFile (fullName + " (32-bit).lnk");
    EXPECT_EQ (describe (startMenuLink()), toProgram());
    EXPECT_EQ (describe (link32), program32.getFullPathName() + " | " +
                                      program32.getParentDirectory().getFullPathName() + " | " +
                                      program32.getFullPathName() + ",0");

    // The user points the 32-bit program's shortcut at a program of their own: it is theirs now.
    auto theirs = root().getChildFile ("Tools/mine.exe");
    write (theirs);
    ASSERT_TRUE (link32.deleteFile());
    // Only the target is set. Working folder and icon keep their defaults, which is why the last
    // comparison looks at the target alone.
    Shortcuts::Link redirected;
    redirected.target = theirs;
    juce::String error;
    ASSERT_TRUE (Shortcuts::create (link32, redirected, error)) << error;

    mainComponent = nullptr;
    // Success is expected although one recorded shortcut stays behind: leaving the user's link is
    // not an error.
    EXPECT_EQ (runCommand (entry()["QuietUninstallString"]), ExitCodes::success);
    EXPECT_FALSE (program32.exists());
    EXPECT_FALSE (program().exists());
    EXPECT_FALSE (startMenuLink().exists());
    // Everything before the first " | " is the target, so the link must still lead to the user's
    // program.
    EXPECT_EQ (describe (link32).upToFirstOccurrenceOf (" | ", false, false), theirs.getFullPathName());
    EXPECT_TRUE (entry().empty());
}

TEST_F (Standalone, ARunKilledAfterItsShortcutsIsUndoneOrFinishedByTheNextRun)
{
    // The whole program consists of one character, so its first byte tells which version is in
    // place. The size stays 5000 in each version and would not show a mix-up.
    auto version = [] (char fill)
    {
        auto payload = PayloadBuilder::product ("Corvane");
        payload.folder ("Standalone 64bit/");
        payload.file ("Standalone 64bit/Corvane.exe", PayloadBuilder::bytes (5000, fill));
        return payload;
    };

    // Lists what a run leaves under its own names, staged or set aside, anywhere below the root.
    // An empty text means that nothing was left behind.
    auto runCopies = [this]
    {
        juce::StringArray found;

        for (auto& entry : juce::RangedDirectoryIterator (root(), true, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().contains (".marquill-"))
                found.add (entry.getFile().getRelativePathFrom (root()));

        return found.joinIntoString ("\n");
    };

    // Each pass ends with an uninstallation, so the second one starts without the program, just as
    // the first did.
    for (auto committed : { false, true })
    {
        SCOPED_TRACE (committed ? "stopped after its record" : "stopped before its record");
        mainComponent = nullptr;
        EXPECT_EQ (runUnattended (version ('1'), "/VERYSILENT /SUPPRESSMSGBOXES /COMPONENTS=standalone_64"), 0);
        mainComponent = nullptr;
        // The link's bytes are kept because a newly made link to the same program would give the
        // same describe() text.
        juce::MemoryBlock earlierLink;
        ASSERT_TRUE (startMenuLink().loadFileAsData (earlierLink));

        // The next version's program and shortcuts in place, the earlier ones aside, the desktop's
        // new: where a run is when it is killed just before its record, or just after.
        struct Recorder final : InstallReporter
        {
            void log (const juce::String&) override {}
            // Cancelling on an error makes a failed step end the engine's work, so it shows as a
            // result other than done instead of being retried.
            Answer askRetryIgnoreCancel (const juce::String&) override { return Answer::cancel; }
            bool askYesNo (const juce::String&, const juce::String&) override { return false; }
            void showNotice (const juce::String&, const juce::String&) override {}
            void rememberFolder (const juce::String&, const juce::String&) override {}
        } recorder;

        auto payload = version ('2');
        auto table = payload.chunks();
        PayloadArchive archive;
        archive.open (table);
        InstallEngine engine (archive, recorder, {});
        UninstallRecord earlier;
        ASSERT_TRUE (earlier.load (recordFile()));
        // The engine is given a pointer, so this record has to outlive the installation below. The
        // committed pass therefore changes a copy.
        engine.setRecord (&earlier);
        auto* recorded = earlier.findItem (programFolder());
        ASSERT_NE (recorded, nullptr);

        {
            // The transaction lives only in this block. In the uncommitted pass nothing else here
            // writes to the record file, so the next run can recover only from what the
            // transaction itself left on disk.
            InstallTransaction run (recordFile(), earlier, recorder);
            auto item = *recorded;
            item.payloadPrefix = "Standalone 64bit/";
            // The copy keeps the recorded folder and shortcut but not the earlier file list, since
            // the files now come from version 2's payload.
            item.files.clear();
            item.hasRecordedFiles = false;
            // This shortcut has no earlier copy, so undoing the run must delete it while finishing
            // the run must keep it.
            item.shortcuts.push_back ({ desktopLink(), "Corvane" });
            InstallItem installed;
            ASSERT_EQ (engine.install (item, run, installed), InstallEngine::Step::done);
            ASSERT_TRUE (desktopLink().existsAsFile());
            // The earlier link waits in the same folder under a name with ".marquill-old-", which
            // is what an undo puts back.
            EXPECT_TRUE (runCopies().contains ("Orvessa/Corvane.lnk.marquill-old-")) << runCopies();

            if (committed)
            {
                auto next = earlier;
                next.items = { installed };
                next.hasRun = true;
                next.run = run.getJournal();
                // This flag decides the direction: a saved journal marked as committed is finished
                // by the next run, and one without the mark is undone.
                next.run.committed = true;
                ASSERT_TRUE (next.save (recordFile()));
            }

            // The run ends here, as a kill would end it: nothing more is written.
        }

        dialogs = std::make_unique<DialogResponder>();
        // Version 3 is only opened, not installed. Recovery happens on opening, so a first byte of
        // '3' below would mean that opening had changed the program.
        auto& installer = start (version ('3'));
        auto log = setupLogOf (installer).getText();
        EXPECT_TRUE (log.contains ("Recovered: " + startMenuLink().getFullPathName() + "\n")) << log;
        EXPECT_EQ (runCopies(), "");
        EXPECT_EQ (program().loadFileAsString()[0], committed ? '2' : '1');
        // The desktop link is new in the stopped run, so it exists exactly when that run had
        // written its record.
        EXPECT_EQ (desktopLink().existsAsFile(), committed);
        EXPECT_EQ (describe (startMenuLink()), toProgram());

        if (! committed)
        {
            juce::MemoryBlock now;
            ASSERT_TRUE (startMenuLink().loadFileAsData (now));
            EXPECT_EQ (now, earlierLink) << "the earlier shortcut, byte for byte";
        }

        // Whatever the next run found, the uninstallation leaves nothing of the program.
        mainComponent = nullptr;
        // The entry's command has to work after either outcome, on a record that the recovery has
        // just settled.
        EXPECT_EQ (runCommand (entry()["QuietUninstallString"]), ExitCodes::success);
        EXPECT_FALSE (programFolder().exists());
        EXPECT_FALSE (startMenuLink().getParentDirectory().exists());
        EXPECT_FALSE (desktopLink().exists());
    }
}
