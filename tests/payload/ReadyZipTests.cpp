/*
 * Takes zip archives through the whole way from packing to installing and compares the installed
 * files with their source. For a shape, the fixture has a Python script write the product folder
 * and archive it, packs the result with the build's script, starts the installer on the packed
 * bytes and presses its buttons. Answers to the dialogs are queued before the button that opens
 * them is pressed. Two further tests give the installer entries that it must reject, and check
 * that the run stops and leaves nothing installed.
 */
#include "TestPaths.h"
#include "TestSystem.h"
#include "pages/PluginLocationInstaller.h"

// One product archived by real tools in every shape they write (tests/tools/zip_corpus.py), packed
// by the build's packer and installed by the real installer: each shape installs byte for byte as
// the product's folder, or the build refuses it naming the cause.

namespace
{
    enum class Installs
    {
        asTheFolder, // every item byte for byte as the product's folder gives it
        nothing      // no installer is built
    };

    // The last two fields go together: a null refusal belongs to asTheFolder, and a text to
    // nothing. The test asserts this pairing, so a new row must keep to it.
    struct Shape
    {
        const char* name;
        const char* madeBy;
        const char* refusal; // what the build's message names when it refuses the archive; null when it packs it
        Installs installs;
    };

    // A readable name for the null refusal, used in the table and in the test's comparison.
    constexpr auto packs = nullptr;

    // clang-format off
    const Shape shapes[] = {
        // shape                 tool                                               the build                              the installer
        { "infozip",            "Info-ZIP zip -r, folder entries",                  packs,                                 Installs::asTheFolder },
        { "infozip-no-folders", "Info-ZIP zip -r -D, file entries only",            packs,                                 Installs::asTheFolder },
        { "streamed",           "Info-ZIP zip to a pipe, data descriptors",         packs,                                 Installs::asTheFolder },
        { "zip64-python",       "Python zipfile force_zip64, zip64 sizes",          packs,                                 Installs::asTheFolder },
        { "zip64-infozip",      "Info-ZIP zip -fz, zip64 end record",               packs,                                 Installs::asTheFolder },
        { "prefix-fixed",       "a stub before the archive, zip -A fixed offsets",  packs,                                 Installs::asTheFolder },
        { "prefix",             "a stub before the archive, offsets not fixed",     packs,                                 Installs::asTheFolder },
        { "comment",            "Info-ZIP zip -z, an archive comment",              packs,                                 Installs::asTheFolder },
        { "trailing",           "bytes after the end record",                       packs,                                 Installs::asTheFolder },
        { "macos",              "Finder style, __MACOSX companions",                packs,                                 Installs::asTheFolder },
        { "stored",             "Info-ZIP zip -0, stored only",                     packs,                                 Installs::asTheFolder },
        { "bzip2",              "Info-ZIP zip -Z bzip2",                            packs,                                 Installs::asTheFolder },
        { "utf8-flag",          "7-Zip, UTF-8 names with the flag",                 packs,                                 Installs::asTheFolder },
        { "utf8-no-flag",       "Info-ZIP on UTF-8, UTF-8 names without the flag",  packs,                                 Installs::asTheFolder },
        { "cp437",              "bsdtar, code page 437 names",                      packs,                                 Installs::asTheFolder },
        { "backslashes",        "Windows style '\\' separators",                    "entry: 'metaData\\productName.txt'\n"
                                                                                    "    rule:  the entry separates its "
                                                                                    "folders with backslashes '\\'",                      Installs::nothing },
        { "lzma",               "7-Zip -mm=LZMA",                                   packs,                                 Installs::asTheFolder },
        { "deflate64",          "7-Zip -mm=Deflate64",                              "is compressed with method 9 "
                                                                                    "(Deflate64), which the packer "
                                                                                    "cannot read",                         Installs::nothing },
        { "bsdtar-dot",         "bsdtar of '.', './' names and data descriptors",   packs,                                 Installs::asTheFolder },
    };
    // clang-format on

    void PrintTo (const Shape& shape, std::ostream* os)
    {
        *os << shape.name << " (" << shape.madeBy << ")";
    }

    // The exit code that turns a test into a skip. Other codes apart from 0 count as failures, so
    // an error in the script cannot pass as a missing tool.
    constexpr int toolMissing = 3;

    // An exit code of -1 with a message as output also stands for a process that could not be
    // started.
    struct ProcessResult
    {
        int exitCode;
        juce::String output;
    };

    ProcessResult runPython (const juce::String& script, juce::StringArray args)
    {
        // Both insertions go to the front, so the later one comes first: the interpreter, then the
        // script, then its arguments.
        args.insert (0, juce::String (MARQUILL_TEST_SOURCE_DIR) + "/" + script);
        args.insert (0, MARQUILL_TEST_PYTHON);

        juce::ChildProcess process;

        if (! process.start (args))
            return { -1, "could not start " + args.joinIntoString (" ") };

        // The output is read to its end before waiting. A process that fills its pipe while nobody
        // reads would otherwise stall until the two minutes below run out.
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        return { (int) process.getExitCode(), output };
    }

    /** Every file and folder below a folder, relative, links not followed. */
    juce::StringArray treeOf (const juce::File& folder)
    {
        // Folders get a closing "/", which lets callers tell them from files and makes empty
        // folders part of the comparison.
        juce::StringArray found;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            found.add (entry.getFile().getRelativePathFrom (folder) + (entry.isDirectory() ? "/" : ""));

        // The order of a directory listing is not defined, so two trees can be compared as lists
        // only once they are sorted.
        found.sort (false);
        return found;
    }

    // A file that cannot be read gives an empty block, not an error.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }
}

// Prepares a test system and a work folder with the product in it. Both are undone in TearDown,
// and the pair can be run again within one test to start afresh.
class ReadyZip : public TestSystem
{
protected:
    void SetUp() override
    {
        TestSystem::SetUp();
        // The temporary file object only picks a name, so the folder has to be created here.
        work.getFile().createDirectory();
        auto made = runPython ("tests/tools/zip_corpus.py", { "product", product().getFullPathName() });
        ASSERT_EQ (made.exitCode, 0) << made.output;
        programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins").createDirectory();
    }

    void TearDown() override
    {
        TestSystem::TearDown();
        // Deleting must be recursive, because a folder that still has content is not removed by a
        // plain delete.
        work.getFile().deleteRecursively();
    }

    juce::File product() const { return work.getFile().getChildFile ("product"); }

    /** The product archived in the shape; false when the shape's tool is not installed here. */
    bool archive (const juce::String& shape, const juce::File& out, juce::String& why)
    {
        // The script's output becomes the reason shown for a skip. An unexpected exit code also
        // returns false, but is recorded as a failure first.
        auto made = runPython ("tests/tools/zip_corpus.py",
                               { "archive", shape, product().getFullPathName(), out.getFullPathName() });
        why = made.output;
        EXPECT_TRUE (made.exitCode == 0 || made.exitCode == toolMissing) << made.output;
        return made.exitCode == 0;
    }

    // Writes the packed archive and, beside it, an assembler file with ".S" added to the name.
    // That second file is what a refused build must not leave behind.
    ProcessResult pack (const juce::File& source, const juce::File& packed, bool check = true)
    {
        juce::StringArray args { source.getFullPathName(), "--zip", packed.getFullPathName(), "--asm",
                                 packed.getFullPathName() + ".S" };

        if (! check)
            args.add ("--no-check");

        return runPython ("tools/pack_payload.py", args);
    }


    /** The real installer over the archive, prepared: every page's item is in the product. */
    void start (const juce::MemoryBlock& archive)
    {
        createInstaller (archive);
        agreeAndPrepare();
        // A failed assertion leaves just this method, so callers check HasFatalFailure before they
        // go on to use the pages.
        ASSERT_EQ (pagesOf (*mainComponent).size(), 6u);
    }

    void clickInstall (const juce::StringArray& answers)
    {
        // Queued in the order in which the boxes will ask, before the press that opens the first
        // of them.
        for (auto& answer : answers)
            dialogs->thenPress (answer);

        press (*mainComponent, "install");
    }

    juce::File source (Page& page) const
    {
        // A package's path in the payload can end in "/", which is cut off to name the folder on
        // disk; the path of a single file stays as it is.
        return product().getChildFile (page.getPayloadFolder().trimCharactersAtEnd ("/"));
    }

    juce::TemporaryFile work { "marquill-ready-zip" };
};

// Adds the parameter in a class of its own, so that the tests below can use the plain fixture
// without one.
class ReadyZipShapes : public ReadyZip,
                       public ::testing::WithParamInterface<Shape>
{
};

TEST_P (ReadyZipShapes, InstallAsTheFolderWouldOrAreRefusedNamingTheCause)
{
    auto shape = GetParam();
    auto zip = work.getFile().getChildFile (juce::String (shape.name) + ".zip");
    auto packed = work.getFile().getChildFile ("packed.zip");
    juce::String why;

    if (! archive (shape.name, zip, why))
        GTEST_SKIP() << why;

    auto build = pack (zip, packed);

    if (shape.refusal != packs)
    {
        ASSERT_EQ (shape.installs, Installs::nothing);
        EXPECT_EQ (build.exitCode, 1) << build.output;
        EXPECT_TRUE (build.output.contains ("cannot be embedded")) << build.output;
        EXPECT_TRUE (build.output.contains (shape.refusal)) << build.output;
        // Without this file there is nothing to build an installer from.
        EXPECT_FALSE (juce::File (packed.getFullPathName() + ".S").exists());
        return;
    }

    ASSERT_EQ (shape.installs, Installs::asTheFolder);
    ASSERT_EQ (build.exitCode, 0) << build.output;
    start (bytesOf (packed));
    ASSERT_FALSE (HasFatalFailure());
    clickInstall ({ "Install Now!" });

    // The exact list of titles also proves that no warning or error box came in between.
    EXPECT_EQ (dialogs->getTitles(),
               juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));

    for (auto* page : pagesOf (*mainComponent))
    {
        SCOPED_TRACE (page->getPayloadFolder().toStdString());
        auto from = source (*page);
        auto to = page->getDestination();

        // An item that is not a package is one file, so its bytes are compared directly and there
        // is no tree to walk.
        if (! page->isPackage())
        {
            EXPECT_EQ (bytesOf (to), bytesOf (from));
            continue;
        }

        auto tree = treeOf (from);
        // Comparing the lists finds extra entries as well as missing ones. It has to hold before
        // the loop, which takes its paths from the source alone.
        ASSERT_EQ (treeOf (to), tree);

        for (auto& path : tree)
        {
            // Folders have no bytes to compare; their names were already checked with the tree.
            if (path.endsWithChar ('/'))
                continue;

            EXPECT_EQ (bytesOf (to.getChildFile (path)), bytesOf (from.getChildFile (path))) << path;
        }
    }
}

// GoogleTest allows letters, digits and underscores in these names, so "zip64-python" becomes
// "zip64_python".
INSTANTIATE_TEST_SUITE_P (Corpus, ReadyZipShapes, ::testing::ValuesIn (shapes),
                          [] (const ::testing::TestParamInfo<Shape>& p)
                          { return juce::String (p.param.name).replace ("-", "_").toStdString(); });

TEST_F (ReadyZip, AnUncheckedBzip2PayloadFailsVisiblyAndInstallsNoShortFile)
{
    auto zip = work.getFile().getChildFile ("bzip2.zip");
    auto packed = work.getFile().getChildFile ("packed.zip");
    juce::String why;

    if (! archive ("bzip2", zip, why))
        GTEST_SKIP() << why;

    // The same shape installs well after a normal pack. With the check switched off the archive
    // passes through unchanged, so its bzip2 entries reach the installer.
    auto build = pack (zip, packed, false);
    ASSERT_EQ (build.exitCode, 0) << build.output;
    ASSERT_EQ (bytesOf (packed), bytesOf (zip)) << "embedded as it is";

    // The first page's item does not check out: the installer says it is damaged before that
    // item is touched, and the run ends there; no item is written short or empty.
    start (bytesOf (packed));
    ASSERT_FALSE (HasFatalFailure());
    clickInstall ({ "Install Now!", "OK" });
    // Joined into one string, the titles are checked for number and order at once. The assertion
    // is hard because the second box is read next.
    ASSERT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Please confirm the installation settings:|The installer is damaged|Installation canceled!");

    auto* first = pagesOf (*mainComponent)[0];
    // The message goes on after the folder with the rest of the entry's name, so just its
    // beginning is compared.
    EXPECT_TRUE (dialogs->getBoxes()[1].message.startsWith (
        "Please download the installer again.\nThis part of it does not check out:\n" + first->getPayloadFolder()))
        << dialogs->getBoxes()[1].message;

    // All pages are checked, not just the first: the items after the damaged one must not have
    // been installed either.
    for (auto* page : pagesOf (*mainComponent))
        EXPECT_FALSE (page->getDestination().exists()) << page->getPayloadFolder();
}

//==============================================================================
TEST_F (ReadyZip, AnEntryThatDoesNotReadBackWholeStopsTheRunBeforeItsItemIsTouched)
{
    using F = PayloadBuilder::Field;
    auto built = PayloadBuilder::product ("Corvane");

    // The page is the index of the one whose item contains the entry. The pages before it have
    // intact items, so they show whether earlier work is undone.
    struct Case
    {
        juce::String entry;
        F field;
        juce::uint32 value;
        int page;
    };

    // The plug-in file with a wrong CRC-32, and as a Zstandard entry whose bytes are no frame (damaged
    // on the way); the bundle's binary with a method the installer cannot read.
    const Case cases[] = { { "VST 64bit/Corvane.dll", F::crc, 1, 0 },
                           { "VST 64bit/Corvane.dll", F::method, 93, 0 },
                           { "AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin", F::method, 12, 2 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        // GoogleTest sets the fixture up once for the whole test, so each case replaces it by hand
        // to get a clean system. The last setup is undone by the regular TearDown.
        TearDown();
        SetUp();
        createInstaller (PayloadBuilder::withField (built.build(), c.entry, c.field, c.value));
        agreeAndPrepare();
        auto pages = pagesOf (*mainComponent);
        // Makes sure that the index in the table fits the entry: a single file's path equals it,
        // and a bundle's folder is the start of it.
        ASSERT_TRUE (pages[(size_t) c.page]->getPayloadFolder() == c.entry || c.entry.startsWith (pages[(size_t) c.page]->getPayloadFolder()));
        clickInstall ({ "Install Now!", "OK" });

        EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
                   "Please confirm the installation settings:|The installer is damaged|Installation canceled!");
        // The message must name the damaged entry in full, also when it lies deep inside a bundle.
        EXPECT_EQ (dialogs->getBoxes()[1].message,
                   "Please download the installer again.\nThis part of it does not check out:\n" + c.entry);
        EXPECT_FALSE (pages[(size_t) c.page]->getDestination().exists());

        // For the bundle on page 2 this checks pages 0 and 1; for page 0 there is nothing before
        // it and the loop does not run.
        for (int i = 0; i < c.page; ++i)
            EXPECT_FALSE (pages[(size_t) i]->getDestination().exists())
                << "the run is undone as a whole: the intact item before it is taken back";
    }
}
