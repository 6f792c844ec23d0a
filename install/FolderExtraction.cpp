#include "install/FileOperations.h"
#include "install/InstallEngine.h"
#include "install/ParallelWork.h"
#include "platform/Platform.h"

namespace
{
    bool isInside (const juce::File& file, const juce::File& folder)
    {
        return file == folder || file.isAChildOf (folder);
    }

    /** Where a link finally leads (a few links deep at most; a longer chain counts as leading nowhere). */
    juce::File finalTarget (juce::File file)
    {
        for (int depth = 0; depth < 16 && file.isSymbolicLink(); ++depth)
            file = file.getLinkedTarget();

        return file.isSymbolicLink() ? juce::File() : file;
    }

    /** True when the file itself or a folder between it and the item folder is a link that leads
        out of the item: writing there would land wherever the link points (a user's link to a
        sample drive inside a library, say). Links that stay inside, as an earlier version may
        have made them, are written through as before. */
    bool leavesTheItemThroughALink (const juce::File& file, const juce::File& itemFolder)
    {
        for (auto f = file; f != itemFolder && f.isAChildOf (itemFolder); f = f.getParentDirectory())
            if (f.isSymbolicLink() && ! isInside (finalTarget (f), itemFolder))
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
    // Links are made last, once what they point to is there, and never written through. Files
    // are written once every folder is made, several at a time.
    juce::Array<int> links;
    std::vector<std::pair<juce::String, juce::File>> files;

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

        if (leavesTheItemThroughALink (target, destination))
            return "Could not create:\n" + target.getFullPathName();

        if (isFolder)
        {
            auto result = target.createDirectory();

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
        files.emplace_back (entry->filename, target);
    }

    // Bytes that do not check out against the archive fail like a write: never written short.
    auto failed = ParallelWork::forEach ((int) files.size(),
                                         [&] (int index)
                                         {
                                             auto& file = files[(size_t) index];
                                             return FileOperations::writeEntry (payload, file.first, file.second);
                                         });

    if (failed >= 0)
        return "Could not create:\n" + files[(size_t) failed].second.getFullPathName();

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
        if (! isInside (linkTarget, destination) || leavesTheItemThroughALink (target.getParentDirectory(), destination) ||
            ! Platform::createSymbolicLink (target, linkTarget,
                                            FileOperations::linkTargetIsFolder (names, prefix, relative, stored)))
            return "Failed to create symbolic link: " + target.getFullPathName();
    }

    return {};
}
