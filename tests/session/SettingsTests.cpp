/*
 * Checks the settings store by writing through one MarquillProperties object, letting it go out of
 * scope, then reading the result back from the file, a second object or the installer's plug-in
 * pages.
 */
#include "TestSystem.h"
#include "pages/PluginLocationInstaller.h"

class Settings : public TestSystem
{
};

TEST_F (Settings, KeysIgnoreCaseAndValuesSurviveTheStore)
{
    {
        MarquillProperties properties (maker.makerName);
        EXPECT_EQ (properties.getFile(), settingsFile());
        EXPECT_EQ (properties.getValue ("InstallLocation_VST3_64", "none"), "none");
        properties.setValue ("installlocation_vst3_64", "first");
        properties.setValue ("InstallLocation_VST3_64", "second");
    }

    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    // The two writes differ only in the case of the key, so they must share one element; a
    // case-sensitive store would leave two, holding "first" and "second".
    EXPECT_EQ (xml->getNumChildElements(), 1);

    MarquillProperties again (maker.makerName);
    EXPECT_EQ (again.getValue ("INSTALLLOCATION_VST3_64", {}), "second");
}

TEST_F (Settings, ACorruptFileIsAnEmptyStoreThatCanBeWrittenAgain)
{
    // The text breaks off inside an attribute, so it does not parse as XML, and the first read
    // below has to fall back to its default.
    write (settingsFile(), "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=");

    {
        MarquillProperties properties (maker.makerName);
        EXPECT_EQ (properties.getValue ("InstallLocation_VST_64", "default"), "default");
        properties.setValue ("InstallLocation_VST_64", "C:/x");
    }

    MarquillProperties again (maker.makerName);
    EXPECT_EQ (again.getValue ("InstallLocation_VST_64", {}), "C:/x");
}

TEST_F (Settings, TheProductKeyWinsAndTheSharedKeyIsReadOnlyWithoutIt)
{
    auto productFolder = root().getChildFile ("Audio/Product");
    auto sharedFolder = root().getChildFile ("Audio/Shared");
    productFolder.createDirectory();
    sharedFolder.createDirectory();

    {
        MarquillProperties properties (maker.makerName);
        // VST3 gets a product key and a shared key with different folders, VST 2 only the shared
        // one, so the folder each page shows tells which key it took.
        properties.setValue ("InstallLocation_Corvane_VST3_64", productFolder.getFullPathName());
        properties.setValue ("InstallLocation_VST3_64", sharedFolder.getFullPathName());
        properties.setValue ("InstallLocation_VST_64", sharedFolder.getFullPathName());
    }

    auto payload = PayloadBuilder::product ("Corvane");
    auto& installer = createInstaller (payload);
    agreeAndPrepare();

    auto* vst2 = pagesOf (installer)[0];
    auto* vst3 = pagesOf (installer)[1];
    EXPECT_EQ (vst3->savedLocation, productFolder.getFullPathName());
    EXPECT_EQ (vst3->folderChooser.getCurrentFile(), productFolder);
    EXPECT_EQ (vst2->savedLocation, sharedFolder.getFullPathName());
    EXPECT_EQ (vst2->folderChooser.getCurrentFile(), sharedFolder);
}
