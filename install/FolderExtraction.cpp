#include "install/FileOperations.h"
#include "pages/MainContentComponent.h"
#include "platform/Platform.h"

namespace
{
    bool isInside (const juce::File& file, const juce::File& folder)
    {
        return file == folder || file.isAChildOf (folder);
    }
}

juce::String MainContentComponent::extractPayloadFolder (const juce::String& prefix, const juce::File& destination)
{
    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);

        if (! entry->filename.startsWith (prefix))
            continue;

        auto relative = entry->filename.substring (prefix.length());

        if (relative.isEmpty())
            continue;

        auto isFolder = relative.endsWithChar ('/') || relative.endsWithChar ('\\');

        if (isFolder)
            relative = relative.dropLastCharacters (1);

        if (relative.startsWithChar ('/') || relative.startsWithChar ('\\'))
            relative = relative.substring (1);

        // A name that climbs out of the destination is never written.
        if (! FileOperations::isSafeRelativePath (relative))
            return "Unsafe entry name: " + entry->filename;

        auto target = destination.getChildFile (relative.replaceCharacter ('\\', '/'));

        if (isFolder)
        {
            auto result = target.createDirectory();

            if (result.failed())
                return target.getFullPathName() + "\n" + result.getErrorMessage();

            continue;
        }

        auto stream = openPayloadEntry (entry->filename);

        if (stream == nullptr)
        {
            FileOperations::showInternalError ("Please contact support: Error Number: 553565732");
            continue;
        }

        stream.reset();

        // Bytes that do not check out against the archive fail like a write: never written short.
        juce::MemoryBlock data;

        if (! payload.readEntry (entry->filename, data))
            return "Could not create:\n" + target.getFullPathName();

        if (entry->isSymbolicLink)
        {
            auto stored =
                juce::String::createStringFromData (data.getData(), (int) data.getSize()).replaceCharacter ('\\', '/');
            auto linkTarget = target.getParentDirectory().getChildFile (stored);

            // A link may point anywhere inside its item, never out of it.
            if (! isInside (linkTarget, destination) || ! Platform::createSymbolicLink (target, linkTarget))
                return "Failed to create symbolic link: " + target.getFullPathName();

            continue;
        }

        if (! FileOperations::writeChecked (target, data.getData(), data.getSize()))
            return "Could not create:\n" + target.getFullPathName();
    }

    return {};
}
