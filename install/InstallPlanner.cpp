#include "install/InstallPlanner.h"

#include "install/LibraryLinks.h"
#include "install/PathRules.h"
#include "platform/FileSystem.h"

InstallPlanner::InstallPlanner (const PayloadArchive& payloadToUse) : payload (payloadToUse)
{
}

juce::int64 InstallPlanner::getPayloadSize (const InstallItem& item) const
{
    if (item.isFolder)
        return payload.getTotalSizeOfEntries (item.payloadPrefix);

    // A link entry holds only its target's name and is never installed.
    auto* entry = payload.findEntry (item.payloadPrefix);
    juce::int64 size = 0;
    juce::uint32 crc = 0;

    if (entry == nullptr || entry->isSymbolicLink || ! payload.getRecordedSizeAndCrc (item.payloadPrefix, size, crc))
        return 0;

    return size;
}

int InstallPlanner::getPayloadFileCount (const InstallItem& item) const
{
    if (! item.isFolder)
        return payload.findEntry (item.payloadPrefix) != nullptr ? 1 : 0;

    int count = 0;

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);

        if (entry->filename.startsWith (item.payloadPrefix) && ! entry->filename.endsWithChar ('/') &&
            ! entry->isSymbolicLink)
            ++count;
    }

    return count;
}

void InstallPlanner::addToInstallPlan (const InstallItem& item, InstallPlan& plan, bool computeSizes) const
{
    auto dest = item.getDestination();

    if (dest == juce::File())
        return;

    auto& folder = item.folder;

    if (! folder.isDirectory())
        plan.directoriesToCreate.add (folder);

    // A library behind a link is written, and takes its space, where the link leads.
    auto linked = LibraryLinks::getLinkedFolder (item);
    auto measured = linked == juce::File() ? dest : linked;
    auto key = FileSystem::getVolumeKey (measured);
    auto space = plan.volumeSpace[key];

    if (computeSizes && space.availableBytes == -1)
        space.availableBytes = InstallPlan::usableBytes (FileSystem::getBytesFreeOnVolume (measured));

    if (PathRules::existsOrIsALink (dest))
        plan.filesToReplace.add (dest);
    else
        plan.filesToCreate.add (dest);

    // The earlier copy goes only once the whole run is in place, and a user's files never go:
    // the new copy needs its whole size beside what lies there now.
    if (computeSizes)
        space.requiredBytes += getPayloadSize (item);

    plan.volumeSpace[key] = space;

    // A program's shortcuts are files of the run too, made or replaced with it.
    for (auto& shortcut : item.shortcuts)
        (PathRules::existsOrIsALink (shortcut.link) ? plan.filesToReplace : plan.filesToCreate).add (shortcut.link);
}
