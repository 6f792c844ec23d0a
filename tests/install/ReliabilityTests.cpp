#include "FaultInjection.h"
#include "InstallFixture.h"
#include "pages/SearchProgressWindow.h"
#include "platform/FileSystem.h"

#include <map>

// Broken payloads (as an installer built with the check off would carry them) and real faults
// on the disk, each through a whole installation: no crash, nothing written outside the items,
// nothing deleted through a link, no short write passed off as done, and the expected box.
class Reliability : public Install
{
protected:
    juce::File dll() const { return programFiles().getChildFile ("VSTPlugins/Orvessa/Corvane.dll"); }
    juce::File canary() const { return root().getChildFile ("canary"); }

    /** Every file and link below the folder, never entering a linked folder, with size and time. */
    static void snapshot (const juce::File& folder, std::map<juce::String, juce::String>& files)
    {
        std::vector<FileSystem::FolderEntry> entries;
        FileSystem::listFolder (folder, entries);

        for (auto& entry : entries)
        {
            auto file = folder.getChildFile (entry.name);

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

        for (auto it = files.begin(); it != files.end();)
        {
            juce::File file (it->first);
            // The installation's own records: the settings, the uninstaller with its record, the entry.
            bool inside = file == settingsFile() || file == root().getChildFile ("Windows/Registry.xml")
                          || file.getParentDirectory() == commonAppData().getChildFile ("Orvessa/Corvane");

            for (auto* p : pagesOf (*mainComponent))
            {
                auto dest = p->getDestination();
                inside = inside || file == dest || file.isAChildOf (dest);
            }

            it = inside ? files.erase (it) : std::next (it);
        }

        return files;
    }

    void resetSystem()
    {
        mainComponent = nullptr;
        juce::ChildProcess chmod;
        chmod.start (juce::StringArray { "chmod", "-R", "u+rwX", root().getFullPathName() });
        chmod.waitForProcessToFinish (10000);
        root().deleteRecursively (false);
        root().createDirectory();
        avid().createDirectory();
        write (canary().getChildFile ("precious.orv3"), "mine");
        write (canary().getChildFile ("Corvane.dll"), "mine");
    }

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
        return [=] (juce::MemoryBlock& archive)
        {
            auto record = PayloadBuilder::findCentralRecord (archive, name);
            ASSERT_GE (record, 0) << name;

            if (offset < 0)
                archive[(size_t) record + 10] = (char) value;
            else
                setInt (archive, record + offset, value);
        };
    }

    static juce::uint32 localOffsetOf (const juce::MemoryBlock& archive, const juce::String& name)
    {
        auto record = PayloadBuilder::findCentralRecord (archive, name);
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (archive.getData()) + record + 42);
    }
};

TEST_F (Reliability, BrokenPayloadsAndRealFaultsEndInTheirBoxWithTheUsersFilesIntact)
{
    const juce::String vst = "VST 64bit/Corvane.dll", vst3 = "VST3 64bit/Corvane.vst3";
    const juce::String inBundle = "AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin";

    struct Case
    {
        const char* what;
        std::function<void (PayloadBuilder&)> payload; // changes to the complete product
        std::function<void()> fault;                   // made on the disk after the preparation
        const char* box;                               // a box that must be shown
        std::function<void()> check;
        bool startsUp = true;
        bool cancelCounts = false; // the user cancels the run's slow counts
        std::function<void()> afterConfirming = {};
    };

    auto product = [] { return PayloadBuilder::product ("Corvane", false, true); };
    auto asUser = std::make_shared<std::unique_ptr<ScopedNoPermissionOverride>>();
    auto volume = std::make_shared<std::unique_ptr<ScopedSmallVolume>>();

    const Case cases[] = {
        //======================================================================== broken payloads
        { "a truncated archive",
          [] (PayloadBuilder& b) { b.damage ([] (juce::MemoryBlock& a) { a.setSize (a.getSize() / 2); }); },
          {}, "Something went wrong", [this] { EXPECT_TRUE (exitCode >= 2000 && exitCode <= 2004); }, false },
        { "no bytes at all", [] (PayloadBuilder& b) { b.damage ([] (juce::MemoryBlock& a) { a.setSize (0); }); },
          {}, "Something went wrong", [this] { EXPECT_EQ (exitCode, 2004); }, false },
        { "an end record pointing past the data",
          [] (PayloadBuilder& b)
          { b.damage ([] (juce::MemoryBlock& a) { setInt (a, (int) a.getSize() - 6, 0x7fffffff); }); },
          {}, "Something went wrong", [this] { EXPECT_EQ (exitCode, 2004); }, false },
        { "an unsafe product name", [] (PayloadBuilder& b)
          { b.without ("metaData/productName.txt").text ("metaData/productName.txt", "../../Corvane"); },
          {}, "Something went wrong", [this] { EXPECT_EQ (exitCode, 2000); }, false },
        { "the VST entry's data offset pointing at another entry",
          [=] (PayloadBuilder& b)
          {
              b.damage ([=] (juce::MemoryBlock& a)
                        { field (vst, 42, localOffsetOf (a, vst3)) (a); });
          },
          {}, "The installer is damaged", [this] { EXPECT_FALSE (dll().exists()); } },
        { "a size larger than the data", [=] (PayloadBuilder& b) { b.damage (field (vst, 24, 9000)); }, {},
          "The installer is damaged", [this] { EXPECT_FALSE (dll().exists()); } },
        { "a size smaller than the data", [=] (PayloadBuilder& b) { b.damage (field (vst, 24, 100)); }, {},
          "The installer is damaged", [this] { EXPECT_FALSE (dll().exists()); } },
        { "a wrong CRC-32", [=] (PayloadBuilder& b) { b.damage (field (vst, 16, 0x12345678)); }, {},
          "The installer is damaged", [this] { EXPECT_FALSE (dll().exists()); } },
        { "an unknown method over data that is no deflate stream",
          [=] (PayloadBuilder& b)
          { b.without (vst).file (vst, PayloadBuilder::bytes (3000, '6'), false).damage (field (vst, -1, 12)); },
          {}, "The installer is damaged", [this] { EXPECT_FALSE (dll().exists()); } },
        { "damaged deflate data in the bundle",
          [=] (PayloadBuilder& b)
          {
              b.damage ([=] (juce::MemoryBlock& a)
                        {
                            auto data = (size_t) localOffsetOf (a, inBundle) + 30 + inBundle.getNumBytesAsUTF8();
                            for (int i = 0; i < 8; ++i)
                                a[data + (size_t) i] = (char) 0xff;
                        });
          },
          {}, "The installer is damaged", [this] { EXPECT_FALSE (bundle().getChildFile ("Contents/x64/Corvane.aaxplugin").exists()); } },
        { "two entries of one name", [=] (PayloadBuilder& b) { b.text (vst, "second"); }, {}, "Installation has finished!",
          [this] { EXPECT_EQ (dll().getSize(), 3000) << "the first entry of a name wins"; } },
        { "a name climbing out of the bundle",
          [] (PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/../../../../../escaped.txt", "x"); }, {}, "Error", {} },
        { "a name climbing out with backslashes",
          [] (PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/..\\..\\..\\..\\escaped.txt", "x"); }, {}, "Error", {} },
        { "a drive name in the bundle", [] (PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/C:/escaped.txt", "x"); },
          {}, "Error", {} },
        { "absolute names outside every item",
          [] (PayloadBuilder& b) { b.text ("/escaped.txt", "x").text ("C:/escaped.txt", "x").text ("\\escaped.txt", "x"); },
          {}, "Installation has finished!", {} },
        { "a link to an absolute folder",
          [this] (PayloadBuilder& b) { b.link ("AAX/Corvane.aaxplugin/Contents/out", canary().getFullPathName()); }, {},
          "Error", {} },
        { "a link climbing out of the library", [] (PayloadBuilder& b) { b.link ("ContentLibrary/up", "../../../canary"); },
          {}, "Error", {} },
        { "a link loop",
          [] (PayloadBuilder& b)
          { b.link ("AAX/Corvane.aaxplugin/Contents/a", "b").link ("AAX/Corvane.aaxplugin/Contents/b", "a"); },
          {}, "Installation has finished!", {} },
        { "a link to itself", [] (PayloadBuilder& b) { b.link ("ContentLibrary/self", "self"); }, {},
          "Installation has finished!", {} },
        { "an empty name", [] (PayloadBuilder& b) { b.text ("", "x"); }, {}, "Installation has finished!", {} },
        { "a file where the bundle needs a folder",
          [] (PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin/inner", "x"); }, {},
          "Error", {} },
        { "10,000 entries",
          [] (PayloadBuilder& b)
          {
              b.folder ("ContentLibrary/Many/");

              for (int i = 0; i < 10000; ++i)
                  b.text ("ContentLibrary/Many/" + juce::String (i) + ".dat", juce::String (i), false);
          },
          {}, "Installation has finished!",
          [this] { EXPECT_EQ (library().getChildFile ("Many").getNumberOfChildFiles (juce::File::findFiles), 10000); } },
        { "a 0-byte plug-in", [=] (PayloadBuilder& b) { b.without (vst3).file (vst3, {}, false); }, {}, "Installation has finished!",
          [this] { EXPECT_EQ (page ("VST3_64").getDestination().getSize(), 0); } },
        { "a 100 MB plug-in",
          [=] (PayloadBuilder& b) { b.without (vst).file (vst, PayloadBuilder::bytes (100000000, 0)); }, {}, "Installation has finished!",
          [this] { EXPECT_EQ (dll().getSize(), 100000000); } },
        { "a plug-in stored as a link", [=] (PayloadBuilder& b) { b.without (vst).link (vst, "../VST3 64bit/Corvane.vst3"); }, {},
          "Internal Error", [this] { EXPECT_FALSE (dll().exists()); } },
        { "a plug-in missing", [=] (PayloadBuilder& b) { b.damage ([=] (juce::MemoryBlock& a) {
              auto record = PayloadBuilder::findCentralRecord (a, vst3);
              a[(size_t) (record + 46 + juce::String ("VST3 64bit/").length())] = 'X'; }); },
          {}, "Internal Error", [this] { EXPECT_EQ (exitCode, 3000); }, false },

        //======================================================================== real faults
        // Large enough for the plan (which keeps 10 MiB in reserve), then filled before the write.
        { "a volume that fills up after the confirmation", {},
          [this, volume] { *volume = std::make_unique<ScopedSmallVolume> (dll().getParentDirectory(), 11 * 1024); },
          "An error has occurred", [this] { EXPECT_FALSE (dll().exists()); }, true, false,
          [volume] { (*volume)->fill(); } },
        { "a file in the way of the install folder", {}, [this] { write (dll().getParentDirectory()); },
          "An error has occurred", {} },
        { "a folder in the way of a file item", {},
          [this]
          {
              for (int i = 0; i < 10; ++i)
                  write (dll().getChildFile ("f" + juce::String (i)));
          },
          "Installation has finished!", [this] { EXPECT_EQ (dll().getSize(), 3000); } },
        { "a folder in the way, over the limit", {},
          [this]
          {
              for (int i = 0; i < 151; ++i)
                  write (dll().getChildFile ("f" + juce::String (i)));
          },
          "Internal Error", [this] { EXPECT_EQ (dll().getNumberOfChildFiles (juce::File::findFiles), 151); } },
        { "a bundle over the limit", {},
          [this]
          {
              for (int i = 0; i < 151; ++i)
                  write (bundle().getChildFile ("f" + juce::String (i)));
          },
          "Internal Error", [this] { EXPECT_EQ (bundle().getNumberOfChildFiles (juce::File::findFiles), 151); } },
        { "a library with more matching files than the limit", {},
          [this]
          {
              for (int i = 0; i < 151; ++i)
                  write (library().getChildFile ("p" + juce::String (i) + ".orv3"));
          },
          "Internal Error", {} },
        { "read-only files and folders in an earlier bundle", {},
          [this]
          {
              write (bundle().getChildFile ("Contents/old.txt"));
              FileSystem::setReadOnly (bundle(), true, true);
          },
          "Installation has finished!", [this] { EXPECT_FALSE (bundle().getChildFile ("Contents/old.txt").exists()); } },
        { "a read-only folder around the plug-in, as an ordinary user", {},
          [this, asUser]
          {
              write (dll(), "old");
              FileSystem::setReadOnly (dll().getParentDirectory(), true, false);
              *asUser = std::make_unique<ScopedNoPermissionOverride>();
          },
          "An error has occurred", [this] { EXPECT_EQ (dll().loadFileAsString(), "old"); } },
        { "a link in the library to a folder with matching files", {},
          [this]
          {
              library().createDirectory();
              canary().createSymbolicLink (library().getChildFile ("Samples"), false);
          },
          "Installation has finished!", {} },
        { "the bundle is a link to a user's folder", {},
          [this]
          {
              bundle().getParentDirectory().createDirectory();
              canary().createSymbolicLink (bundle(), false);
          },
          "Installation has finished!", [this] { EXPECT_FALSE (bundle().isSymbolicLink()); } },
        { "a dangling link where the plug-in goes", {},
          [this]
          {
              dll().getParentDirectory().createDirectory();
              root().getChildFile ("gone").createSymbolicLink (dll(), false);
          },
          "Installation has finished!", [this] { EXPECT_EQ (dll().getSize(), 3000); } },
        { "a cancelled count of an earlier bundle", {},
          [this]
          {
              for (int i = 0; i < 1000; ++i)
                  write (bundle().getChildFile ("f" + juce::String (i)));
          },
          "Internal Error", [this] { EXPECT_EQ (bundle().getNumberOfChildFiles (juce::File::findFiles), 1000); }, true,
          true },
    };

    int broken = 0, faults = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resetSystem();
        exitCode.reset();
        dialogs = std::make_unique<DialogResponder>();
        auto payload = product();

        if (c.payload)
            c.payload (payload);

        (c.payload ? broken : faults)++;

        if (! c.startsUp)
        {
            stored = std::make_unique<PayloadBuilder> (std::move (payload));
            createInstaller (*stored);

            if (! exitCode.has_value())
                agreeAndPrepare();
        }
        else
        {
            start (std::move (payload));

            if (c.fault)
                c.fault();

            if (*volume != nullptr && ! (*volume)->isMounted())
            {
                std::cout << "[ skipped  ] " << c.what << ": this machine does not let tests mount a volume" << std::endl;
                volume->reset();
                continue;
            }

            auto before = outsideTheItems();

            // Questions are answered "Cancel Installation", notices "OK" (the responder's default).
            dialogs->thenPress ("Install Now!",
                                [&]
                                {
                                    if (c.afterConfirming)
                                        c.afterConfirming();

                                    if (! c.cancelCounts)
                                        return;

                                    walkDelayPerEntryMs = 2;
                                    dialogs->answerSearchWindows (true);
                                });
            clickInstall();
            asUser->reset();
            walkDelayPerEntryMs = 0;

            if (*volume != nullptr)
                dll().getParentDirectory().getChildFile (".filler").deleteFile();

            EXPECT_EQ (outsideTheItems(), before) << "something outside the items changed";
            volume->reset();
        }

        EXPECT_TRUE (dialogs->getTitles().contains (c.box)) << dialogs->getTitles().joinIntoString ("|");
        EXPECT_EQ (canary().getNumberOfChildFiles (juce::File::findFiles), 2);
        EXPECT_EQ (canary().getChildFile ("precious.orv3").loadFileAsString(), "mine");
        EXPECT_FALSE (root().getSiblingFile ("escaped.txt").exists());
        EXPECT_FALSE (root().getChildFile ("escaped.txt").exists());

        if (c.check)
            c.check();
    }

    EXPECT_GE (broken, 20);
    EXPECT_GE (faults, 10);
    std::cout << "[ figures  ] " << broken << " broken payloads, " << faults << " real faults" << std::endl;
}
