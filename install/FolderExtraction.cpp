#include "install/FileOperations.h"
#include "install/InstallEngine.h"
#include "platform/Platform.h"

namespace
{
    bool isInside (const juce::File& file, const juce::File& folder)
    {
        return file == folder || file.isAChildOf (folder);
    }

    /** True when a folder between the item folder and the file is a link: writing there
        would land wherever the link points (a user's link inside a library, say). */
    bool passesThroughALink (const juce::File& file, const juce::File& itemFolder)
    {
        for (auto folder = file.getParentDirectory(); folder != itemFolder && folder.isAChildOf (itemFolder);
             folder = folder.getParentDirectory())
            if (folder.isSymbolicLink())
                return true;

        return false;
    }

    /** The entry's name below the prefix, without a folder entry's trailing separator. */
    juce::String relativeName (const juce::String& filename, const juce::String& prefix, bool& isFolder)
    {
        auto relative = filename.substring (prefix.length());
        isFolder = relative.endsWithChar ('/') || relative.endsWithChar ('\\');

        if (isFolder)
            relative = relative.dropLastCharacters (1);

        if (relative.startsWithChar ('/') || relative.startsWithChar ('\\'))
            relative = relative.substring (1);

        return relative;
    }
}

juce::String InstallEngine::extractPayloadFolder (const juce::String& prefix, const juce::File& destination)
{
    // Links are made last, once what they point to is there, and never written through.
    juce::Array<int> links;

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);

        if (! entry->filename.startsWith (prefix))
            continue;

        bool isFolder = false;
        auto relative = relativeName (entry->filename, prefix, isFolder);

        if (relative.isEmpty())
            continue;

        // A name that climbs out of the destination is never written.
        if (! FileOperations::isSafeRelativePath (relative))
            return "Unsafe entry name: " + entry->filename;

        if (entry->isSymbolicLink)
        {
            links.add (i);
            continue;
        }

        auto target = destination.getChildFile (relative.replaceCharacter ('\\', '/'));

        if (passesThroughALink (target, destination))
            return "Could not create:\n" + target.getFullPathName();

        if (isFolder)
        {
            auto result =
                target.isSymbolicLink() ? juce::Result::fail ("A link is in the way") : target.createDirectory();

            if (result.failed())
                return target.getFullPathName() + "\n" + result.getErrorMessage();

            continue;
        }

        auto stream = payload.openEntry (entry->filename);

        if (stream == nullptr)
        {
            FileOperations::showInternalError (reporter, "Please contact support: Error Number: 553565732");
            continue;
        }

        stream.reset();

        // Bytes that do not check out against the archive fail like a write: never written short.
        juce::MemoryBlock data;

        if (! payload.readEntry (entry->filename, data))
            return "Could not create:\n" + target.getFullPathName();

        // Many tools write no entries for folders: a file's folder is implied by its name.
        if (! target.getParentDirectory().isDirectory())
        {
            auto result = target.getParentDirectory().createDirectory();

            if (result.failed())
                return target.getParentDirectory().getFullPathName() + "\n" + result.getErrorMessage();
        }

        if (! FileOperations::writeChecked (target, data.getData(), data.getSize()))
            return "Could not create:\n" + target.getFullPathName();
    }

    auto names = payload.getEntryNames();

    for (auto i : links)
    {
        auto* entry = payload.getEntry (i);
        bool isFolder = false;
        auto relative = relativeName (entry->filename, prefix, isFolder).replaceCharacter ('\\', '/');
        auto target = destination.getChildFile (relative);
        auto stream = payload.openEntry (entry->filename);

        if (stream == nullptr)
        {
            FileOperations::showInternalError (reporter, "Please contact support: Error Number: 553565732");
            continue;
        }

        stream.reset();
        juce::MemoryBlock data;

        if (! payload.readEntry (entry->filename, data))
            return "Could not create:\n" + target.getFullPathName();

        auto stored =
            juce::String::createStringFromData (data.getData(), (int) data.getSize()).replaceCharacter ('\\', '/');
        auto linkTarget = target.getParentDirectory().getChildFile (stored);

        // A link may point anywhere inside its item, never out of it.
        if (! isInside (linkTarget, destination) || passesThroughALink (target, destination) ||
            ! Platform::createSymbolicLink (target, linkTarget,
                                            FileOperations::linkTargetIsFolder (names, prefix, relative, stored)))
            return "Failed to create symbolic link: " + target.getFullPathName();
    }

    return {};
}
