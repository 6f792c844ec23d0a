#include "InstallFixture.h"
#include "payload/LibraryFiles.h"
#include "payload/Sha256.h"
#include "session/CommandLineOptions.h"

#include <map>

// A library that travels in data files beside the installer installs, updates and goes as an
// embedded one does; a data file that is missing, short or damaged stops the run before anything
// on the machine changes, naming the file and what to do.
class LibraryOutside : public Install
{
protected:
    static constexpr size_t partSize = 100000;

    static juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    void SetUp() override
    {
        Install::SetUp();
        // A download folder with blanks and letters beyond ASCII, as users' folders have them.
        downloads = root().getChildFile (utf8 ("Users/Zoë Ångström/Downloads/Mes téléchargements"));
        downloads.createDirectory();
        installerFile = downloads.getChildFile (utf8 ("Corvane Setup ü.exe"));
        installerFile.replaceWithText ("the installer");
    }

    static juce::MemoryBlock noise (size_t size, int seed)
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);

        for (size_t i = 0; i < size; ++i)
            static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);

        return block;
    }

    /** The library's own archive: folders, incompressible samples (one stored), a text. */
    static const std::map<juce::String, juce::MemoryBlock>& libraryFiles()
    {
        static const std::map<juce::String, juce::MemoryBlock> files {
            { utf8 ("Kits Ü/kick.orv3"), noise (180000, 1) },
            { utf8 ("Kits Ü/Snare hit.orv3"), noise (150000, 2) },
            { "Notes.txt", juce::MemoryBlock ("the library's notes", 19) },
        };
        return files;
    }

    static juce::MemoryBlock libraryArchive()
    {
        PayloadBuilder library;
        library.folder ("ContentLibrary/").folder (utf8 ("ContentLibrary/Kits Ü/"));

        for (auto& [name, data] : libraryFiles())
            library.file ("ContentLibrary/" + name, data, ! name.contains ("Snare"));

        return library.build();
    }

    /** The archive cut into data files beside the installer; the manifest that names them. */
    juce::String writeDataFiles (const juce::MemoryBlock& archive)
    {
        juce::String manifest = "Marquill library files 1\narchive\t" + juce::String ((juce::int64) archive.getSize()) + "\n";
        auto base = installerFile.getFileNameWithoutExtension();
        int number = 1;

        for (size_t offset = 0; offset < archive.getSize(); offset += partSize, ++number)
        {
            auto size = juce::jmin (partSize, archive.getSize() - offset);
            auto name = base + "-" + juce::String (number) + ".bin";
            auto* bytes = static_cast<const char*> (archive.getData()) + offset;
            dataFiles.add (downloads.getChildFile (name));
            dataFiles.getLast().replaceWithData (bytes, size);
            Sha256 hash;
            hash.update (bytes, size);
            manifest << (juce::int64) size << "\t" << Sha256::toHex (hash.finish()) << "\t" << name << "\n";
        }

        return manifest;
    }

    /** Corvane whose library lies in data files. */
    PayloadBuilder productWithLibraryOutside()
    {
        auto payload = PayloadBuilder::product ("Corvane");
        payload.text (LibraryFiles::manifestEntry, writeDataFiles (libraryArchive()));
        return payload;
    }

    /** Every file and folder below the system's root with its bytes, as a user would find them. */
    std::map<juce::String, juce::String> machine() const
    {
        std::map<juce::String, juce::String> found;

        for (auto& entry : juce::RangedDirectoryIterator (root(), true, "*", juce::File::findFilesAndDirectories))
        {
            auto file = entry.getFile();
            auto path = file.getRelativePathFrom (root());

            if (path.startsWith ("Marquill Locks") || file.isAChildOf (downloads))
                continue;

            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            Sha256 hash;
            hash.update (bytes.getData(), bytes.getSize());
            found[path] = file.isDirectory() ? juce::String ("(folder)") : Sha256::toHex (hash.finish());
        }

        return found;
    }

    void expectLibraryInstalled()
    {
        for (auto& [name, data] : libraryFiles())
        {
            juce::MemoryBlock written;
            EXPECT_TRUE (library().getChildFile (name).loadFileAsData (written)) << name;
            EXPECT_TRUE (written == data) << name;
        }
    }

    juce::String problemText (const juce::File& dataFile) const
    {
        return dataFile.getFileName() + " is missing or damaged. Download it again and keep it in the same folder as " +
               installerFile.getFileName() + ".";
    }

    juce::File downloads;
    juce::Array<juce::File> dataFiles;
};

TEST_F (LibraryOutside, InstallsFromTheDataFilesBesideTheInstallerByteForByteAndUninstalls)
{
    auto payload = productWithLibraryOutside();
    ASSERT_GE (dataFiles.size(), 3) << "the archive spans several data files";
    start (payload);

    ASSERT_FALSE (exitCode.has_value());
    EXPECT_EQ (page ("ContentLibrary").getItemName(), "Library.Corvane") << "the library's page is offered";

    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (dialogs->getTitles(),
               juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));
    expectLibraryInstalled();

    // An update from the same data files keeps the user's own file, as with an embedded library.
    write (library().getChildFile (utf8 ("Kits Ü/My own.orv3")), "mine");
    start (productWithLibraryOutside());
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), "Please confirm the installation settings:|Installation has finished!");
    expectLibraryInstalled();

    // The removal follows the record: the library's files go, the user's stays.
    start (productWithLibraryOutside());
    dialogs = std::make_unique<DialogResponder>();
    dialogs->thenPress ("Uninstall Now!");
    clickUninstall();
    EXPECT_EQ (dialogs->getTitles(), juce::StringArray ({ "Uninstalling: ", "Uninstallation has finished!" }));

    for (auto& [name, data] : libraryFiles())
        EXPECT_FALSE (library().getChildFile (name).exists()) << name;

    EXPECT_EQ (library().getChildFile (utf8 ("Kits Ü/My own.orv3")).loadFileAsString(), "mine");
}

TEST_F (LibraryOutside, AMissingShortOrDamagedDataFileStopsTheRunBeforeAnythingChanges)
{
    struct Case
    {
        const char* what;
        int dataFile; // -1: the last
        std::function<void (const juce::File&)> spoil;
        bool atStartUp; // found before anything is looked at: missing or short
    };

    const Case cases[] = {
        { "missing", 1, [] (const juce::File& f) { f.deleteFile(); }, true },
        { "cut short", -1,
          [] (const juce::File& f)
          {
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              f.replaceWithData (bytes.getData(), bytes.getSize() - 1);
          },
          true },
        // A byte of a sample's data, which its entry's CRC catches, and a byte of the data file that
        // no entry's CRC covers (a local header's time field): the hash catches both.
        { "a changed sample byte", 1,
          [] (const juce::File& f)
          {
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              static_cast<char*> (bytes.getData())[5000] ^= 0x20;
              f.replaceWithData (bytes.getData(), bytes.getSize());
          },
          false },
        { "a changed header byte", 0,
          [] (const juce::File& f)
          {
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              static_cast<char*> (bytes.getData())[10] ^= 0x01;
              f.replaceWithData (bytes.getData(), bytes.getSize());
          },
          false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The machine as an earlier installation of the product left it.
        auto payload = productWithLibraryOutside();
        start (payload);
        dialogs = std::make_unique<DialogResponder>();
        dialogs->thenPress ("Install Now!");
        clickInstall();
        ASSERT_EQ (dialogs->getTitles().joinIntoString ("|"), "Please confirm the installation settings:|Installation has finished!");
        mainComponent = nullptr;
        auto before = machine();

        auto spoiled = dataFiles[c.dataFile < 0 ? dataFiles.size() - 1 : c.dataFile];
        c.spoil (spoiled);
        exitCode.reset();
        dialogs = std::make_unique<DialogResponder>();

        if (c.atStartUp)
        {
            dialogs->thenPress ("OK");
            createInstaller (payload);
            runUntil ([&] { return exitCode.has_value(); });
        }
        else
        {
            start (payload);
            ASSERT_FALSE (exitCode.has_value());
            dialogs->thenPress ("Install Now!").thenPress ("OK");
            clickInstall();
            runUntil ([&] { return exitCode.has_value(); });
        }

        ASSERT_FALSE (dialogs->getBoxes().empty());
        auto& box = dialogs->getBoxes().back();
        EXPECT_EQ (box.title, "A data file is missing or damaged");
        EXPECT_EQ (box.message, problemText (spoiled));
        EXPECT_EQ (exitCode, ExitCodes::libraryFileMissing);
        mainComponent = nullptr;
        EXPECT_EQ (machine(), before) << "nothing on the machine changed";

        // Unattended: the same code, and the line in the log.
        auto log = downloads.getChildFile ("setup.log");
        exitCode.reset();
        dialogs = std::make_unique<DialogResponder>();
        createInstaller (payload, "/VERYSILENT /SUPPRESSMSGBOXES \"/LOG=" + log.getFullPathName() + "\"");
        runUntil ([&] { return exitCode.has_value(); }, 60000);
        EXPECT_EQ (exitCode, ExitCodes::libraryFileMissing);
        EXPECT_TRUE (log.loadFileAsString().contains (problemText (spoiled))) << log.loadFileAsString();
        EXPECT_TRUE (dialogs->getBoxes().empty());
        mainComponent = nullptr;
        EXPECT_EQ (machine(), before) << "nothing on the machine changed";

        // Back to a clean machine for the next case.
        log.deleteFile();
        dataFiles.clear();
        for (auto& entry : juce::RangedDirectoryIterator (downloads, false, "*.bin"))
            entry.getFile().deleteFile();

        library().getParentDirectory().getParentDirectory().deleteRecursively();
        for (auto& f : { programFiles(), programFilesX86() })
            f.deleteRecursively();
        root().getChildFile ("Windows").deleteRecursively();
    }
}

TEST_F (LibraryOutside, AnEmbeddedLibraryStaysAsItWas)
{
    // Today's installers carry their library inside: no data file is looked for.
    auto payload = PayloadBuilder::product ("Corvane", false, true);
    start (payload);
    ASSERT_FALSE (exitCode.has_value());
    dialogs->thenPress ("Install Now!");
    clickInstall();
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"), "Please confirm the installation settings:|Installation has finished!");
    EXPECT_TRUE (library().isDirectory());
    EXPECT_FALSE (mainComponent->getSession().getPayload().hasLibraryFiles());
}
