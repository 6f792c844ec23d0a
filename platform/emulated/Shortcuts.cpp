/*
 * Stores shortcuts as small text files below the emulated system root, and makes the two folders
 * for all users on request. create() writes the header and then a line for each field of a Link,
 * and read() takes the same text apart again. The two share the header, the field names and the
 * comma before the icon index, so a change on one side needs the same change on the other.
 */
#include "platform/Shortcuts.h"

#include "platform/SystemFolders.h"

// The emulated shell keeps a link as lines of "name=value": enough for a test, or a person,
// to read what a shortcut leads to, and for the product to tell its own links from others.
namespace
{
    constexpr const char* header = "[Marquill shortcut]";

    /** The shell's folders are there on every Windows, as its other base folders are here. */
    juce::File existing (const juce::File& folder)
    {
        folder.createDirectory();
        return folder;
    }
}

namespace Shortcuts
{
    juce::File getCommonProgramsFolder()
    {
        return existing (SystemFolders::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                             .getChildFile ("Microsoft")
                             .getChildFile ("Windows")
                             .getChildFile ("Start Menu")
                             .getChildFile ("Programs"));
    }

    juce::File getCommonDesktopFolder()
    {
        return existing (
            SystemFolders::getSystemRoot().getChildFile ("Users").getChildFile ("Public").getChildFile ("Desktop"));
    }

    bool create (const juce::File& linkFile, const Link& link, juce::String& error)
    {
        // exists() follows links, so a link whose target is gone is caught only by
        // isSymbolicLink().
        if (linkFile.exists() || linkFile.isSymbolicLink())
        {
            error = "The file exists.";
            return false;
        }

        if (! linkFile.getParentDirectory().isDirectory())
        {
            error = "The system cannot find the path specified.";
            return false;
        }

        juce::String text;
        // A line break in the description would start a line of its own, which read() could take
        // for another field.
        text << header << "\n"
             << "target=" << link.target.getFullPathName() << "\n"
             << "workingFolder=" << link.workingFolder.getFullPathName() << "\n"
             << "icon=" << link.icon.getFullPathName() << "," << link.iconIndex << "\n"
             << "description=" << link.description.replace ("\n", " ") << "\n";

        juce::FileOutputStream out (linkFile);

        // The stream buffers, so a failed write may show only in the status after the flush.
        if (out.failedToOpen() || ! out.writeText (text, false, false, "\n") ||
            ! (out.flush(), out.getStatus().wasOk()))
        {
            error = out.getStatus().getErrorMessage();

            if (error.isEmpty())
                error = "Access is denied.";

            // A half-written file left here would make the next attempt fail with "The file
            // exists."
            linkFile.deleteFile();
            return false;
        }

        return true;
    }

    // Fills link only on success; on false the caller's value is unchanged. Unknown names are
    // skipped, and of a repeated name the last usable value counts.
    bool read (const juce::File& linkFile, Link& link)
    {
        juce::StringArray lines;
        lines.addLines (linkFile.loadFileAsString());

        if (lines.isEmpty() || lines[0] != header)
            return false;

        Link found;

        for (auto& line : lines)
        {
            // Split at the first "=", so a value may hold more: "target=/a=b" gives "/a=b".
            auto name = line.upToFirstOccurrenceOf ("=", false, false);
            auto value = line.fromFirstOccurrenceOf ("=", false, false);

            if (name == "target" && juce::File::isAbsolutePath (value))
                found.target = juce::File (value);
            else if (name == "workingFolder" && juce::File::isAbsolutePath (value))
                found.workingFolder = juce::File (value);
            else if (name == "icon" && juce::File::isAbsolutePath (value.upToLastOccurrenceOf (",", false, false)))
            {
                // Split at the last comma, since the path may hold commas too: "/a,b.ico,2" gives
                // "/a,b.ico" and 2.
                found.icon = juce::File (value.upToLastOccurrenceOf (",", false, false));
                found.iconIndex = value.fromLastOccurrenceOf (",", false, false).getIntValue();
            }
            else if (name == "description")
                found.description = value;
        }

        if (found.target == juce::File())
            return false;

        link = found;
        return true;
    }
}
