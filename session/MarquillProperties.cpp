/*
 * Keeps the installer's settings in a per-user XML file through JUCE's ApplicationProperties: the
 * constructor only hands over the storage options, the file is opened on the first read or write,
 * and the destructor closes it.
 */
#include "session/MarquillProperties.h"

#include "platform/SystemFolders.h"

MarquillProperties::MarquillProperties (const juce::String& makerName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Marquill";
    options.filenameSuffix = "settings";
    options.folderName = SystemFolders::getPropertiesFolderName (makerName + "/Marquill", false);
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    // Each change restarts this 100 ms wait, so a burst of setValue calls costs one write.
    options.millisecondsBeforeSaving = 100;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    applicationProperties.setStorageParameters (options);
}

MarquillProperties::~MarquillProperties()
{
    // Closing saves a change that is still waiting for its 100 ms.
    applicationProperties.closeFiles();
}

juce::String MarquillProperties::getValue (const juce::String& key, const juce::String& defaultValue)
{
    if (auto* settings = applicationProperties.getUserSettings())
        return settings->getValue (key, defaultValue);

    return defaultValue;
}

void MarquillProperties::setValue (const juce::String& key, const juce::String& value)
{
    if (auto* settings = applicationProperties.getUserSettings())
        settings->setValue (key, value);
}

juce::File MarquillProperties::getFile() const
{
    return applicationProperties.getStorageParameters().getDefaultFile();
}
