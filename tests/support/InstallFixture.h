#pragma once

#include "TestSystem.h"

class Install : public TestSystem
{
public:
    /** Every page: the 32-bit plug-ins (the VST 3 one empty), a content library, and a link in the bundle. */
    static PayloadBuilder fullProduct()
    {
        /* The 32-bit files are left out of product() and added by hand, so that the VST 3 one can
           be empty. */
        auto payload = PayloadBuilder::product ("Corvane", false, true);
        payload.file ("VST 32bit/Corvane.dll", PayloadBuilder::bytes (2000, '2'));
        payload.file ("VST3 32bit/Corvane.vst3", {}, false);
        payload.folder ("AAX/Corvane.aaxplugin/Contents/Resources/");
        payload.link ("AAX/Corvane.aaxplugin/Contents/Current", "x64");
        return payload;
    }

    MainContentComponent& start (PayloadBuilder payload)
    {
        /* Kept in a member so that the payload outlives this call. */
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

    /** Installs the page's item alone through the screen: every other page switched off, the
        confirmation answered "Install Now!" ahead of what the test scripted. False when the run
        ended as a cancelled one. The boxes of the run are those after the confirmation. */
    bool installOnly (const juce::String& suffix)
    {
        for (auto* p : pagesOf (*mainComponent))
            p->enableSwitch.setToggleState (p->getSettingsKeySuffix() == suffix, juce::dontSendNotification);

        dialogs->firstPress ("Install Now!");
        press (*mainComponent, "install");
        return ! dialogs->getTitles().contains ("Installation canceled!");
    }

    /** The boxes a run showed between its confirmation and its last box. */
    std::vector<DialogResponder::Box> boxesOfTheRun() const
    {
        auto& boxes = dialogs->getBoxes();

        if (boxes.size() < 2)
            return {};

        return { boxes.begin() + 1, boxes.end() - 1 };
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
        /* Returns the first match. The pointer goes into the responder's vector, so a box recorded
           later may invalidate it. */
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
