#pragma once

#include "TestSystem.h"

class Install : public TestSystem
{
public:
    /** Every page: the 32-bit plug-ins (the VST 3 one empty), a content library, and a link in the bundle. */
    static PayloadBuilder fullProduct()
    {
        auto payload = PayloadBuilder::product ("Corvane", false, true);
        payload.file ("VST 32bit/Corvane.dll", PayloadBuilder::bytes (2000, '2'));
        payload.file ("VST3 32bit/Corvane.vst3", {}, false);
        payload.folder ("AAX/Corvane.aaxplugin/Contents/Resources/");
        payload.link ("AAX/Corvane.aaxplugin/Contents/Current", "x64");
        return payload;
    }

    MainContentComponent& start (PayloadBuilder payload)
    {
        stored = std::make_unique<PayloadBuilder> (std::move (payload));
        auto& installer = createInstaller (*stored);
        agreeAndPrepare();
        return installer;
    }

    Page& page (const juce::String& suffix)
    {
        for (auto* p : pagesOf (*mainComponent))
            if (p->getSettingsKeySuffix() == suffix)
                return *p;

        throw std::runtime_error ("no page " + suffix.toStdString());
    }

    void chooseFolder (const juce::String& suffix, const juce::File& folder)
    {
        page (suffix).folderChooser.setCurrentFile (folder, false, juce::dontSendNotification);
    }

    /** Installs the page's item alone, as a run of its own past the confirmation; false when the
        run was cancelled. */
    bool installOnly (const juce::String& suffix)
    {
        auto items = mainComponent->collectItems();

        for (auto& item : items)
            item.selected = item.item.productSettingsKey.endsWith ("_" + suffix);

        return mainComponent->getSession().installItems (std::move (items)).title != "Installation canceled!";
    }

    void clickInstall() { press (*mainComponent, "install"); }
    void clickUninstall() { press (*mainComponent, "uninstall"); }

    juce::String settingsValue (const juce::String& key)
    {
        MarquillProperties properties (maker.makerName);
        return properties.getValue (key, "(none)");
    }

    const DialogResponder::Box* boxTitled (const juce::String& title) const
    {
        for (auto& box : dialogs->getBoxes())
            if (box.title == title)
                return &box;

        return nullptr;
    }

    juce::File avid() const { return programFiles().getChildFile ("Common Files/Avid/Audio/Plug-Ins"); }
    juce::File bundle() const { return avid().getChildFile ("Orvessa/Corvane.aaxplugin"); }
    juce::File library() const { return commonAppData().getChildFile ("Orvessa/Corvane/Library.Corvane"); }

    std::unique_ptr<PayloadBuilder> stored;
};
