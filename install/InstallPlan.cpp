#include "install/InstallPlan.h"

#include "discovery/SearchFileThread.h"
#include "pages/PluginLocationInstaller.h"
#include "platform/Platform.h"

juce::int64 InstallPlan::usableBytes (juce::int64 bytesFree)
{
    return juce::jmax ((juce::int64) 0, bytesFree - reserveBytes);
}

using Page = MainContentComponent::PluginLocationInstaller;

juce::File Page::getDestination()
{
    return folderChooser.getCurrentFile().getChildFile (getItemName());
}

juce::int64 Page::getPayloadSize()
{
    if (! enableSwitch.getToggleState())
        return 0;

    if (isPackage())
        return owner->getTotalSizeOfEntries (getPayloadFolder());

    if (auto stream = owner->openPayloadEntry (getPayloadFolder()))
        return PayloadArchive::measureStream (*stream);

    return 0;
}

void Page::addToInstallPlan (InstallPlan& plan, bool computeSizes)
{
    auto folder = folderChooser.getCurrentFile();

    if (! folder.isDirectory())
        plan.directoriesToCreate.add (folder);

    auto dest = getDestination();
    auto key = Platform::getVolumeKey (dest);
    auto space = plan.volumeSpace[key];

    if (computeSizes && space.availableBytes == -1)
        space.availableBytes = InstallPlan::usableBytes (Platform::getBytesFreeOnVolume (dest));

    if (dest.existsAsFile() || dest.isDirectory())
    {
        plan.filesToReplace.add (dest);

        if (computeSizes)
        {
            space.requiredBytes += getPayloadSize();

            if (dest.isDirectory())
            {
                // Measures what lies there without following links out of the item.
                juce::Array<juce::File> found;
                runSearch (found, juce::File::findFiles, dest, true, "*", false);

                for (auto& file : found)
                    space.requiredBytes -= file.getSize();
            }
            else
            {
                space.requiredBytes -= dest.getSize();
            }
        }
    }
    else
    {
        plan.filesToCreate.add (dest);

        if (computeSizes)
            space.requiredBytes += getPayloadSize();
    }

    plan.volumeSpace[key] = space;
}
