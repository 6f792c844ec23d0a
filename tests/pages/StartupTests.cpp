/*
 * Checks the state the installer reaches by the time its first window stands: the pages it makes
 * from the archive and their places, the startup errors it reports, and the look of the header,
 * licence page and buttons. Each test builds an archive with PayloadBuilder, hands it to
 * createInstaller and inspects the components, the message boxes and the exit code. Boxes and code
 * are fixture members, so the loops over cases replace `dialogs` and reset `exitCode` before each
 * start. Pages exist from startup on, but an item missing from one sets the exit code only after
 * the licence has been agreed to.
 */
#include "TestSystem.h"
#include "pages/LicenseScreen.h"
#include "pages/PluginLocationInstaller.h"
#include "pages/ProductHeader.h"
#include "pages/ProgressComponent.h"
#include "session/CommandLineOptions.h"

namespace
{
    // Writes each page as suffix@x,y/widthxheight in the order of pagesOf, so one string
    // comparison covers which pages exist, their order and their places. A VST_64 page at x 10, y
    // 110, 780 wide and 123 high becomes "VST_64@10,110/780x123".
    juce::String describePages (MainContentComponent& installer)
    {
        juce::StringArray names;

        for (auto* page : TestSystem::pagesOf (installer))
            names.add (page->getSettingsKeySuffix() + "@" + juce::String (page->getX()) + "," +
                       juce::String (page->getY()) + "/" + juce::String (page->getWidth()) + "x" +
                       juce::String (page->getHeight()));

        return names.joinIntoString (" ");
    }
}

class Startup : public TestSystem
{
};

TEST_F (Startup, CreatesOnePagePerFormatTheArchiveCarriesAtTheirGridPlaces)
{
    // The sample product has the 64-bit VST 2, VST 3 and AAX items; a bare one only its metaData.
    auto sample = [] (std::function<void (PayloadBuilder&)> extra)
    {
        return [extra]
        {
            auto b = PayloadBuilder::product ("Corvane");
            extra (b);
            return b;
        };
    };
    auto bare = [] (std::function<void (PayloadBuilder&)> extra)
    {
        return [extra]
        {
            PayloadBuilder b;
            b.metadata ("Corvane");
            extra (b);
            return b;
        };
    };
    auto bundle64 = "VST3 64bit/Corvane.vst3/Contents/x86_64-win/Corvane.vst3";
    auto bundle32 = "VST3 32bit/Corvane.vst3/Contents/x86-win/Corvane.vst3";

    struct Case
    {
        std::function<PayloadBuilder()> payload;
        const char* expected;
        // False where an entry is enough to bring up the page but the item itself will not be
        // found. The folder "VST 32bitX/" is such a case: it leads to a VST_32 page without any
        // Corvane.dll behind it.
        bool itemsFound = true;
    };

    // The grid starts at 10,110. A format alone in its row takes all 780 pixels; a 32-bit and
    // 64-bit pair shares them as 385 + 10 + 385, which puts the second at x 405. Up to three rows
    // are 123 high with gaps of 10, so they start at 110, 243 and 376. A single page grows no
    // taller than that.
    const Case cases[] = {
        { sample ([] (PayloadBuilder&) {}), "VST_64@10,110/780x123 VST3_64@10,243/780x123 AAX_64@10,376/780x123" },
        { sample (
              [] (PayloadBuilder& b) {
                  // Six items fill four rows, so the height drops to 90: 4 * 90 + 3 * 10 = 390,
                  // the space from y 110 to 500. Three rows in the same space give (390 - 2 * 10)
                  // / 3, rounded down to 123.
                  b.folder ("ContentLibrary/")
                      .text ("VST 32bit/Corvane.dll", "x")
                      .text ("VST3 32bit/Corvane.vst3", "x");
              }),
          "ContentLibrary@10,110/780x90 VST_32@10,210/385x90 VST_64@405,210/385x90 VST3_32@10,310/385x90 "
          "VST3_64@405,310/385x90 AAX_64@10,410/780x90" },
        { sample ([] (PayloadBuilder& b) { b.folder ("VST 32bitX/"); }),
          "VST_32@10,110/385x123 VST_64@405,110/385x123 VST3_64@10,243/780x123 AAX_64@10,376/780x123", false },
        { sample ([] (PayloadBuilder& b) { b.folder ("contentlibrary/"); }),
          "VST_64@10,110/780x123 VST3_64@10,243/780x123 AAX_64@10,376/780x123" },
        // Formats a maker does not ship have no page.
        { bare ([=] (PayloadBuilder& b) { b.text (bundle64, "64"); }), "VST3_64@10,110/780x123" },
        { bare ([=] (PayloadBuilder& b) { b.text (bundle64, "64").text (bundle32, "32"); }),
          "VST3_32@10,110/385x123 VST3_64@405,110/385x123" },
        { bare ([] (PayloadBuilder& b) { b.text ("AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin", "a"); }),
          "AAX_64@10,110/780x123" },
        { bare ([] (PayloadBuilder& b) { b.text ("VST 32bit/Corvane.dll", "x"); }), "VST_32@10,110/780x123" },
        // A bundle needs something inside, named as the product is.
        { bare ([] (PayloadBuilder& b) { b.folder ("VST3 64bit/Corvane.vst3/"); }), "VST3_64@10,110/780x123", false },
        { bare ([] (PayloadBuilder& b) { b.text ("VST3 64bit/corvane.vst3/Contents/x86_64-win/corvane.vst3", "x"); }),
          "VST3_64@10,110/780x123", false },
        { bare (
              [] (PayloadBuilder& b) {
                  b.text ("ContentLibrary/a.txt", "x")
                      .text ("VST 32bit/Corvane.dll", "x")
                      .text ("VST 64bit/Corvane.dll", "x");
              }),
          "ContentLibrary@10,110/780x123 VST_32@10,243/385x123 VST_64@405,243/385x123" },
        { bare (
              [] (PayloadBuilder& b) {
                  b.text ("VST3 64bit/Corvane.vst3", "x")
                      .text ("AAX/Corvane.aaxplugin/Contents/x64/Corvane.aaxplugin", "a");
              }),
          "VST3_64@10,110/780x123 AAX_64@10,243/780x123" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        dialogs = std::make_unique<DialogResponder>();
        exitCode.reset();
        auto payload = c.payload();
        auto& installer = createInstaller (payload);

        EXPECT_EQ (describePages (installer), c.expected);

        // Even the cases with a missing item start without a box or an exit code; the gap shows
        // only once the pages prepare.
        EXPECT_TRUE (dialogs->getBoxes().empty());
        EXPECT_FALSE (exitCode.has_value());

        // Every page finds its item, a bundle as much as a file.
        agreeAndPrepare();
        EXPECT_EQ (exitCode.has_value(), ! c.itemsFound);
    }
}

TEST_F (Startup, ANamedPageAnswersAsTheInstallersPageOfItsFormat)
{
    auto payload = PayloadBuilder::product ("Corvane", true, true);
    auto& installer = createInstaller (payload);
    MainContentComponent::PlugLocationInstallerVST_32 vst2 (installer);
    MainContentComponent::PlugLocationInstallerAAX_64 aax (installer);
    MainContentComponent::LibraryInstaller library (installer);

    for (auto* named : std::initializer_list<Page*> { &vst2, &aax, &library })
    {
        auto pages = pagesOf (installer);
        // Pages are matched by the address of their format, not by its contents: the named class
        // and the installer's page must refer to the very same format object.
        auto made =
            std::find_if (pages.begin(), pages.end(), [named] (Page* p) { return &p->format == &named->format; });
        ASSERT_NE (made, pages.end()) << named->getSettingsKeySuffix();
        EXPECT_EQ (named->getDisplayName(), (*made)->getDisplayName());
        EXPECT_EQ (named->getPayloadFolder(), (*made)->getPayloadFolder());
        EXPECT_EQ (named->isPackage(), (*made)->isPackage());
        EXPECT_EQ (named->getProductSettingsKey(), (*made)->getProductSettingsKey());
    }

    EXPECT_EQ (vst2.getProductSettingsKey(), "InstallLocation_Corvane_VST_32");
    EXPECT_EQ (aax.getPayloadFolder(), "AAX/Corvane.aaxplugin/");
    EXPECT_EQ (library.getDisplayName(), "Corvane Content Library");
}

TEST_F (Startup, APayloadWithoutAnyPlugInSaysSoAtOnceAndEndsWith3000)
{
    // A content library alone is not enough to install: the list in the message names plug-in and
    // standalone items and leaves the library out.
    PayloadBuilder payload;
    payload.metadata ("Corvane").text ("ContentLibrary/a.txt", "x");
    createInstaller (payload);

    ASSERT_EQ (dialogs->getTitles(), juce::StringArray ("Internal Error"));
    // The message lists the accepted places with the product name filled in, then the archive's
    // entries in the order they were added, so a reader can compare the two.
    EXPECT_EQ (dialogs->getBoxes()[0].message,
               "Please contact support:\n\nThis installer holds no plug-in; it needs one of:\n"
               "VST 32bit/Corvane.dll\nVST 64bit/Corvane.dll\nVST3 32bit/Corvane.vst3 (a file or a bundle folder)\n"
               "VST3 64bit/Corvane.vst3 (a file or a bundle folder)\nCLAP 32bit/Corvane.clap\nCLAP 64bit/Corvane.clap\n"
               "AAX/Corvane.aaxplugin/\n"
               "Standalone 32bit/Corvane.exe (and what it needs beside it)\n"
               "Standalone 64bit/Corvane.exe (and what it needs beside it)\n\nzip content:\n"
               "metaData/\nmetaData/productName.txt\nmetaData/productNameAdd.txt\nmetaData/version.txt\n"
               "metaData/FullName.txt\nmetaData/license.txt\nmetaData/logo.svg\nContentLibrary/a.txt\n");
    EXPECT_EQ (exitCode, ExitCodes::missingItem);

    // An archive that is no product at all keeps the boxes and the code of its missing values.
    dialogs = std::make_unique<DialogResponder>();
    exitCode.reset();
    PayloadBuilder nothing;
    nothing.text ("readme.txt", "x");
    createInstaller (nothing);

    // One box for each of the five missing values. The box about the missing plug-in does not join
    // them, and the code stays that of the last value, the logo.
    EXPECT_EQ (dialogs->getTitles().joinIntoString ("|"),
               "Something went wrong|Something went wrong|Something went wrong|Something went wrong|"
               "Something went wrong");
    EXPECT_EQ (exitCode, ExitCodes::missingLogo);
}

TEST_F (Startup, ReportsEveryMissingProductValueInOrderAndTheLastCodeWins)
{
    struct Case
    {
        std::function<PayloadBuilder()> payload;
        juce::StringArray messages;
        // Has no value when startup should go on without an exit code.
        std::optional<int> code;
    };

    // The items are named after the same `name`, so a case with a valid name lacks nothing but the
    // values it is meant to lack.
    auto withMetadata =
        [] (juce::String name, juce::String edition, juce::String version, juce::String license, bool logo)
    {
        return [=]
        {
            PayloadBuilder b;
            b.metadata (name, edition, version, license, logo);
            b.text ("VST 64bit/" + name + ".dll", "x")
                .text ("VST3 64bit/" + name + ".vst3", "x")
                .folder ("AAX/" + name + ".aaxplugin/");
            return b;
        };
    };

    // Each missing value gets its own box and overwrites the exit code. With edition and version
    // both empty there are two boxes, and missingVersion remains because the version is reported
    // second. An unusable name is reported just as an empty one is.
    const Case cases[] = {
        { withMetadata ("Corvane", "Studio", "1.0", "Text", true), {}, std::nullopt },
        { withMetadata ("", "Studio", "1.0", "Text", true), { "missing productName" }, ExitCodes::missingProductName },
        { withMetadata ("Corvane", "", "1.0", "Text", true), { "missing productNameAdd" }, ExitCodes::missingProductNameAdd },
        { withMetadata ("Corvane", "Studio", "", "Text", true), { "missing version" }, ExitCodes::missingVersion },
        { withMetadata ("Corvane", "Studio", "1.0", "", true), { "missing licenseTxt" }, ExitCodes::missingLicense },
        { withMetadata ("Corvane", "Studio", "1.0", "Text", false), { "missing logo" }, ExitCodes::missingLogo },
        { withMetadata ("Corvane", "", "", "Text", true), { "missing productNameAdd", "missing version" }, ExitCodes::missingVersion },
        // A name that could place items elsewhere is no name.
        { withMetadata ("../Corvane", "Studio", "1.0", "Text", true), { "missing productName" }, ExitCodes::missingProductName },
        { withMetadata ("Sub/Corvane", "Studio", "1.0", "Text", true), { "missing productName" }, ExitCodes::missingProductName },
        { withMetadata ("Sub\\Corvane", "Studio", "1.0", "Text", true), { "missing productName" }, ExitCodes::missingProductName },
        { withMetadata ("C:Corvane", "Studio", "1.0", "Text", true), { "missing productName" }, ExitCodes::missingProductName },
        { withMetadata ("..", "Studio", "1.0", "Text", true), { "missing productName" }, ExitCodes::missingProductName },
        { withMetadata ("Cor\tvane", "Studio", "1.0", "Text", true), { "missing productName" }, ExitCodes::missingProductName },
        { withMetadata ("*", "Studio", "1.0", "Text", true), { "missing productName" }, ExitCodes::missingProductName },
        { [] { return PayloadBuilder().text ("VST 64bit/x.dll", "x"); },
          { "missing productName", "missing productNameAdd", "missing version", "missing licenseTxt", "missing logo" },
          ExitCodes::missingLogo },
    };

    for (auto& c : cases)
    {
        dialogs = std::make_unique<DialogResponder>();
        exitCode.reset();
        auto payload = c.payload();
        createInstaller (payload);

        juce::StringArray messages;

        for (auto& box : dialogs->getBoxes())
        {
            EXPECT_EQ (box.title, "Something went wrong");
            EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
            EXPECT_EQ (box.buttons, juce::StringArray ("OK"));
            messages.add (box.message);
        }

        EXPECT_EQ (messages, c.messages);
        EXPECT_EQ (exitCode, c.code);
        EXPECT_NE (findControl<juce::Drawable> (*mainComponent, "logo"), nullptr);
    }
}

TEST_F (Startup, KeepsProductValuesExactlyAsStoredAndLogsThem)
{
    PayloadBuilder payload;
    // The trailing blank, the line break and the version made of blanks must all survive
    // untrimmed. The empty full name, the last argument, makes the product name serve in its
    // place.
    payload.metadata ("Corvane ", "Studio\n", "   ", "Text", true, "");
    payload.text ("VST 64bit/Corvane .dll", "x");
    auto& installer = createInstaller (payload, "/SuppressMsgBoxes");

    EXPECT_EQ (installer.getSession().product.name, "Corvane ");
    EXPECT_EQ (installer.getSession().product.fullName, "Corvane ");
    EXPECT_EQ (installer.getSession().product.version, "   ");
    EXPECT_EQ (installer.getSession().product.nameAdd, "Studio\n");
    installer.showSetupLog();
    // Cuts the log just after the command line, so the rest must begin with the archive's entries
    // and end with the product values.
    auto startupText = setupLogOf (installer).getText().fromFirstOccurrenceOf ("CommandLine:/SuppressMsgBoxes\n", false, false);
    // After "Version:" come four blanks, one separator and the three stored. The doubled line
    // break at the end is the one stored in the edition plus the one that ends the log line.
    EXPECT_TRUE (startupText.endsWith ("Version:    \nProductName: Corvane \nFullName: Corvane \nProductNameAdd: Studio\n\n"));
    EXPECT_TRUE (startupText.startsWith ("metaData/\nmetaData/productName.txt\n"));
}

TEST_F (Startup, FindsTheProgramFilesFoldersOfBothBitnesses)
{
    auto payload = PayloadBuilder::product ("Corvane");

    auto& on64 = createInstaller (payload);
    EXPECT_EQ (on64.getSession().programFiles32, programFilesX86());
    EXPECT_EQ (on64.getSession().programFiles64, programFiles());

    for (auto* page : pagesOf (on64))
        EXPECT_TRUE (page->isEnabled());

    // Has to come before the next installer is created, since its session looks up the folders as
    // it starts.
    setWindowsBits (32);
    auto& on32 = createInstaller (payload);
    EXPECT_EQ (on32.getSession().programFiles32, programFiles());
    // An empty File says that there is no 64-bit folder; the plain Program Files folder now serves
    // the 32-bit formats.
    EXPECT_EQ (on32.getSession().programFiles64, juce::File());

    // Unequal means that a page is enabled exactly when it is not a 64-bit one.
    for (auto* page : pagesOf (on32))
        EXPECT_NE (page->isEnabled(), page->is64Bit());
}

TEST_F (Startup, LaysOutAndPaintsTheHeaderAt800By600)
{
    auto payload = PayloadBuilder::product ("Corvane");
    auto& installer = createInstaller (payload);

    using Screen = MainContentComponent;
    EXPECT_EQ (installer.getWidth(), Screen::windowWidth);
    EXPECT_EQ (installer.getHeight(), Screen::windowHeight);
    EXPECT_EQ (installer.getPosition(), juce::Point<int>());
    EXPECT_EQ (findControl<Screen::LicenseScreen> (installer, "licence")->getBounds(),
               installer.getLocalBounds().withTrimmedTop (ProductHeader::height));

    // The two large buttons share the bottom row, a margin around and between them.
    auto cancel = button (installer, "cancel").getBounds();
    auto install = button (installer, "install").getBounds();
    EXPECT_EQ (cancel.getX(), Screen::margin);
    EXPECT_EQ (install.getX() - cancel.getRight(), Screen::margin);
    EXPECT_EQ (install.getRight(), Screen::windowWidth - Screen::margin);
    EXPECT_EQ (cancel.getWidth(), install.getWidth());
    EXPECT_EQ (cancel.getY(), install.getY());
    EXPECT_EQ (cancel.getHeight(), Screen::buttonHeight);
    EXPECT_EQ (install.getHeight(), Screen::buttonHeight);
    EXPECT_EQ (cancel.getBottom(), Screen::windowHeight - Screen::margin);

    EXPECT_EQ (button (installer, "uninstall").getBounds(), juce::Rectangle<int> (700, 80, 90, 20));
    auto progress = control<Screen::ProgressComponent> (installer, "progress").getBounds();
    EXPECT_EQ (progress.getWidth(), Screen::progressWidth);
    EXPECT_EQ (progress.getHeight(), Screen::progressHeight);
    EXPECT_EQ (progress.getCentre(), installer.getLocalBounds().getCentre());
    EXPECT_FALSE (button (installer, "uninstall").isVisible());
    EXPECT_FALSE (control<MainContentComponent::ProgressComponent> (installer, "progress").isVisible());

    // At scale 1 the pixels of the image match component coordinates. Both background samples lie
    // in the header, the second one to the right of the uninstall button's place.
    auto image = installer.createComponentSnapshot (installer.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (3, 3).getARGB(), 0xff001f36u);
    EXPECT_EQ (image.getPixelAt (795, 95).getARGB(), 0xff001f36u);

    // The test logo is a red 60 x 10 rectangle, scaled to fit 600 x 50 and centred.
    EXPECT_EQ (image.getPixelAt (400, 45).getARGB(), 0xffff0000u);
    // The height limits the scale: 50 / 10 = 5, while the width would allow 600 / 60 = 10. The
    // logo is therefore 300 x 50 and, centred on x 400, reaches from 250 to 550. So x 260 is just
    // inside it and x 240 just outside.
    EXPECT_EQ (image.getPixelAt (260, 45).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (240, 45).getARGB(), 0xff001f36u);

    // The edition-and-version line: light pixels centred in 0, 80, 800 x 20, none at the sides.
    auto lightPixelsIn = [&image] (juce::Rectangle<int> area)
    {
        // The background 001f36 has a brightness of 0x36 / 255, about 0.21, so the limit of 0.3
        // counts only lighter pixels such as those of the text.
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;

        return count;
    };

    EXPECT_GT (lightPixelsIn ({ 340, 80, 120, 20 }), 20);
    EXPECT_EQ (lightPixelsIn ({ 0, 80, 250, 20 }), 0);
}

TEST_F (Startup, DrawsTheProductNameWhenTheLogoDoesNotDecode)
{
    PayloadBuilder payload;
    // The metadata is written without a logo and an undecodable one is added by hand. The entry
    // therefore exists, which is why no missing logo is reported.
    payload.metadata ("Corvane", "Studio", "1.0", "Text", false, "Corvane Deluxe");
    payload.text ("metaData/logo.svg", "neither an image nor SVG");
    payload.text ("VST 64bit/Corvane.dll", "x").text ("VST3 64bit/Corvane.vst3", "x").folder ("AAX/Corvane.aaxplugin/");
    auto& installer = createInstaller (payload);

    EXPECT_TRUE (dialogs->getBoxes().empty());
    EXPECT_FALSE (exitCode.has_value());

    auto* textLogo = dynamic_cast<juce::DrawablePath*> (findControl<juce::Drawable> (installer, "logo"));
    ASSERT_NE (textLogo, nullptr);

    // The full name laid out in the embedded Rubik Bold Italic, not in the system's default font.
    EXPECT_EQ (juce::Font (lookAndFeel.boldItalicTypeface).getTypefaceName(), "Rubik");
    // Lays the name out with a font height of 30 and the baseline at y 30. The bounds can be
    // compared only while both values match those used for the drawn logo.
    auto outlineIn = [] (juce::Font font)
    {
        font.setHeight (30.0f);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, "Corvane Deluxe", 0.0f, 30.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path.getBounds();
    };

    auto bounds = textLogo->getDrawableBounds();
    EXPECT_EQ (bounds, outlineIn (juce::Font (lookAndFeel.boldItalicTypeface)));
    // The default font must give a different outline, or the check above could not tell the two
    // fonts apart.
    EXPECT_NE (bounds, outlineIn (juce::Font()));
    EXPECT_NEAR (bounds.getBottom(), 30.0f, 8.0f);
    EXPECT_EQ (textLogo->getFill().colour, juce::Colours::white);
}

TEST_F (Startup, LicencePageShowsTheTextReadOnlyAndItsButtonsLeadOn)
{
    PayloadBuilder payload = PayloadBuilder::product ("Corvane");
    auto& installer = createInstaller (payload);
    auto* licence = findControl<MainContentComponent::LicenseScreen> (installer, "licence");

    EXPECT_EQ (licence->licenseEditor.getText(), "Licence text");
    EXPECT_TRUE (licence->licenseEditor.isReadOnly());
    // Below the 100-pixel header the page is 500 high: 10 + 390 + 10 + 80 + 10. Across, the
    // buttons take 10 + 385 + 10 + 385 + 10 = 800.
    EXPECT_EQ (licence->licenseEditor.getBounds(), juce::Rectangle<int> (10, 10, 780, 390));
    EXPECT_EQ (licence->cancelButton.getBounds(), juce::Rectangle<int> (10, 410, 385, 80));
    EXPECT_EQ (licence->agreeButton.getBounds(), juce::Rectangle<int> (405, 410, 385, 80));

    licence->cancelButton.triggerClick();
    // triggerClick only posts the click, so messages have to run before its effect shows. The quit
    // request is merely counted here, so the same installer can go on to the agree button.
    ASSERT_TRUE (runUntil ([this] { return quitRequests == 1; }));
    EXPECT_FALSE (exitCode.has_value());

    licence->agreeButton.triggerClick();
    ASSERT_TRUE (runUntil ([&] { return button (installer, "uninstall").isVisible(); }));
    EXPECT_FALSE (licence->isVisible());
    EXPECT_EQ (pagesOf (installer)[0]->enableSwitch.getButtonText(), "VST 64bit");
}

TEST_F (Startup, MainCancelQuitsWithTheExitCodeUnchanged)
{
    auto payload = PayloadBuilder::product ("Corvane");
    auto& installer = createInstaller (payload);

    button (installer, "cancel").triggerClick();
    ASSERT_TRUE (runUntil ([this] { return quitRequests == 1; }));
    // Cancelling leaves the exit code without a value; it does not set one for success.
    EXPECT_FALSE (exitCode.has_value());
}
