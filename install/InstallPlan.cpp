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
    // An empty chooser is no folder at all; JUCE would report the working folder for it,
    // and the plan, the installation and the removal would all act there.
    if (folderChooser.getCurrentFileText().isEmpty())
        return {};

    return folderChooser.getCurrentFile().getChildFile (getItemName());
}

std::unique_ptr<juce::InputStream> Page::openFileItem()
{
    // A link entry holds only its target's name: written out, it would pass for the plug-in.
    auto* entry = owner->getPayload().findEntry (getPayloadFolder());

    if (entry == nullptr || entry->isSymbolicLink)
        return {};

    return owner->openPayloadEntry (getPayloadFolder());
}

juce::int64 Page::getPayloadSize()
{
    if (! enableSwitch.getToggleState())
        return 0;

    if (isPackage())
        return owner->getTotalSizeOfEntries (getPayloadFolder());

    if (auto stream = openFileItem())
        return PayloadArchive::measureStream (*stream);

    return 0;
}

void Page::addToInstallPlan (InstallPlan& plan, bool computeSizes)
{
    auto dest = getDestination();

    if (dest == juce::File())
        return;

    auto folder = folderChooser.getCurrentFile();

    if (! folder.isDirectory())
        plan.directoriesToCreate.add (folder);

    auto key = Platform::getVolumeKey (dest);
    auto space = plan.volumeSpace[key];

    if (computeSizes && space.availableBytes == -1)
        space.availableBytes = InstallPlan::usableBytes (Platform::getBytesFreeOnVolume (dest));

    if (dest.existsAsFile() || dest.isDirectory() || dest.isSymbolicLink())
    {
        plan.filesToReplace.add (dest);

        if (computeSizes)
        {
            space.requiredBytes += getPayloadSize();

            // A link frees only itself, whatever it points to.
            if (dest.isDirectory() && ! dest.isSymbolicLink())
            {
                // Measures what lies there without following links out of the item.
                juce::Array<juce::File> found;
                runSearch (found, juce::File::findFiles, dest, true, "*", false, nullptr, owner->getFolderLister());

                for (auto& file : found)
                    space.requiredBytes -= file.getSize();
            }
            else if (! dest.isSymbolicLink())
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
