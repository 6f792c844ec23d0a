/*
 * Takes a table of prepared cases, one at a time, through an installer working on a throwaway file
 * system, and checks what is left behind. A case either changes the payload before the installer
 * is built or makes a fault on the disk once the installer stands ready. The test body then
 * confirms the installation, compares the files outside the pages' destinations before and after,
 * and looks for the expected box. A canary folder with two known files shows whether anything was
 * deleted through a link. Cases that cannot get as far as a ready installer take a shorter path
 * and are judged by box, canary and their own check, mostly an exit code.
 */
#include "FaultInjection.h"
#include "InstallFixture.h"
#include "pages/SearchProgressWindow.h"
#include "platform/FileSystem.h"
#include "session/CommandLineOptions.h"

#include <cctype>
#include <map>

// Declared ahead because the callbacks of a case take the fixture by reference, while the fixture
// in turn needs the complete case type as its parameter.
class Reliability;

/** One broken payload or real fault, taken through a whole installation. */
struct ReliabilityCase
{
    // Also becomes the test's name through caseName, so two cases of one suite must still differ
    // once punctuation and spaces are dropped.
    const char* what;
    std::function<void (Reliability&, PayloadBuilder&)> payload; // changes to the complete product
    // Runs before the "before" picture is taken, so whatever it creates counts as the starting
    // state and not as a change.
    std::function<void (Reliability&)> fault;                   // made on the disk after the preparation
    // Compared with whole box titles, and further boxes may appear beside it.
    const char* box;                                             // a box that must be shown
    // May be empty, where the checks common to all cases say enough.
    std::function<void (Reliability&)> check;
    // False for payloads that end the installer before its pages can be used. The fault,
    // afterConfirming and the comparison of outside files are then skipped.
    bool startsUp = true;
    bool cancelCounts = false; // the user cancels the run's slow counts
    // Called while "Install Now!" is being pressed, for a fault that must come after the plan has
    // been accepted.
    std::function<void (Reliability&)> afterConfirming = {};
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo (const ReliabilityCase& c, std::ostream* os)
{
    *os << c.what;
}

// Broken payloads (as an installer built with the check off would carry them) and real faults
// on the disk, each through a whole installation: no crash, nothing written outside the items,
// nothing deleted through a link, no short write passed off as done, and the expected box.
class Reliability : public Install, public ::testing::WithParamInterface<ReliabilityCase>
{
public:
    // Static and public because the suites are instantiated from these tables outside the class,
    // before a fixture object exists.
    static std::vector<ReliabilityCase> brokenPayloads();
    static std::vector<ReliabilityCase> realFaults();

protected:
    void TearDown() override
    {
        // Both change what the system lets the tests do; the next case must start without them.
        asUser.reset();
        volume.reset();
        Install::TearDown();
    }

    // Set by a fault that needs ordinary rights and dropped right after the run, so that the
    // checks are not held back by it.
    std::unique_ptr<ScopedNoPermissionOverride> asUser;
    // Null unless the case asks for a small volume. The test body looks at it to skip the case
    // when mounting was refused and to clear the filler file.
    std::unique_ptr<ScopedSmallVolume> volume;

    juce::File dll() const { return programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"); }
    // Lies outside the pages' destinations. One file has the library's extension and the other the
    // plug-in's name, so a clean-up that follows a link into it would find something to match.
    juce::File canary() const { return root().getChildFile ("canary"); }

    /** Every file and link below the folder, never entering a linked folder, with size and time. */
    static void snapshot (const juce::File& folder, std::map<juce::String, juce::String>& files)
    {
        std::vector<FileSystem::FolderEntry> entries;
        FileSystem::listFolder (folder, entries);

        for (auto& entry : entries)
        {
            auto file = folder.getChildFile (entry.name);

            // A linked folder falls to the other branch and is recorded as "link", which keeps the
            // walk out of its target and out of link loops. A real folder gets no entry of its
            // own, so an empty one does not show in the result.
            if (entry.isFolder && ! entry.isLink)
                snapshot (file, files);
            else
                files[file.getFullPathName()] = entry.isLink ? "link" : juce::String (file.getSize()) + "@" + juce::String (file.getLastModificationTime().toMilliseconds());
        }
    }

    /** The system as it is, less what lies inside the pages' destinations and the settings. */
    std::map<juce::String, juce::String> outsideTheItems()
    {
        std::map<juce::String, juce::String> files;
        snapshot (root(), files);

        // The step is left out of the loop header because erase already returns the next position.
        // Stepping past an erased element would be undefined.
        for (auto it = files.begin(); it != files.end();)
        {
            juce::File file (it->first);
            // The installation's own records: the settings, the uninstaller with its record, the entry.
            bool inside = file == settingsFile() || file == root().getChildFile ("Windows/Registry.xml")
                          || file.getParentDirectory() == commonAppData().getChildFile ("Orvessa/Corvane");

            // Asks the pages for their current destinations, so the main component must be alive
            // here, before and after the run alike.
            for (auto* p : pagesOf (*mainComponent))
            {
                auto dest = p->getDestination();
                // Covers both kinds of item: a single file equals its destination, while the files
                // of a bundle or library lie below it.
                inside = inside || file == dest || file.isAChildOf (dest);
            }

            it = inside ? files.erase (it) : std::next (it);
        }

        return files;
    }

    // Empties the test system and lays down what each case starts from: an existing avid folder
    // and the canary with its two files.
    void resetSystem()
    {
        // The component goes first, so that it is not still working in the folder that is deleted
        // below.
        mainComponent = nullptr;
        juce::ChildProcess chmod;
        // Gives write access back to folders that were made read-only, since their contents could
        // not be removed otherwise. The capital X adds the search permission to folders without
        // making plain files executable.
        chmod.start (juce::StringArray { "chmod", "-R", "u+rwX", root().getFullPathName() });
        chmod.waitForProcessToFinish (10000);
        // False keeps the deletion from following links, so a link is removed and its target left
        // alone.
        root().deleteRecursively (false);
        root().createDirectory();
        avid().createDirectory();
        write (canary().getChildFile ("precious.orv3"), "mine");
        write (canary().getChildFile ("Corvane.dll"), "mine");
    }

    // Writes the four bytes lowest first, as ZIP fields are stored: 0x12345678 becomes 78 56 34
    // 12. The caller must make sure that offset + 4 lies within the archive, as nothing is checked
    // here.
    static void setInt (juce::MemoryBlock& archive, int offset, juce::uint32 value)
    {
        auto* p = static_cast<juce::uint8*> (archive.getData()) + offset;

        for (int i = 0; i < 4; ++i)
            p[i] = (juce::uint8) (value >> (8 * i));
    }

    /** Changes a 32-bit field of the named entry's central record (16 CRC, 20 compressed size,
        24 size, 42 local header offset) or, with a negative field, its method. */
    static std::function<void (juce::MemoryBlock&)> field (juce::String name, int offset, juce::uint32 value)
    {
        // Captures by copy, because the function is returned and called later, when the parameters
        // of field are gone.
        return [=] (juce::MemoryBlock& archive)
        {
            auto record = PayloadBuilder::findCentralRecord (archive, name);
            // Ends only this function when the entry is not found, so that no byte is written at a
            // negative position. The failure is still counted against the test.
            ASSERT_GE (record, 0) << name;

            // The method takes two bytes from offset 10. Writing the low one is enough for small
            // numbers such as the 12 used below.
            if (offset < 0)
                archive[(size_t) record + 10] = (char) value;
            else
                setInt (archive, record + offset, value);
        };
    }

    // Reads the field at 42 of the central record, the position of the entry's local header from
    // the start of the archive. The entry must exist, as the result of the search is used
    // unchecked.
    static juce::uint32 localOffsetOf (const juce::MemoryBlock& archive, const juce::String& name)
    {
        auto record = PayloadBuilder::findCentralRecord (archive, name);
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (archive.getData()) + record + 42);
    }
};

// Builds the rows whose damage sits in the archive itself. Rows that use the names declared here
// capture them by copy, because the callbacks run long after this function has returned.
std::vector<ReliabilityCase> Reliability::brokenPayloads()
{
    // The VST entry unpacks to 3000 bytes, so the rows that set its size to 9000 and to 100 lie on
    // either side of the true value.
    const juce::String vst = "VST 64bit/Corvane.dll", vst3 = "VST3 64bit/Corvane.vst3";
    const juce::String inBundle = "AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin";

    // In the end record row, the sixth byte from the end is byte 16 of the closing 22-byte record,
    // where the start of the central directory is kept. This holds while the archive has no
    // comment after that record.
    return {
        { "a truncated archive",
          [] (Reliability&, PayloadBuilder& b) { b.damage ([] (juce::MemoryBlock& a) { a.setSize (a.getSize() / 2); }); },
          {}, "Something went wrong", [] (Reliability& t) { EXPECT_TRUE (t.exitCode >= ExitCodes::missingProductName && t.exitCode <= ExitCodes::missingLogo); }, false },
        { "no bytes at all", [] (Reliability&, PayloadBuilder& b) { b.damage ([] (juce::MemoryBlock& a) { a.setSize (0); }); },
          {}, "Something went wrong", [] (Reliability& t) { EXPECT_EQ (t.exitCode, ExitCodes::missingLogo); }, false },
        { "an end record pointing past the data",
          [] (Reliability&, PayloadBuilder& b)
          { b.damage ([] (juce::MemoryBlock& a) { setInt (a, (int) a.getSize() - 6, 0x7fffffff); }); },
          {}, "Something went wrong", [] (Reliability& t) { EXPECT_EQ (t.exitCode, ExitCodes::missingLogo); }, false },
        { "an unsafe product name", [] (Reliability&, PayloadBuilder& b)
          { b.without ("metaData/productName.txt").text ("metaData/productName.txt", "../../Corvane"); },
          {}, "Something went wrong", [] (Reliability& t) { EXPECT_EQ (t.exitCode, ExitCodes::missingProductName); }, false },
        { "the VST entry's data offset pointing at another entry",
          [=] (Reliability&, PayloadBuilder& b)
          {
              // The other entry's offset is looked up inside the damage step, where the finished
              // archive is at hand.
              b.damage ([=] (juce::MemoryBlock& a)
                        { field (vst, 42, localOffsetOf (a, vst3)) (a); });
          },
          {}, "The installer is damaged", [] (Reliability& t) { EXPECT_FALSE (t.dll().exists()); } },
        { "a size larger than the data", [=] (Reliability&, PayloadBuilder& b) { b.damage (field (vst, 24, 9000)); }, {},
          "The installer is damaged", [] (Reliability& t) { EXPECT_FALSE (t.dll().exists()); } },
        { "a size smaller than the data", [=] (Reliability&, PayloadBuilder& b) { b.damage (field (vst, 24, 100)); }, {},
          "The installer is damaged", [] (Reliability& t) { EXPECT_FALSE (t.dll().exists()); } },
        { "a wrong CRC-32", [=] (Reliability&, PayloadBuilder& b) { b.damage (field (vst, 16, 0x12345678)); }, {},
          "The installer is damaged", [] (Reliability& t) { EXPECT_FALSE (t.dll().exists()); } },
        { "an unknown method over data that is no deflate stream",
          [=] (Reliability&, PayloadBuilder& b)
          { b.without (vst).file (vst, PayloadBuilder::bytes (3000, '6'), false).damage (field (vst, -1, 12)); },
          {}, "The installer is damaged", [] (Reliability& t) { EXPECT_FALSE (t.dll().exists()); } },
        { "damaged deflate data in the bundle",
          [=] (Reliability&, PayloadBuilder& b)
          {
              b.damage ([=] (juce::MemoryBlock& a)
                        {
                            // The packed data follows the 30 fixed bytes of the local header and
                            // the name, provided the header has no extra field. A first byte of
                            // 0xff sets all three leading bits of the stream, which asks for the
                            // reserved block type, so unpacking must fail.
                            auto data = (size_t) localOffsetOf (a, inBundle) + 30 + inBundle.getNumBytesAsUTF8();
                            for (int i = 0; i < 8; ++i)
                                a[data + (size_t) i] = (char) 0xff;
                        });
          },
          {}, "The installer is damaged", [] (Reliability& t) { EXPECT_FALSE (t.bundle().getChildFile ("Contents/x64/Corvane.aaxplugin").exists()); } },
        { "two entries of one name", [=] (Reliability&, PayloadBuilder& b) { b.text (vst, "second"); }, {}, "Installation has finished!",
          [] (Reliability& t) { EXPECT_EQ (t.dll().getSize(), 3000) << "the first entry of a name wins"; } },
        { "a name climbing out of the bundle",
          [] (Reliability&, PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/../../../../../escaped.txt", "x"); }, {}, "Error", {} },
        { "a name climbing out with backslashes",
          [] (Reliability&, PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/..\\..\\..\\..\\escaped.txt", "x"); }, {}, "Error", {} },
        { "a drive name in the bundle", [] (Reliability&, PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/C:/escaped.txt", "x"); },
          {}, "Error", {} },
        { "absolute names outside every item",
          [] (Reliability&, PayloadBuilder& b) { b.text ("/escaped.txt", "x").text ("C:/escaped.txt", "x").text ("\\escaped.txt", "x"); },
          {}, "Installation has finished!", {} },
        { "a link to an absolute folder",
          [] (Reliability& t, PayloadBuilder& b) { b.link ("AAX/Corvane.aaxplugin/Contents/out", t.canary().getFullPathName()); }, {},
          "Error", {} },
        { "a link climbing out of the library", [] (Reliability&, PayloadBuilder& b) { b.link ("ContentLibrary/up", "../../../canary"); },
          {}, "Error", {} },
        { "a link loop",
          [] (Reliability&, PayloadBuilder& b)
          { b.link ("AAX/Corvane.aaxplugin/Contents/a", "b").link ("AAX/Corvane.aaxplugin/Contents/b", "a"); },
          {}, "Installation has finished!", {} },
        { "a link to itself", [] (Reliability&, PayloadBuilder& b) { b.link ("ContentLibrary/self", "self"); }, {},
          "Installation has finished!", {} },
        { "an empty name", [] (Reliability&, PayloadBuilder& b) { b.text ("", "x"); }, {}, "Installation has finished!", {} },
        { "a file where the bundle needs a folder",
          [] (Reliability&, PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin/inner", "x"); }, {},
          "Error", {} },
        { "10,000 entries",
          [] (Reliability&, PayloadBuilder& b)
          {
              // The files are named 0.dat to 9999.dat and hold their own number. The check counts
              // them to show that none was dropped.
              b.folder ("ContentLibrary/Many/");

              for (int i = 0; i < 10000; ++i)
                  b.text ("ContentLibrary/Many/" + juce::String (i) + ".dat", juce::String (i), false);
          },
          {}, "Installation has finished!",
          [] (Reliability& t) { EXPECT_EQ (t.library().getChildFile ("Many").getNumberOfChildFiles (juce::File::findFiles), 10000); } },
        { "a 0-byte plug-in", [=] (Reliability&, PayloadBuilder& b) { b.without (vst3).file (vst3, {}, false); }, {}, "Installation has finished!",
          [] (Reliability& t) { EXPECT_EQ (t.page ("VST3_64").getDestination().getSize(), 0); } },
        { "a 100 MB plug-in",
          [=] (Reliability&, PayloadBuilder& b) { b.without (vst).file (vst, PayloadBuilder::bytes (100000000, 0)); }, {}, "Installation has finished!",
          [] (Reliability& t) { EXPECT_EQ (t.dll().getSize(), 100000000); } },
        { "a plug-in stored as a link", [=] (Reliability&, PayloadBuilder& b) { b.without (vst).link (vst, "../VST3 64bit/Corvane.vst3"); }, {},
          "Internal Error", [] (Reliability& t) { EXPECT_FALSE (t.dll().exists()); } },
        { "a plug-in missing", [=] (Reliability&, PayloadBuilder& b) { b.damage ([=] (juce::MemoryBlock& a) {
              // The name starts 46 bytes into the central record, and "VST3 64bit/" takes 11 more,
              // so byte 57 is the C of Corvane. The entry is then listed as "VST3
              // 64bit/Xorvane.vst3" and the expected name is absent, while the archive stays
              // readable.
              auto record = PayloadBuilder::findCentralRecord (a, vst3);
              a[(size_t) (record + 46 + juce::String ("VST3 64bit/").length())] = 'X'; }); },
          {}, "Internal Error", [] (Reliability& t) { EXPECT_EQ (t.exitCode, ExitCodes::missingItem); }, false },

    };
}

// Builds the rows with an undamaged payload, where the trouble lies on the disk. The preparation
// has already been done when a fault is made, so the run itself has to notice it.
std::vector<ReliabilityCase> Reliability::realFaults()
{
    return {
        // Large enough for the plan (which keeps 10 MiB in reserve), then filled before the write.
        { "a volume that fills up after the confirmation", {},
          [] (Reliability& t) { t.volume = std::make_unique<ScopedSmallVolume> (t.dll().getParentDirectory(), 11 * 1024); },
          "An error has occurred", [] (Reliability& t) { EXPECT_FALSE (t.dll().exists()); }, true, false,
          [] (Reliability& t) { t.volume->fill(); } },
        { "a file in the way of the install folder", {}, [] (Reliability& t) { t.write (t.dll().getParentDirectory()); },
          "An error has occurred", {} },
        { "a folder in the way of a file item", {},
          [] (Reliability& t)
          {
              // Writing below the plug-in's path turns that path into a folder. Ten files are few
              // enough for it to be replaced by the 3000-byte plug-in.
              for (int i = 0; i < 10; ++i)
                  t.write (t.dll().getChildFile ("f" + juce::String (i)));
          },
          "Installation has finished!", [] (Reliability& t) { EXPECT_EQ (t.dll().getSize(), 3000); } },
        { "a folder in the way, over the limit", {},
          [] (Reliability& t)
          {
              // The same obstacle with 151 files is refused, and the check wants all of them still
              // there: the count has to come before the first deletion.
              for (int i = 0; i < 151; ++i)
                  t.write (t.dll().getChildFile ("f" + juce::String (i)));
          },
          "Internal Error", [] (Reliability& t) { EXPECT_EQ (t.dll().getNumberOfChildFiles (juce::File::findFiles), 151); } },
        { "a bundle over the limit", {},
          [] (Reliability& t)
          {
              for (int i = 0; i < 151; ++i)
                  t.write (t.bundle().getChildFile ("f" + juce::String (i)));
          },
          "Internal Error", [] (Reliability& t) { EXPECT_EQ (t.bundle().getNumberOfChildFiles (juce::File::findFiles), 151); } },
        { "a library with more matching files than the limit", {},
          [] (Reliability& t)
          {
              // These carry the extension that the library clean-up looks for, so they count
              // towards the limit.
              for (int i = 0; i < 151; ++i)
                  t.write (t.library().getChildFile ("p" + juce::String (i) + ".orv3"));
          },
          "Internal Error", {} },
        { "read-only files and folders in an earlier bundle", {},
          [] (Reliability& t)
          {
              t.write (t.bundle().getChildFile ("Contents/old.txt"));
              // Done after the file is written, since a read-only folder might not take it any
              // more.
              FileSystem::setReadOnly (t.bundle(), true, true);
          },
          "Installation has finished!", [] (Reliability& t) { EXPECT_FALSE (t.bundle().getChildFile ("Contents/old.txt").exists()); } },
        { "a read-only folder around the plug-in, as an ordinary user", {},
          [] (Reliability& t)
          {
              t.write (t.dll(), "old");
              // Replacing a file means changing entries of its folder, so the folder's permission
              // is what stops the run here, not that of the file.
              FileSystem::setReadOnly (t.dll().getParentDirectory(), true, false);
              // Comes last, because the lines above still need to write. An account that may
              // override permissions would otherwise pass straight through the read-only folder.
              t.asUser = std::make_unique<ScopedNoPermissionOverride>();
          },
          "An error has occurred", [] (Reliability& t) { EXPECT_EQ (t.dll().loadFileAsString(), "old"); } },
        { "a link in the library to a folder with matching files", {},
          [] (Reliability& t)
          {
              t.library().createDirectory();
              // In JUCE the object is the target and the argument is the link to create. The
              // canary holds an .orv3 file, so a clean-up that entered "Samples" would delete it
              // and fail the common checks.
              t.canary().createSymbolicLink (t.library().getChildFile ("Samples"), false);
          },
          "Installation has finished!", {} },
        { "the bundle is a link to a user's folder", {},
          [] (Reliability& t)
          {
              t.bundle().getParentDirectory().createDirectory();
              // Here the item's own path is the link. It has to be replaced by a real bundle, with
              // the folder it led to untouched.
              t.canary().createSymbolicLink (t.bundle(), false);
          },
          "Installation has finished!", [] (Reliability& t) { EXPECT_FALSE (t.bundle().isSymbolicLink()); } },
        { "a dangling link where the plug-in goes", {},
          [] (Reliability& t)
          {
              t.dll().getParentDirectory().createDirectory();
              // The target is not created. A plain test for existence follows the link and reports
              // nothing, although the name is taken.
              t.root().getChildFile ("gone").createSymbolicLink (t.dll(), false);
          },
          "Installation has finished!", [] (Reliability& t) { EXPECT_EQ (t.dll().getSize(), 3000); } },
        { "a cancelled count of an earlier bundle", {},
          [] (Reliability& t)
          {
              // With the delay of 2 ms per entry that is set on confirming, 1000 files stretch the
              // count to about two seconds, time enough to cancel it.
              for (int i = 0; i < 1000; ++i)
                  t.write (t.bundle().getChildFile ("f" + juce::String (i)));
          },
          "Internal Error", [] (Reliability& t) { EXPECT_EQ (t.bundle().getNumberOfChildFiles (juce::File::findFiles), 1000); }, true,
          true },
    };
}

TEST_P (Reliability, EndsInItsBoxWithTheUsersFilesIntact)
{
    auto& c = GetParam();
    resetSystem();
    exitCode.reset();
    dialogs = std::make_unique<DialogResponder>();
    auto payload = PayloadBuilder::product ("Corvane", false, true);

    if (c.payload)
        c.payload (*this, payload);

    if (! c.startsUp)
    {
        // Kept in the fixture and not in a local, so that the archive lives on after this block,
        // for as long as the installer may read it.
        stored = std::make_unique<PayloadBuilder> (std::move (payload));
        createInstaller (*stored);

        // Some payloads already end the installer while it is being created. Others, with no exit
        // code yet, go on to the preparation.
        if (! exitCode.has_value())
            agreeAndPrepare();
    }
    else
    {
        start (std::move (payload));

        if (c.fault)
            c.fault (*this);

        if (volume != nullptr && ! volume->isMounted())
            GTEST_SKIP() << "this machine does not let tests mount a volume";

        // Taken after the fault and, where there is one, with the small volume mounted, so the
        // second picture must be taken in the same state.
        auto before = outsideTheItems();

        // Questions are answered "Cancel Installation", notices "OK" (the responder's default).
        dialogs->thenPress ("Install Now!",
                            [&]
                            {
                                if (c.afterConfirming)
                                    c.afterConfirming (*this);

                                if (! c.cancelCounts)
                                    return;

                                // Set only now, so that the preparation and the plan have run at
                                // full speed and just the counts after the confirmation are slow.
                                walkDelayPerEntryMs = 2;
                                dialogs->answerSearchWindows (true);
                            });
        clickInstall();
        asUser.reset();
        // Put back at once, so that the delay does not slow what follows.
        walkDelayPerEntryMs = 0;

        // The file that used up the volume lies beside the plug-in, outside the destinations, and
        // would show up as a change in the comparison below.
        if (volume != nullptr)
            dll().getParentDirectory().getChildFile (".filler").deleteFile();

        EXPECT_EQ (outsideTheItems(), before) << "something outside the items changed";
        // Unmounted only after the comparison, because files on the volume would otherwise seem to
        // have vanished.
        volume.reset();
    }

    EXPECT_TRUE (dialogs->getTitles().contains (c.box)) << dialogs->getTitles().joinIntoString ("|");
    EXPECT_EQ (canary().getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_EQ (canary().getChildFile ("precious.orv3").loadFileAsString(), "mine");
    // This place lies above the root, where outsideTheItems does not look, so it needs a check of
    // its own.
    EXPECT_FALSE (root().getSiblingFile ("escaped.txt").exists());
    EXPECT_FALSE (root().getChildFile ("escaped.txt").exists());

    if (c.check)
        c.check (*this);
}

namespace
{
    /** "a 100 MB plug-in" as A100MBPlugIn: each word capitalised, the rest dropped. */
    std::string caseName (const ::testing::TestParamInfo<ReliabilityCase>& info)
    {
        // GoogleTest accepts letters, digits and underscores in a parameter name, so the
        // description is reduced to these.
        std::string name;
        bool wordStart = true;

        for (auto* p = info.param.what; *p != 0; ++p)
        {
            // The character functions are undefined for negative values, which a plain char can
            // hold.
            auto ch = (unsigned char) *p;

            if (ch == '\'' && p[1] == 's')
                ++p; // "the entry's data" reads as EntryData
            else if (std::isalnum (ch))
                name += (char) (wordStart ? std::toupper (ch) : ch);

            // A comma does not start a new word, so "10,000 entries" gives 10000Entries. A hyphen
            // does, so "plug-in" gives PlugIn.
            wordStart = ! std::isalnum (ch) && ch != ',';
        }

        return name;
    }
}

INSTANTIATE_TEST_SUITE_P (BrokenPayloads, Reliability, ::testing::ValuesIn (Reliability::brokenPayloads()), caseName);
INSTANTIATE_TEST_SUITE_P (RealFaults, Reliability, ::testing::ValuesIn (Reliability::realFaults()), caseName);

// Guards the tables themselves: enough rows of either sort, and no row that mixes a changed
// payload with a disk fault in the wrong list.
TEST (ReliabilityTable, HoldsAtLeast20BrokenPayloadsAnd10RealFaultsEachOfItsKind)
{
    auto broken = Reliability::brokenPayloads();
    auto faults = Reliability::realFaults();
    EXPECT_GE (broken.size(), 20u);
    EXPECT_GE (faults.size(), 10u);

    for (auto& c : broken)
        EXPECT_TRUE (c.payload != nullptr && c.fault == nullptr) << c.what;

    for (auto& c : faults)
        EXPECT_TRUE (c.payload == nullptr) << c.what;

    std::cout << "[ figures  ] " << broken.size() << " broken payloads, " << faults.size() << " real faults" << std::endl;
}
