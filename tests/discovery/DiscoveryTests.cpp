/*
 * Checks which folder each plug-in page proposes on a made-up system, given the folders, earlier
 * copies and remembered settings found there. A test arranges files below the root and stores
 * settings first, then calls prepare(), which builds the installer, runs it up to its pages and
 * returns suffix-to-folder text to compare; logLines() then tells how a copy was found.
 * Table-driven tests call TearDown and SetUp again for each case, so that nothing arranged for one
 * case counts in the next. The remaining tests cover 32-bit Windows, a payload without an expected
 * item, and the overlay on the library page.
 */
#include "TestSystem.h"
#include "discovery/PluginFolders.h"
#include "pages/PluginLocationInstaller.h"
#include "platform/SystemFolders.h"
#include "session/CommandLineOptions.h"

class Discovery : public TestSystem
{
public:
    /** Prepares the sample product's pages and describes what each proposed, relative to the root. */
    std::map<juce::String, juce::String> prepare (bool withLibrary = false)
    {
        // With the library, its page comes first in pagesOf(), so the indexes of the other pages
        // shift by one.
        return prepare (PayloadBuilder::product ("Corvane", true, withLibrary));
    }

    // Takes the payload by value: a caller that passes an lvalue keeps its own copy and can
    // prepare again from it. Replacing stored frees the payload of an earlier call, so the
    // installer reading that one must be gone first.
    std::map<juce::String, juce::String> prepare (PayloadBuilder payload)
    {
        // The installer reads the payload where it lies for its whole life.
        stored = std::make_unique<PayloadBuilder> (std::move (payload));
        // The log is cleared between creating the installer and preparing the pages, so logLines()
        // holds only what the preparation wrote.
        createInstaller (*stored);
        setupLogOf (*mainComponent).clear();
        agreeAndPrepare();

        // Tests read this map with operator[], which gives an empty string for a suffix without a
        // page, so a missing page fails the comparison instead of crashing.
        std::map<juce::String, juce::String> proposed;

        for (auto* page : pagesOf (*mainComponent))
        {
            // A folder outside the root keeps its full path, so a proposal that escapes the
            // made-up system shows up in the failed comparison. The off mark joins the same text:
            // an expected value without it also asserts that the page is switched on.
            auto folder = page->folderChooser.getCurrentFile();
            auto text = folder.isAChildOf (root()) ? folder.getRelativePathFrom (root()) : folder.getFullPathName();
            proposed[page->getSettingsKeySuffix()] = text + (page->enableSwitch.getToggleState() ? "" : " (off)");
        }

        return proposed;
    }

    juce::StringArray logLines() const
    {
        // Blank lines are dropped, so an empty array means that nothing was logged.
        auto lines = juce::StringArray::fromLines (setupLogOf (*mainComponent).getText());
        lines.removeEmptyStrings();
        return lines;
    }

    // Stores a folder as an earlier installation would have left it. Call it before prepare(). It
    // does not create the folder, so a test can remember one that is gone.
    void remember (const juce::String& key, const juce::File& folder)
    {
        MarquillProperties properties (maker.makerName);
        properties.setValue (key, folder.getFullPathName());
    }

    // Only names a path and creates nothing; the (x86) tree is reached through programFilesX86()
    // instead.
    juce::File pf (const juce::String& path) const { return programFiles().getChildFile (path); }

    // Kept on the heap as a member so that the payload outlives prepare() and stays at one address
    // while the installer reads it.
    std::unique_ptr<PayloadBuilder> stored;
};

TEST_F (Discovery, WithoutPluginFoldersEachPageProposesTheMakersDefaultAndAAXIsOff)
{
    // No folder is arranged and no setting remembered, so these are the last-resort proposals. The
    // library's ends in maker and product, the plug-ins' in the maker alone.
    auto proposed = prepare (true);

    EXPECT_EQ (proposed["VST_64"], "Program Files/VSTPlugins/Orvessa");
    EXPECT_EQ (proposed["VST_32"], "Program Files (x86)/VSTPlugins/Orvessa");
    EXPECT_EQ (proposed["VST3_64"], "Program Files/Common Files/VST3/Orvessa");
    EXPECT_EQ (proposed["VST3_32"], "Program Files (x86)/Common Files/VST3/Orvessa");
    EXPECT_EQ (proposed["AAX_64"], "Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa (off)");
    EXPECT_EQ (proposed["ContentLibrary"], "ProgramData/Orvessa/Corvane");
    EXPECT_TRUE (logLines().isEmpty());
    EXPECT_TRUE (dialogs->getBoxes().empty());
    // Without an installed copy the button stays in view but cannot be clicked.
    EXPECT_FALSE (button (*mainComponent, "uninstall").isEnabled());
    EXPECT_TRUE (button (*mainComponent, "uninstall").isVisible());
}

TEST_F (Discovery, VST2PrefersAnEarlierCopyThenExistingDefaultsThenBareFolders)
{
    // These lambdas capture nothing and get the fixture as an argument; the later tables capture
    // local variables by reference instead.
    struct Case
    {
        const char* name;
        std::function<void (Discovery&)> arrange;
        const char* expected;
    };

    // The order that the cases prove: a folder holding a copy, then a standard folder that already
    // has the maker's sub-folder, then a standard folder that merely exists. In the last two the
    // maker's name is appended; a copy's folder is proposed exactly as found.
    const Case cases[] = {
        { "only Steinberg, empty", [] (Discovery& t) { t.pf ("Steinberg/VSTPlugins").createDirectory(); },
          "Program Files/Steinberg/VSTPlugins/Orvessa" },
        { "D2 and D3 exist",
          [] (Discovery& t)
          {
              // Two maker folders exist and neither holds a copy, so only the order of the
              // standard folders decides.
              t.pf ("VSTPlugins/Orvessa").createDirectory();
              t.pf ("Common Files/Steinberg/VST2/Orvessa").createDirectory();
          },
          "Program Files/VSTPlugins/Orvessa" },
        { "only VST2 under Common Files", [] (Discovery& t) { t.pf ("Common Files/Steinberg/VST2").createDirectory(); },
          "Program Files/Common Files/Steinberg/VST2/Orvessa" },
        { "a copy in a sub-folder of A2",
          [] (Discovery& t)
          {
              // The empty folder would win by itself, as in the first case, but the copy elsewhere
              // outranks it. The capitals in the file name show that the search on disk ignores
              // case.
              t.pf ("Steinberg/VSTPlugins").createDirectory();
              write (t.pf ("VSTPlugins/Sub/CORVANE.dll"));
          },
          "Program Files/VSTPlugins/Sub" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The test framework has already run SetUp once before the body, so each turn first tears
        // that system down. The last one is left to the framework's own TearDown. Arranging must
        // come after SetUp, so that the files belong to the new system.
        TearDown();
        SetUp();
        c.arrange (*this);
        EXPECT_EQ (prepare()["VST_64"], c.expected);
        // A VST2 copy found in a standard folder is not logged; only one in the remembered
        // location is.
        EXPECT_TRUE (logLines().isEmpty()) << logLines().joinIntoString ("|");
    }
}

TEST_F (Discovery, ARememberedFolderIsSearchedFirstAndProposedWhenNothingIsFound)
{
    auto saved = root().getChildFile ("Audio/Plugins");
    saved.createDirectory();

    // These keys carry no product name, so they are the ones shared by the maker's products.
    for (auto key : { "InstallLocation_VST_64", "InstallLocation_VST3_64", "InstallLocation_AAX_64",
                      "InstallLocation_ContentLibrary" })
        remember (key, saved);

    auto proposed = prepare (true);
    // The remembered folder exists but holds no copy, so it is proposed as it stands, without the
    // maker's name appended. It also leaves the AAX page switched on, although the default AAX
    // folder is missing.
    EXPECT_EQ (proposed["VST_64"], "Audio/Plugins");
    EXPECT_EQ (proposed["VST3_64"], "Audio/Plugins");
    EXPECT_EQ (proposed["AAX_64"], "Audio/Plugins");
    // The library page ignores the shared key and keeps its default.
    EXPECT_EQ (proposed["ContentLibrary"], "ProgramData/Orvessa/Corvane");
    EXPECT_TRUE (logLines().isEmpty());
}

TEST_F (Discovery, VST2TakesACopyInOrBelowTheRememberedFolderOverOneInAStandardFolder)
{
    struct Case
    {
        const char* copyBelowSaved;
        const char* expected;
        juce::StringArray log;
    };

    const Case cases[] = {
        { "Corvane.dll", "Audio/Plugins", { "File found in old location" } },
        { "Sub/Deeper/CORVANE.DLL", "Audio/Plugins/Sub/Deeper", { "File found after search in old location" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.copyBelowSaved);
        TearDown();
        SetUp();
        auto saved = root().getChildFile ("Audio/Plugins");
        write (saved.getChildFile (c.copyBelowSaved));
        // The competing copy in a standard folder is there in both cases and must lose each time.
        write (pf ("VSTPlugins/Corvane.dll"));
        remember ("InstallLocation_VST_64", saved);

        // The proposal is the folder that holds the copy: for Sub/Deeper/CORVANE.DLL that is
        // Audio/Plugins/Sub/Deeper, not the remembered folder itself.
        EXPECT_EQ (prepare()["VST_64"], c.expected);
        EXPECT_EQ (logLines(), c.log);
    }
}

TEST_F (Discovery, VST3RecognisesPackagesAndFilesAndSaysWhereItFoundThem)
{
    auto old = root().getChildFile ("Old");
    // The binary inside a bundle has the bundle's own name, so a search by name can meet it twice.
    // The proposal has to be the folder around the outer one.
    auto package = [] (const juce::File& folder)
    { write (folder.getChildFile ("Corvane.vst3/Contents/x86_64-win/Corvane.vst3")); };

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        juce::String expected;
        juce::String line;
    };

    // The log line tells the form and the place: a copy directly in the remembered folder is
    // logged without "after search", one below it with it. A single file is called "File" in the
    // old location but "Binary" in the preferred one.
    const Case cases[] = {
        { "package in the old location", [&] { package (old); }, "Old", "Package found in old location" },
        { "file in the old location", [&] { write (old.getChildFile ("Corvane.vst3")); }, "Old",
          "File found in old location" },
        { "package below the old location", [&] { package (old.getChildFile ("Deep")); }, "Old/Deep",
          "Package found after search in old location" },
        // A 32-bit build's bundle is replaced as a whole too, never written into.
        { "a bundle of a 32-bit build",
          [&] { write (old.getChildFile ("Corvane.vst3/Contents/x86-win/Corvane.vst3")); }, "Old",
          "Package found in old location" },
        { "package below the preferred folder",
          [&]
          {
              // The remembered folder exists but is empty. It would be proposed if nothing were
              // found, yet a copy below the preferred folder outranks it.
              old.createDirectory();
              package (pf ("Common Files/VST3/Maker"));
          },
          "Program Files/Common Files/VST3/Maker", "Package found after search in preferred location" },
        { "file below the preferred folder",
          [&]
          {
              old.createDirectory();
              write (pf ("Common Files/VST3/x/Corvane.vst3"));
          },
          "Program Files/Common Files/VST3/x", "Binary found after search in preferred location" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TearDown();
        SetUp();
        c.arrange();
        remember ("InstallLocation_Corvane_VST3_64", old);
        EXPECT_EQ (prepare()["VST3_64"], c.expected);
        EXPECT_EQ (logLines(), juce::StringArray (c.line));
    }
}

TEST_F (Discovery, AnEarlierBundleIsProposedByTheFolderThatHoldsItWhateverFormTheNewPlugInHas)
{
    // One payload installs bundles and the other single files. Each case must give the same folder
    // and log line for both, because what lies on the disk decides, not the form of the new
    // plug-in.
    PayloadBuilder bundles;
    bundles.metadata ("Corvane")
        .text ("VST3 64bit/Corvane.vst3/Contents/x86_64-win/Corvane.vst3", "64")
        .text ("VST3 32bit/Corvane.vst3/Contents/x86-win/Corvane.vst3", "32");
    auto files = PayloadBuilder::product ("Corvane", true);
    auto old = root().getChildFile ("Old");
    auto inner32 = "Corvane.vst3/Contents/x86-win/Corvane.vst3";
    auto inner64 = "Corvane.vst3/Contents/x86_64-win/Corvane.vst3";

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        const char* page;
        juce::String expected;
        juce::String line;
    };

    const Case cases[] = {
        { "a 32-bit build's bundle in the old location", [&] { write (old.getChildFile (inner32)); }, "VST3_64", "Old",
          "Package found in old location" },
        { "an earlier single file in the old location", [&] { write (old.getChildFile ("Corvane.vst3")); }, "VST3_64",
          "Old", "File found in old location" },
        { "a bundle below the preferred folder", [&] { write (pf ("Common Files/VST3/Maker").getChildFile (inner64)); },
          "VST3_64", "Program Files/Common Files/VST3/Maker", "Package found after search in preferred location" },
        { "a 32-bit bundle below its preferred folder",
          [&] { write (programFilesX86().getChildFile ("Common Files/VST3/Orvessa").getChildFile (inner32)); },
          "VST3_32", "Program Files (x86)/Common Files/VST3/Orvessa",
          "Package found after search in preferred location" },
        { "a remembered folder inside an earlier bundle",
          [&]
          {
              // The binary lies directly in the remembered x86_64-win folder, hence "File found in
              // old location". The proposal then climbs out of x86_64-win, Contents and
              // Corvane.vst3 to Old; stopping earlier would install into the old bundle.
              write (old.getChildFile (inner64));
              old = old.getChildFile ("Corvane.vst3/Contents/x86_64-win");
          },
          "VST3_64", "Old", "File found in old location" },
        { "a remembered folder that is an earlier bundle",
          [&]
          {
              // Here the binary lies two levels below the remembered folder, so the log says
              // "after search", while the proposal is again Old.
              write (old.getChildFile (inner64));
              old = old.getChildFile ("Corvane.vst3");
          },
          "VST3_64", "Old", "File found after search in old location" },
        // Only a real bundle is replaced as a whole: a plain folder of that name may hold the user's files.
        { "a plain folder named like the plug-in",
          [&]
          {
              // Without a Contents folder this is no bundle, so the proposal does not climb and
              // stays at Old/Corvane.vst3. The next case is the reverse: a Contents folder whose
              // parent is not named like the plug-in is no bundle either.
              write (old.getChildFile ("Corvane.vst3/Corvane.vst3"));
              write (old.getChildFile ("Corvane.vst3/notes.txt"));
          },
          "VST3_64", "Old/Corvane.vst3", "File found after search in old location" },
        { "a file in a folder named Contents", [&] { write (pf ("Common Files/VST3/Maker/Contents/Corvane.vst3")); },
          "VST3_64", "Program Files/Common Files/VST3/Maker/Contents",
          "Binary found after search in preferred location" },
    };

    for (auto* payload : { &bundles, &files })
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (payload == &files ? ", single files to install" : ", bundles to install"));
            TearDown();
            SetUp();
            // Two cases move old into the bundle they write, so it is set back before each case.
            // The setting is stored after arranging because it has to hold the moved value.
            old = root().getChildFile ("Old");
            c.arrange();
            remember (juce::String ("InstallLocation_Corvane_") + c.page, old);
            EXPECT_EQ (prepare (*payload)[c.page], c.expected);
            EXPECT_EQ (logLines(), juce::StringArray (c.line));
        }
    }
}

TEST_F (Discovery, AAXFindsBundlesAndSwitchesItselfOffWithoutAnAvidFolder)
{
    auto old = root().getChildFile ("Old");
    // For AAX the log says "File" even though the copy is a bundle.
    write (old.getChildFile ("Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin"));
    remember ("InstallLocation_AAX_64", old);
    EXPECT_EQ (prepare()["AAX_64"], "Old");
    EXPECT_EQ (logLines(), juce::StringArray ("File found in old location"));

    TearDown();
    SetUp();
    // A bundle folder with nothing but desktop.ini in it still counts as an earlier copy, so its
    // parent is proposed. Like VST2, a find in the standard folder is not logged.
    write (pf ("Common Files/Avid/Audio/Plug-Ins/Maker/Corvane.aaxplugin/desktop.ini"));
    EXPECT_EQ (prepare()["AAX_64"], "Program Files/Common Files/Avid/Audio/Plug-Ins/Maker");
    EXPECT_TRUE (logLines().isEmpty());

    TearDown();
    SetUp();
    // The plug-in folder merely existing is enough to keep the page on, with the maker's folder
    // appended. Without it the same path is proposed but switched off, as the first test shows.
    pf ("Common Files/Avid/Audio/Plug-Ins").createDirectory();
    EXPECT_EQ (prepare()["AAX_64"], "Program Files/Common Files/Avid/Audio/Plug-Ins/Orvessa");
}

TEST_F (Discovery, AProductKeyWinsOverTheSharedKeyEvenWhenItsFolderIsGone)
{
    auto shared = root().getChildFile ("Shared");
    shared.createDirectory();
    // Once a product key exists the shared one is not consulted, although its folder exists. The
    // missing folder is then skipped and the standard default proposed.
    remember ("InstallLocation_Corvane_VST_64", root().getChildFile ("Gone"));
    remember ("InstallLocation_VST_64", shared);

    EXPECT_EQ (prepare()["VST_64"], "Program Files/VSTPlugins/Orvessa");
    EXPECT_EQ (pagesOf (*mainComponent)[1]->getSettingsKeySuffix(), "VST_64");
    // The page still holds the stored path even though it did not propose it.
    EXPECT_EQ (pagesOf (*mainComponent)[1]->savedLocation, root().getChildFile ("Gone").getFullPathName());
}

TEST_F (Discovery, On32BitWindowsThe64BitPagesArePreparedButDisabled)
{
    // Has to come before the installer is created, so that the pages are prepared for this system.
    setWindowsBits (32);
    auto payload = PayloadBuilder::product ("Corvane", true);
    auto& installer = createInstaller (payload);
    agreeAndPrepare();

    juce::StringArray labels;

    for (auto* page : pagesOf (installer))
        labels.add (page->enableSwitch.getButtonText());

    EXPECT_EQ (labels.joinIntoString ("|"),
               "VST 32bit|VST 64bit (not enabled)|VST3 32bit|VST3 64bit (not enabled)|AAX 64bit (not enabled)");

    // Without a 64-bit Program Files folder these pages have no candidate folders at all.
    EXPECT_EQ (pagesOf (installer)[1]->folderChooser.getCurrentFileText(), "");

    // A disabled page paints at half opacity: its white wash is half as strong.
    auto washOf = [] (Page& page)
    {
        // Drawn over opaque black, a white wash of opacity a gives a red value of about 255 * a,
        // so one channel measures the opacity: 0.4 gives 102 and 0.2 gives 51. The tolerance of 2
        // below allows for rounding.
        auto image = page.createComponentSnapshot ({ 0, 0, 4, 4 }, false, 1.0f);
        juce::Image background (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (background);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (image, 0, 0);
        return background.getPixelAt (1, 1).getRed();
    };

    EXPECT_NEAR (washOf (*pagesOf (installer)[1]), washOf (*pagesOf (installer)[0]) / 2, 2);
}

TEST_F (Discovery, APageWhoseItemIsMissingFromThePayloadStopsWithInternalError3000)
{
    PayloadBuilder payload;
    payload.metadata ("Corvane");
    // The DLL's name differs from the expected one only in case. Names in the payload must match
    // exactly, unlike those searched on disk, so this item counts as missing.
    payload.text ("VST 64bit/corvane.dll", "x").text ("VST3 64bit/Corvane.vst3", "x");
    payload.text ("AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin", "prefix only, no folder entry");
    createInstaller (payload);
    agreeAndPrepare();

    // Stops the test here if no box was shown, since the next line reads the first one.
    ASSERT_EQ (dialogs->getBoxes().size(), 1u);
    auto& box = dialogs->getBoxes()[0];
    EXPECT_EQ (box.title, "Internal Error");
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
    // The message names the path that was looked up, then lists the payload's entries in the order
    // they were added, so the wrongly cased name can be spotted.
    EXPECT_EQ (box.message, "Please contact support:\n\npath not found:\nVST 64bit/Corvane.dll\n\nzip content:\n"
                            "metaData/\nmetaData/productName.txt\nmetaData/productNameAdd.txt\nmetaData/version.txt\n"
                            "metaData/FullName.txt\nmetaData/license.txt\nmetaData/logo.svg\nVST 64bit/corvane.dll\n"
                            "VST3 64bit/Corvane.vst3\nAAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin\n");
    EXPECT_EQ (exitCode, ExitCodes::missingItem);
}

TEST_F (Discovery, OnlyTheLibraryFolderIsCoveredAndItsFirstClickShowsTheNote)
{
    prepare (true);

    for (auto* page : pagesOf (*mainComponent))
    {
        EXPECT_EQ (page->hideSettings.isVisible(), page->isContentLibrary()) << page->getSettingsKeySuffix();
        // On the other pages the overlay is not merely hidden but never added to the page, so it
        // cannot catch the mouse.
        EXPECT_EQ (page->hideSettings.getParentComponent() == page, page->isContentLibrary());
    }

    auto* library = pagesOf (*mainComponent)[0];
    ASSERT_TRUE (library->isContentLibrary());
    // The overlay has to match the chooser's bounds exactly, or a click could reach the chooser
    // without showing the note.
    EXPECT_EQ (library->hideSettings.getBounds(), library->folderChooser.getBounds());
    EXPECT_EQ (library->enableSwitch.getButtonText(), "Corvane Content Library");

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    auto now = juce::Time::getCurrentTime();
    // The click is delivered by calling the handler directly, as one press at the origin without
    // modifiers, so no real pointer or window focus is needed.
    library->hideSettings.mouseDown (juce::MouseEvent (mouse, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                       &library->hideSettings, &library->hideSettings, now, {}, now, 1,
                                                       false));

    ASSERT_EQ (dialogs->getBoxes().size(), 1u);
    EXPECT_EQ (dialogs->getBoxes()[0].title, "Please note:");
    EXPECT_EQ (dialogs->getBoxes()[0].message, "It's not recommended to change the default installation folder.");
    EXPECT_FALSE (library->hideSettings.isVisible()) << "the overlay is gone; the chooser takes the mouse";
}

TEST_F (Discovery, CLAPFindsAnEarlierCopyAtAnyDepthBelowItsFoldersAndTheUsersOwnOfItsWidth)
{
    PayloadBuilder payload;
    payload.metadata ("Corvane").text ("CLAP 64bit/Corvane.clap", "64").text ("CLAP 32bit/Corvane.clap", "32");

    // A copy in the user's own folder, which hosts of both widths scan, built for one width.
    auto own = SystemFolders::getLocalApplicationData().getChildFile ("Programs/Common/CLAP");
    ASSERT_TRUE (own.isAChildOf (root()));
    auto binary = [] (const juce::File& file, int machine)
    {
        // Builds the least of a Windows executable that tells its width: the MZ mark, at 0x3c the
        // offset 0x40 of the PE signature, and right after that signature the machine number, low
        // byte first. 0x8664 is stored as 64 86 and 0x14c as 4c 01. The user's own folder serves
        // both widths, so only the file can tell which page it belongs to.
        juce::MemoryBlock bytes (0x200, true);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        bytes[0x3c] = 0x40;
        bytes.copyFrom ("PE\0\0", 0x40, 4);
        bytes[0x44] = (char) (machine & 0xff);
        bytes[0x45] = (char) (machine >> 8);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
    };
    auto old = root().getChildFile ("Old");

    // Both pages are checked in each case: a copy of one width must leave the other page at its
    // default. The log has one line at most, since a page that finds nothing writes none.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        juce::String expected64, expected32;
        juce::StringArray log;
    };

    const juce::String default64 = "Program Files/Common Files/CLAP/Orvessa";
    const juce::String default32 = "Program Files (x86)/Common Files/CLAP/Orvessa";
    const char* preferred = "File found after search in preferred location";

    const Case cases[] = {
        { "no copy anywhere", [] {}, default64, default32, {} },
        { "at the top level of the CLAP folder",
          [&] { write (pf ("Common Files/CLAP/Corvane.clap")); },
          "Program Files/Common Files/CLAP",
          default32,
          { preferred } },
        { "in another maker folder, named in capitals",
          [&] { write (pf ("Common Files/CLAP/Elsewhere/CORVANE.CLAP")); },
          "Program Files/Common Files/CLAP/Elsewhere",
          default32,
          { preferred } },
        { "nested deeper",
          [&] { write (pf ("Common Files/CLAP/Orvessa/Effects/2026/Corvane.clap")); },
          "Program Files/Common Files/CLAP/Orvessa/Effects/2026",
          default32,
          { preferred } },
        { "a 32-bit copy in the 32-bit folder",
          [&] { write (programFilesX86().getChildFile ("Common Files/CLAP/Orvessa/Old/Corvane.clap")); },
          default64,
          "Program Files (x86)/Common Files/CLAP/Orvessa/Old",
          { preferred } },
        { "another product's file",
          [&] { write (pf ("Common Files/CLAP/Orvessa/Corvane Pro.clap")); },
          default64,
          default32,
          {} },
        { "a folder of the item's name",
          [&] { write (pf ("Common Files/CLAP/Orvessa/Corvane.clap/notes.txt")); },
          default64,
          default32,
          {} },
        { "a 64-bit copy in the user's own folder",
          [&] { binary (own.getChildFile ("Orvessa/Corvane.clap"), 0x8664); },
          own.getChildFile ("Orvessa").getRelativePathFrom (root()),
          default32,
          { "File found after search in user location" } },
        { "a 32-bit copy in the user's own folder",
          [&] { binary (own.getChildFile ("Corvane.clap"), 0x14c); },
          default64,
          own.getRelativePathFrom (root()),
          { "File found after search in user location" } },
        { "a copy below the standard folder wins over one of the user's",
          [&]
          {
              // Both copies fit the 64-bit page, so only the order of the places decides, and the
              // log names the preferred location.
              write (pf ("Common Files/CLAP/Corvane.clap"));
              binary (own.getChildFile ("Corvane.clap"), 0x8664);
          },
          "Program Files/Common Files/CLAP",
          default32,
          { preferred } },
        { "a copy in the remembered folder",
          [&]
          {
              write (old.getChildFile ("Corvane.clap"));
              write (pf ("Common Files/CLAP/Corvane.clap"));
          },
          "Old",
          default32,
          { "File found in old location" } },
        { "a copy below the remembered folder",
          [&]
          {
              // The copy is only below the remembered folder, yet it still wins over one at the
              // top of the standard folder.
              write (old.getChildFile ("Deeper/Corvane.clap"));
              write (pf ("Common Files/CLAP/Corvane.clap"));
          },
          "Old/Deeper",
          default32,
          { "File found after search in old location" } },
        { "a remembered folder without a copy", [&] { old.createDirectory(); }, "Old", default32, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TearDown();
        SetUp();
        // The lambdas hold own and old by reference, so setting them here, before arranging, is
        // what the cases see.
        own = SystemFolders::getLocalApplicationData().getChildFile ("Programs/Common/CLAP");
        old = root().getChildFile ("Old");
        c.arrange();
        // The key is set in every case, even where Old is never created. A remembered folder that
        // is missing is passed over, as "no copy anywhere" shows; the last case creates it empty
        // and has it proposed.
        remember ("InstallLocation_Corvane_CLAP_64", old);
        auto proposed = prepare (payload);
        EXPECT_EQ (proposed["CLAP_64"], c.expected64);
        EXPECT_EQ (proposed["CLAP_32"], c.expected32);
        EXPECT_EQ (logLines(), c.log);
    }
}

TEST_F (Discovery, On32BitWindowsTheCLAPPageOfItsWidthProposesItsFolderAndThe64BitOneNone)
{
    setWindowsBits (32);
    PayloadBuilder payload;
    payload.metadata ("Corvane").text ("CLAP 64bit/Corvane.clap", "64").text ("CLAP 32bit/Corvane.clap", "32");
    auto proposed = prepare (payload);

    juce::StringArray labels;

    for (auto* page : pagesOf (*mainComponent))
        labels.add (page->enableSwitch.getButtonText());

    // The 32-bit page comes first although the payload names the 64-bit item first.
    EXPECT_EQ (labels.joinIntoString ("|"), "CLAP 32bit|CLAP 64bit (not enabled)");
    // On 32-bit Windows the 32-bit folder is plain Program Files, without (x86).
    EXPECT_EQ (proposed["CLAP_32"], "Program Files/Common Files/CLAP/Orvessa");
    // The chooser's text is read here instead of the map, because JUCE's getCurrentFile() resolves
    // an empty text against the working directory and would give that folder.
    EXPECT_EQ (pagesOf (*mainComponent)[1]->folderChooser.getCurrentFileText(), "");
}
