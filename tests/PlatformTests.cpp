#include "TestSystem.h"
#include "platform/Platform.h"

#include <sys/stat.h>

// Adds nothing to TestSystem; it gives the tests here a suite name of their own.
class EmulatedWindows : public TestSystem
{
};

TEST_F (EmulatedWindows, LaysOutTheFoldersOfEitherBitnessInsideTheSystemRoot)
{
    EXPECT_TRUE (Platform::isWindows64Bit());
    // On 64-bit Windows the global folder is the x86 one, and the 64-bit folder has to be asked
    // for separately.
    EXPECT_EQ (Platform::getGlobalApplicationsFolder(), programFilesX86());
    EXPECT_EQ (Platform::getDefaultProgramFiles64(), programFiles());
    EXPECT_TRUE (programFilesX86().isDirectory());
    EXPECT_EQ (Platform::getSpecialLocation (juce::File::commonApplicationDataDirectory), commonAppData());
    EXPECT_TRUE (Platform::getSpecialLocation (juce::File::userApplicationDataDirectory).isDirectory());
    // Lying below the root matters as much as existing: a path outside it would let the tests
    // write into the real user's folders.
    EXPECT_TRUE (Platform::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (root()));

    // Nothing below the base folders: plug-in folders appear only where someone puts them.
    EXPECT_EQ (programFiles().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    setWindowsBits (32);
    // The new root is worked out before the variable is replaced. The calls after that have to
    // follow the variable's new value, so a path remembered from the first half would fail here.
    auto fresh = root().getChildFile ("fresh32");
    setenv ("MARQUILL_SYSTEM_ROOT", fresh.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (Platform::isWindows64Bit());
    EXPECT_EQ (Platform::getGlobalApplicationsFolder(), fresh.getChildFile ("Program Files"));
    // A 32-bit system has a single program folder, and asking for it must not create the x86 one
    // as a side effect.
    EXPECT_FALSE (fresh.getChildFile ("Program Files (x86)").exists());
}

TEST_F (EmulatedWindows, PlacesPropertiesFilesInTheEmulatedApplicationData)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Marquill";
    options.filenameSuffix = "settings";
    // JUCE builds the path in getDefaultFile, so the folder name is the one means of steering it
    // into the emulated application data. The flag passed here has to agree with commonToAllUsers,
    // since the two scopes start from different base folders.
    options.folderName = Platform::getPropertiesFolderName ("Orvessa/Marquill", false);
    EXPECT_EQ (options.getDefaultFile(), settingsFile());

    options.commonToAllUsers = true;
    options.folderName = Platform::getPropertiesFolderName ("Orvessa/Corvane", true);
    EXPECT_EQ (options.getDefaultFile(), commonAppData().getChildFile ("Orvessa/Corvane/Marquill.settings"));
}

TEST_F (EmulatedWindows, VolumeKeyIsTheMountPointOfTheNearestExistingFolder)
{
    // None of these folders exists, so the key has to come from the nearest parent that does,
    // which makes it equal to that of the program folder.
    auto key = Platform::getVolumeKey (programFiles().getChildFile ("not/yet/there"));
    EXPECT_EQ (key, Platform::getVolumeKey (programFiles()));
    EXPECT_TRUE (key.endsWith (" ")) << "JUCE reports no volume labels here";
    // The key is the mount point, a space and the label. With an empty label, trimming the end
    // leaves the bare mount point, which must begin the folder's path.
    EXPECT_TRUE (programFiles().getFullPathName().startsWith (key.trimEnd()));
    EXPECT_GT (Platform::getBytesFreeOnVolume (programFiles().getChildFile ("not/there")), 0);
}

TEST_F (EmulatedWindows, ReadOnlyTouchesTheOwnerWriteBitOnlyAndNeverFollowsLinks)
{
    auto item = programFiles().getChildFile ("Item");
    write (item.getChildFile ("sub/file.txt"));
    auto canary = root().getChildFile ("canary");
    write (canary.getChildFile ("keep.txt"));
    // The link inside the item leads to a folder outside it, so a recursive change that followed
    // links would show in the canary's mode.
    ASSERT_TRUE (Platform::createSymbolicLink (item.getChildFile ("outside"), canary, true));
    // A fixed mode makes the results independent of the umask: 0600 without the owner's write bit
    // is 0400, and setting that bit again gives 0600.
    ASSERT_EQ (chmod (item.getChildFile ("sub/file.txt").getFullPathName().toRawUTF8(), 0600), 0);

    auto modeOf = [] (const juce::File& f)
    {
        struct stat info;
        // lstat describes a link itself and not its target. The mask 07777 keeps the permission
        // bits and drops the file type.
        lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    };

    auto canaryMode = modeOf (canary);

    EXPECT_TRUE (Platform::setReadOnly (item, true, true));
    EXPECT_TRUE (Platform::isReadOnly (item));
    EXPECT_EQ (modeOf (item.getChildFile ("sub/file.txt")), 0400u);
    EXPECT_EQ (modeOf (canary), canaryMode);

    EXPECT_TRUE (Platform::setReadOnly (item, false, true));
    EXPECT_FALSE (Platform::isReadOnly (item));
    EXPECT_EQ (modeOf (item.getChildFile ("sub/file.txt")), 0600u)
        << "clearing never makes anything writable by others";

    // Without recursion the item alone changes; the folder below it keeps the state that the
    // previous call left.
    EXPECT_TRUE (Platform::setReadOnly (item, true, false));
    EXPECT_TRUE (Platform::isReadOnly (item));
    EXPECT_FALSE (Platform::isReadOnly (item.getChildFile ("sub")));
}

TEST_F (EmulatedWindows, SymbolicLinksReplaceLinksEvenDanglingOnesButNothingElse)
{
    auto folder = programFiles().getChildFile ("Links");
    auto target = folder.getChildFile ("target");
    target.createDirectory();
    auto link = folder.getChildFile ("link");

    // The target does not exist, so nothing contradicts the claim that it is a folder, and the
    // link is made dangling.
    ASSERT_TRUE (Platform::createSymbolicLink (link, folder.getChildFile ("gone"), true));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_FALSE (Platform::createSymbolicLink (link, target, false)) << "a file link cannot lead to a folder";
    EXPECT_TRUE (Platform::createSymbolicLink (link, target, true)) << "a dangling link is replaced";
    EXPECT_EQ (link.getLinkedTarget(), target);

    auto file = folder.getChildFile ("file");
    write (file);
    // A real file or folder in the link's place is refused and left as it was, so making a link
    // cannot destroy content.
    EXPECT_FALSE (Platform::createSymbolicLink (file, target, true));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (Platform::createSymbolicLink (target, file, false));
    EXPECT_TRUE (target.isDirectory());
}
