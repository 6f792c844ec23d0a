/*
 * Exercises folder lookup, attributes, links, moves, run locks and command-line paths of an
 * emulated Windows on a POSIX host. The tests work mostly in folders below the root that
 * TestSystem supplies, and check the outcome with plain juce::File calls, lstat or a further call
 * into the same layer. Files in use are played by an flock held in the test itself, and other runs
 * of the program by several RunLock objects in one process. The moves and the command-line paths
 * are tables of cases, so a new case there is one more row.
 */
#include "EmulatedSystem.h"
#include "TestSystem.h"
#include "platform/FileSystem.h"
#include "platform/SystemFolders.h"
#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class EmulatedWindows : public TestSystem
{
};

TEST_F (EmulatedWindows, LaysOutTheFoldersOfEitherBitnessInsideTheSystemRoot)
{
    EXPECT_TRUE (SystemFolders::isWindows64Bit());
    EXPECT_EQ (SystemFolders::getProgramFiles (SystemFolders::Bitness::bits32), programFilesX86());
    EXPECT_EQ (SystemFolders::getProgramFiles (SystemFolders::Bitness::bits64), programFiles());
    EXPECT_TRUE (programFilesX86().isDirectory());
    EXPECT_EQ (SystemFolders::getSpecialLocation (juce::File::commonApplicationDataDirectory), commonAppData());
    EXPECT_TRUE (SystemFolders::getSpecialLocation (juce::File::userApplicationDataDirectory).isDirectory());
    EXPECT_TRUE (SystemFolders::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (root()));

    // Nothing below the base folders: plug-in folders appear only where someone puts them.
    EXPECT_EQ (programFiles().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // The switch to 32 bits comes with a new root, because Program Files (x86) already exists
    // below the old one and the last check needs a root where it was never made.
    setWindowsBits (32);
    auto fresh = root().getChildFile ("fresh32");
    // The final 1 makes setenv replace a value that is already set. The expectations below show
    // that the folders are then looked up under fresh.
    setenv ("MARQUILL_SYSTEM_ROOT", fresh.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (SystemFolders::isWindows64Bit());
    EXPECT_EQ (SystemFolders::getProgramFiles (SystemFolders::Bitness::bits32), fresh.getChildFile ("Program Files"));
    // A 32-bit system has no folder for 64-bit programs, and an empty juce::File is how that is
    // reported.
    EXPECT_EQ (SystemFolders::getProgramFiles (SystemFolders::Bitness::bits64), juce::File());
    EXPECT_FALSE (fresh.getChildFile ("Program Files (x86)").exists());
}

TEST_F (EmulatedWindows, PlacesPropertiesFilesInTheEmulatedApplicationData)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Marquill";
    options.filenameSuffix = "settings";
    // The flag passed here has to agree with commonToAllUsers, because JUCE picks the base folder
    // from that option and resolves folderName against it. That is why both are changed together
    // below.
    options.folderName = SystemFolders::getPropertiesFolderName ("Orvessa/Marquill", false);
    EXPECT_EQ (options.getDefaultFile(), settingsFile());

    options.commonToAllUsers = true;
    options.folderName = SystemFolders::getPropertiesFolderName ("Orvessa/Corvane", true);
    EXPECT_EQ (options.getDefaultFile(), commonAppData().getChildFile ("Orvessa/Corvane/Marquill.settings"));
}

TEST_F (EmulatedWindows, VolumeKeyIsTheMountPointOfTheNearestExistingFolder)
{
    auto key = FileSystem::getVolumeKey (programFiles().getChildFile ("not/yet/there"));
    // A path that does not exist yet belongs to the volume of its nearest existing ancestor. No
    // part of not/yet/there is on disk, so that ancestor is programFiles() itself.
    EXPECT_EQ (key, FileSystem::getVolumeKey (programFiles()));
    EXPECT_TRUE (key.endsWith (" ")) << "JUCE reports no volume labels here";
    // The key is the mount point, a space and the label, which is empty here. Without the trailing
    // space it has to be a prefix of the folder's path.
    EXPECT_TRUE (programFiles().getFullPathName().startsWith (key.trimEnd()));
    EXPECT_GT (FileSystem::getBytesFreeOnVolume (programFiles().getChildFile ("not/there")), 0);
}

TEST_F (EmulatedWindows, ReadOnlyTouchesTheOwnerWriteBitOnlyAndNeverFollowsLinks)
{
    auto item = programFiles().getChildFile ("Item");
    write (item.getChildFile ("sub/file.txt"));
    auto canary = root().getChildFile ("canary");
    write (canary.getChildFile ("keep.txt"));
    // This link lies inside the item but leads out of it, so a recursive change that followed
    // links would alter the canary's mode.
    ASSERT_TRUE (FileSystem::createSymbolicLink (item.getChildFile ("outside"), canary, true));
    // Pins the starting mode whatever the umask is. Going from 0600 to 0400 and back then proves
    // that only the owner's write bit, 0200, is taken and given.
    ASSERT_EQ (chmod (item.getChildFile ("sub/file.txt").getFullPathName().toRawUTF8(), 0600), 0);

    auto modeOf = [] (const juce::File& f)
    {
        struct stat info;
        // lstat reports on a link itself, where stat would report on what it leads to. The mask
        // 07777 keeps the permission, set-id and sticky bits and drops the file type.
        lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    };

    auto canaryMode = modeOf (canary);

    EXPECT_TRUE (FileSystem::setReadOnly (item, true, true));
    EXPECT_TRUE (FileSystem::isReadOnly (item));
    EXPECT_EQ (modeOf (item.getChildFile ("sub/file.txt")), 0400u);
    EXPECT_EQ (modeOf (canary), canaryMode);

    EXPECT_TRUE (FileSystem::setReadOnly (item, false, true));
    EXPECT_FALSE (FileSystem::isReadOnly (item));
    EXPECT_EQ (modeOf (item.getChildFile ("sub/file.txt")), 0600u)
        << "clearing never makes anything writable by others";

    // With the last argument false the change is not recursive: the item loses its write bit and
    // sub keeps its own.
    EXPECT_TRUE (FileSystem::setReadOnly (item, true, false));
    EXPECT_TRUE (FileSystem::isReadOnly (item));
    EXPECT_FALSE (FileSystem::isReadOnly (item.getChildFile ("sub")));
}

TEST_F (EmulatedWindows, SymbolicLinksReplaceLinksEvenDanglingOnesButNothingElse)
{
    auto folder = programFiles().getChildFile ("Links");
    auto target = folder.getChildFile ("target");
    target.createDirectory();
    auto link = folder.getChildFile ("link");

    // The last argument says that the link is meant for a folder. Its target does not have to
    // exist, which gives the calls below a dangling link to meet.
    ASSERT_TRUE (FileSystem::createSymbolicLink (link, folder.getChildFile ("gone"), true));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_FALSE (FileSystem::createSymbolicLink (link, target, false)) << "a file link cannot lead to a folder";
    EXPECT_TRUE (FileSystem::createSymbolicLink (link, target, true)) << "a dangling link is replaced";
    EXPECT_EQ (link.getLinkedTarget(), target);

    auto file = folder.getChildFile ("file");
    write (file);
    // A real file or folder in the link's place is kept, whichever kind of link is asked for. Only
    // a link gives way, as it holds no data of its own.
    EXPECT_FALSE (FileSystem::createSymbolicLink (file, target, true));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (FileSystem::createSymbolicLink (target, file, false));
    EXPECT_TRUE (target.isDirectory());
}

TEST_F (EmulatedWindows, MovingAsideIsRefusedWholeWhileAnyFileBelowIsInUse)
{
    auto folder = programFiles().getChildFile ("Plugins");
    auto outside = root().getChildFile ("outside/held");
    write (outside);

    struct Case
    {
        const char* what;
        juce::String held; // relative to the item; empty: nothing; "outside": a file the item links to
        bool isFile;       // the item is a single file
        bool moves;
    };

    const Case cases[] = {
        { "a folder, nothing in use", {}, false, true },
        { "the first file at the top", "a.ini", false, false },
        { "the last file at the top", "z.ini", false, false },
        { "a file deep below", "Contents/x64/Deep/binary", false, false },
        { "a file the item only links to", "outside", false, true },
        { "a single file in use", "item", true, false },
        { "a single file, not in use", {}, true, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts from an empty place, since the one before leaves either item or
        // item.aside behind. The false keeps the deletion from following Contents/link, so the
        // outside file survives for the next case.
        folder.deleteRecursively (false);
        auto item = folder.getChildFile ("item");
        auto aside = folder.getChildFile ("item.aside");

        if (c.isFile)
        {
            write (item, "binary");
        }
        else
        {
            // The files lie at several depths, with names at both ends of the alphabet, so a check
            // that stops early or looks only at the top level would miss one of the held files.
            for (auto* name : { "a.ini", "z.ini", "Contents/x64/Deep/binary", "Contents/Resources/r" })
                write (item.getChildFile (name), name);

            ASSERT_TRUE (FileSystem::createSymbolicLink (item.getChildFile ("Contents/link"), outside, false));
        }

        // For "outside" the lock goes on a file that the item reaches only through Contents/link.
        // Moving the item does not move that file, so the case expects success.
        auto held = c.held == "outside" ? outside : c.isFile ? item : item.getChildFile (c.held);
        int fd = -1;

        if (c.held.isNotEmpty())
        {
            fd = open (held.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            // The exclusive flock plays a program that has the file in use. It belongs to this
            // open file description, so a check that opens the file anew finds it taken even
            // within the same process. LOCK_NB fails at once instead of waiting, and closing fd at
            // the end of the round lets the lock go.
            ASSERT_EQ (flock (fd, LOCK_EX | LOCK_NB), 0);
        }

        auto countBefore = item.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
        EXPECT_EQ (EmulatedSystem::moveAside (item, aside), c.moves);

        if (c.moves)
        {
            EXPECT_FALSE (item.exists());
            EXPECT_TRUE (aside.exists());
            // When the item is a single file, nothing lies below aside, and loadFileAsString gives
            // an empty string for a path that does not exist.
            EXPECT_EQ (aside.getChildFile ("Contents/x64/Deep/binary").loadFileAsString(),
                       c.isFile ? "" : "Contents/x64/Deep/binary");
        }
        else
        {
            EXPECT_FALSE (aside.exists());
            // A refused move must leave the item whole, and an unchanged number of entries shows
            // that none was moved before the file in use was found. For a single file the number
            // is 0 both times, and the next check does the work.
            EXPECT_EQ (item.getNumberOfChildFiles (juce::File::findFilesAndDirectories), countBefore);
            EXPECT_TRUE (held.existsAsFile());
        }

        if (fd >= 0)
            close (fd);
    }

    // Never onto something already there, never into another folder.
    auto item = folder.getChildFile ("item2");
    write (item.getChildFile ("f"));
    write (folder.getChildFile ("taken/g"));
    // No file is locked here, so the refusals come from the destination alone: taken exists
    // already, and elsewhere does not lie in the folder of item2.
    EXPECT_FALSE (EmulatedSystem::moveAside (item, folder.getChildFile ("taken")));
    EXPECT_FALSE (EmulatedSystem::moveAside (item, root().getChildFile ("elsewhere")));
    EXPECT_TRUE (item.getChildFile ("f").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("taken/g").existsAsFile());
}

TEST_F (EmulatedWindows, ALinkedFolderIsWhereALinkFinallyLeadsAndOnlyAFolder)
{
    auto folder = programFiles().getChildFile ("Links");
    auto target = root().getChildFile ("Samples/Library");
    target.createDirectory();
    folder.createDirectory();
    write (root().getChildFile ("file"));

    ASSERT_TRUE (FileSystem::createSymbolicLink (folder.getChildFile ("first"), target, true));
    // second leads to first, which leads to Samples/Library. Resolving a single step would give
    // first, not the target expected below.
    ASSERT_TRUE (FileSystem::createSymbolicLink (folder.getChildFile ("second"), folder.getChildFile ("first"), true));
    ASSERT_TRUE (FileSystem::createSymbolicLink (folder.getChildFile ("toFile"), root().getChildFile ("file"), false));
    ASSERT_TRUE (FileSystem::createSymbolicLink (folder.getChildFile ("dangling"), root().getChildFile ("gone"), true));

    EXPECT_EQ (FileSystem::getLinkedFolder (folder.getChildFile ("first")), target);
    EXPECT_EQ (FileSystem::getLinkedFolder (folder.getChildFile ("second")), target);
    // An empty juce::File means that there is no linked folder, whatever the cause: a link to a
    // file, a dangling link, a real folder or a missing path.
    EXPECT_EQ (FileSystem::getLinkedFolder (folder.getChildFile ("toFile")), juce::File());
    EXPECT_EQ (FileSystem::getLinkedFolder (folder.getChildFile ("dangling")), juce::File());
    EXPECT_EQ (FileSystem::getLinkedFolder (target), juce::File()) << "a folder is no link";
    EXPECT_EQ (FileSystem::getLinkedFolder (folder.getChildFile ("missing")), juce::File());
}

TEST_F (EmulatedWindows, ARunLockKeepsOtherRunsOfItsProductOutUntilItIsLetGo)
{
    using R = RunLock::Result;
    // The tests never hand this folder to RunLock; they expect the lock files to appear in it,
    // named after maker and product, as in Orvessa.Corvane.lock.
    auto folder = root().getChildFile ("Marquill Locks");

    // A file left by a run that was killed locks nothing.
    write (folder.getChildFile ("Orvessa.Corvane.lock"), {});

    // Whether a run that starts now could take the product's lock; a lock it takes goes with it.
    auto isFree = [] (const char* makerName, const char* productName)
    {
        RunLock probe;
        return probe.acquire (makerName, productName) == R::taken;
    };

    // Each object plays a run of its own, although they all live in one process, so a lock must
    // also keep out a second object of the same process.
    RunLock first, second, otherProduct, otherMaker, oddNames;
    ASSERT_EQ (first.acquire ("Orvessa", "Corvane"), R::taken);
    EXPECT_FALSE (isFree ("Orvessa", "Corvane"));
    EXPECT_EQ (second.acquire ("Orvessa", "Corvane"), R::heldByAnotherRun);
    EXPECT_TRUE (second.getError().isEmpty()) << "being held is no failure";
    EXPECT_EQ (otherProduct.acquire ("Orvessa", "Tessel"), R::taken);
    EXPECT_EQ (otherMaker.acquire ("Brightwater", "Corvane"), R::taken);

    // Separators in a name cannot put the lock anywhere else.
    EXPECT_EQ (oddNames.acquire ("a/b", "..\\c"), R::taken);
    // Each separator becomes an underscore: a/b turns into a_b and ..\c into .._c. Joined by a dot
    // and given the suffix they make a_b..._c.lock.
    EXPECT_TRUE (folder.getChildFile ("a_b..._c.lock").existsAsFile());
    // One file for each lock held: Corvane and Tessel of Orvessa, Corvane of Brightwater, and the
    // odd name. The refused attempts added none.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);

    first.release();
    EXPECT_TRUE (isFree ("Orvessa", "Corvane")) << "the run that was kept out holds nothing";
    EXPECT_EQ (second.acquire ("Orvessa", "Corvane"), R::taken) << "free once the first run let go";
    EXPECT_EQ (first.acquire ("Orvessa", "Corvane"), R::heldByAnotherRun);

    // first is not in the list because its last acquire was refused and it holds nothing.
    for (auto* lock : { &second, &otherProduct, &otherMaker, &oddNames })
        lock->release();

    EXPECT_FALSE (folder.exists()) << "nothing is left once every run has ended";

    // Where no lock can be made there is none, and the reason names the place.
    write (folder, "in the way");
    RunLock blocked;
    EXPECT_EQ (blocked.acquire ("Orvessa", "Corvane"), R::failed);
    EXPECT_TRUE (blocked.getError().contains (folder.getFullPathName())) << blocked.getError();
    ASSERT_TRUE (folder.deleteFile());
    EXPECT_TRUE (isFree ("Orvessa", "Corvane")) << "a run that failed to lock holds nothing";
}

TEST_F (EmulatedWindows, ACommandLinePathWithADriveNamesTheEmulatedSystem)
{
    // Paths without a drive are read against the working directory of the host, so the expected
    // values are built from it.
    auto cwd = juce::File::getCurrentWorkingDirectory();
    write (root().getChildFile ("Program Files/Common Files/VST3/Orvessa/Other.vst3"));
    // Two files in folders whose names differ only in case, which needs a case-sensitive file
    // system. Data comes before data because capitals sort first in ASCII.
    write (root().getChildFile ("Data/file"));
    write (root().getChildFile ("data/file"));

    struct Case
    {
        const char* written;
        juce::File expected;
        const char* error; // "" when the path is accepted
    };

    // In C:\a\.\b\..\c the single dot is dropped and the double one removes b, which leaves a/c.
    // In C:\..\..\Windows both double dots stop at the root, which leaves Windows. Other drives
    // and a leading pair of separators give an empty file and a message, with the drive letter in
    // capitals, so z: is reported as Z:.
    const Case cases[] = {
        { "C:\\Plug-Ins\\VST3", root().getChildFile ("Plug-Ins/VST3"), "" },
        { "c:/Plug-Ins/VST3/", root().getChildFile ("Plug-Ins/VST3"), "" },
        { "C:\\", root(), "" },
        { "C:", root(), "" },
        { "C:Plug-Ins", root().getChildFile ("Plug-Ins"), "" },
        // Windows ignores letter case: the folders already there are meant, the rest is as written.
        { "C:\\program files\\COMMON FILES\\vst3\\New", root().getChildFile ("Program Files/Common Files/VST3/New"),
          "" },
        { "C:\\DATA", root().getChildFile ("Data"), "" }, // of two that differ in case, the first by name
        { "C:\\a\\.\\b\\..\\c", root().getChildFile ("a/c"), "" },
        { "C:\\..\\..\\Windows", root().getChildFile ("Windows"), "" }, // never above the root
        { "D:\\Plug-Ins\\VST3", {}, "There is no drive D: on this system" },
        { "z:", {}, "There is no drive Z: on this system" },
        { "\\\\server\\share\\VST3", {}, "There are no network folders on this system" },
        { "//server/share", {}, "There are no network folders on this system" },
        // Without a drive, as any program on the host reads it.
        { "Plug-Ins\\VST3", cwd.getChildFile ("Plug-Ins/VST3"), "" },
        { "..\\logs\\setup.log", cwd.getParentDirectory().getChildFile ("logs/setup.log"), "" },
        { "/opt/Plug-Ins", juce::File ("/opt/Plug-Ins"), "" },
    };

    for (auto& c : cases)
    {
        // Starts with text in it, so that an accepted path has to clear it; a function that left
        // it alone would fail the comparison with "".
        juce::String error = "not cleared";
        EXPECT_EQ (SystemFolders::getFileFromCommandLine (c.written, error), c.expected) << c.written;
        EXPECT_EQ (error, c.error) << c.written;
    }

    EXPECT_FALSE (root().getChildFile ("Plug-Ins").exists()) << "reading a path makes no folder";
}
