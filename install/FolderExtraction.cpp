/*
 * Unpacks the payload entries under one prefix: folders first, then files, several at a time, and
 * symbolic links last. The first pass over the entries makes the folders and only collects the
 * files, so the parallel writes find the listed folders ready. An item can be written in one place
 * and moved to another later: bytes go to destination, while messages and link targets speak of
 * finalDestination. A failure comes back as the Result, and what was already written stays for the
 * caller to deal with.
 */
#include "install/InstallEngine.h"

#include "install/FileOperations.h"
#include "install/ParallelWork.h"
#include "install/PathRules.h"
#include "platform/Platform.h"

namespace
{
    // The folder counts as inside itself, so a link to the top of its own item is allowed.
    bool isInside (const juce::File& file, const juce::File& folder)
    {
        return file == folder || file.isAChildOf (folder);
    }

    bool leavesTheItemThroughALink (const juce::File& file, const juce::File& itemFolder)
    {
        return PathRules::leavesFolderThroughALink (file, itemFolder);
    }

}

juce::Result InstallEngine::extractPayloadFolder (const juce::String& prefix, const juce::File& destination,
                                                  const juce::File& finalDestination)
{
    // Turns a path in the working place into the one the user knows. With destination /Lib/new and
    // finalDestination /Lib/App, the file /Lib/new/a/b.txt is shown as /Lib/App/a/b.txt. Without a
    // final destination the path stays as it is.
    auto shown = [&] (const juce::File& file)
    { return finalDestination == juce::File() ? file : finalDestination.getChildFile (file.getRelativePathFrom (destination)); };
    auto finalFolder = finalDestination == juce::File() ? destination : finalDestination;

    // Links are made last, once what they point to is there, and never written through. Files
    // are written once every folder is made, several at a time.
    std::vector<std::pair<juce::String, juce::File>> files;

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);

        if (! entry->filename.startsWith (prefix))
            continue;

        bool isFolder = false;
        auto relative = PathRules::nameBelowPrefix (entry->filename, prefix, isFolder);

        // Nothing is left below the prefix, as for the entry of the folder itself, so there is
        // nothing to make.
        if (relative.isEmpty())
            continue;

        // A name that climbs out of the destination is never written.
        if (! PathRules::isSafeRelativePath (relative))
            return juce::Result::fail ("Unsafe entry name: " + entry->filename);

        // Links are passed over only after the name check, so a link with an unsafe name ends the
        // work here, before any file is written.
        if (entry->isSymbolicLink)
            continue;

        // Archives may separate names with either slash; both are brought to one form, so that
        // a\b.txt lands in folder a on every system.
        auto target = destination.getChildFile (relative.replaceCharacter ('\\', '/'));

        if (leavesTheItemThroughALink (target, destination))
            return juce::Result::fail ("Could not create:\n" + shown (target).getFullPathName());

        if (isFolder)
        {
            auto result = target.createDirectory();

            if (result.failed())
                return juce::Result::fail (shown (target).getFullPathName() + "\n" + result.getErrorMessage());

            continue;
        }

        // Opened only to learn whether the entry can be read, and closed again at once; the bytes
        // are read later by the parallel writes. An entry that cannot be opened is told to the
        // user, and the others go on.
        auto stream = payload.openEntry (entry->filename);

        if (stream == nullptr)
        {
            FailedSteps::showInternalError (reporter, InternalError::entryUnreadable);
            continue;
        }

        stream.reset();
        files.emplace_back (entry->filename, target);
    }

    // Bytes that do not check out against the archive fail like a write: never written short.
    std::vector<FileOperations::WriteResult> results (files.size());
    // Calls may run at the same time. Each one writes only the slot of its own index, and results
    // has its full size beforehand, so no slot moves while another is filled. A negative answer
    // means that no file failed.
    auto failed = ParallelWork::forEach ((int) files.size(),
                                         [&] (int index)
                                         {
                                             auto& file = files[(size_t) index];
                                             results[(size_t) index] =
                                                 FileOperations::writeEntryAsNewFile (
                                                     payload, file.first, file.second,
                                                     { reporter.getMeter(), shown (file.second) });
                                             return results[(size_t) index].wasWritten();
                                         });

    if (failed >= 0)
    {
        // Only bytes that do not check out set damagedEntry, which sets a damaged payload apart
        // from a refusal by the system. A stop by the user also arrives here as a failed Result;
        // its reason is empty and damagedEntry stays untouched.
        if (results[(size_t) failed].status == FileOperations::WriteResult::Status::damaged)
            damagedEntry = files[(size_t) failed].first;

        return juce::Result::fail ("Could not create:\n" + shown (files[(size_t) failed].second).getFullPathName() +
                                   "\n" + results[(size_t) failed].reason);
    }

    return createPayloadLinks (prefix, destination, finalFolder);
}

juce::Result InstallEngine::createPayloadLinks (const juce::String& prefix, const juce::File& destination,
                                                const juce::File& finalDestination)
{
    // Collects and checks all the links before the first one is made, so an unsafe name leaves no
    // links behind.
    juce::Array<int> links;

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);
        bool isFolder = false;

        if (! entry->isSymbolicLink || ! entry->filename.startsWith (prefix))
            continue;

        auto relative = PathRules::nameBelowPrefix (entry->filename, prefix, isFolder);

        if (relative.isEmpty())
            continue;

        if (! PathRules::isSafeRelativePath (relative))
            return juce::Result::fail ("Unsafe entry name: " + entry->filename);

        links.add (i);
    }

    // The names of all entries help to tell whether a link leads to a folder, which some systems
    // need to know when the link is made.
    auto names = payload.getEntryNames();

    for (auto i : links)
    {
        auto* entry = payload.getEntry (i);
        bool isFolder = false;
        auto relative = PathRules::nameBelowPrefix (entry->filename, prefix, isFolder).replaceCharacter ('\\', '/');
        auto target = destination.getChildFile (relative);

        // Made where the item is written, pointing where it will lie once in place.
        auto finalTarget = finalDestination.getChildFile (relative);
        auto stream = payload.openEntry (entry->filename);

        if (stream == nullptr)
        {
            FailedSteps::showInternalError (reporter, InternalError::entryUnreadable);
            continue;
        }

        stream.reset();
        juce::MemoryBlock data;

        if (! payload.readEntry (entry->filename, data))
            return juce::Result::fail ("Could not create:\n" + finalTarget.getFullPathName());

        // The content of a link entry is the path it points to, as text.
        auto stored =
            juce::String::createStringFromData (data.getData(), (int) data.getSize()).replaceCharacter ('\\', '/');
        // The stored path is taken from the folder the link lies in. With finalDestination
        // /Lib/App and the link Versions/Current, the text A leads to /Lib/App/Versions/A, while
        // ../../x leads to /Lib/x and is refused. The tests below run from left to right, so the
        // link is created only after its target and its own folder have both passed.
        auto linkTarget = finalTarget.getParentDirectory().getChildFile (stored);

        // A link may point anywhere inside its item, never out of it.
        if (! isInside (linkTarget, finalDestination) ||
            leavesTheItemThroughALink (target.getParentDirectory(), destination) ||
            ! Platform::createSymbolicLink (target, linkTarget,
                                            PathRules::linkTargetIsFolder (names, prefix, relative, stored)))
            return juce::Result::fail ("Failed to create symbolic link: " + finalTarget.getFullPathName());
    }

    return juce::Result::ok();
}
