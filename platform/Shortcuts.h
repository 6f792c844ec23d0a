#pragma once

#include <juce_core/juce_core.h>

/** Shortcuts to a program, as the shell makes and reads them: a .lnk file with the program, the
    folder it starts in and its icon. On Windows they are the shell's own links; on the emulation
    a small text file with the same fields, which a test reads back as the shell would. */
namespace Shortcuts
{
    struct Link
    {
        juce::File target;
        juce::File workingFolder;
        juce::File icon;
        int iconIndex = 0;
        juce::String description;
    };

    /** The Start menu's programs for all users (C:\ProgramData\Microsoft\Windows\Start Menu\Programs). */
    juce::File getCommonProgramsFolder();

    /** The desktop all users see (C:\Users\Public\Desktop). */
    juce::File getCommonDesktopFolder();

    /** Writes the link to the file, over nothing: the folder must exist. False, with the system's
        reason in error, when it cannot be made. */
    bool create (const juce::File& linkFile, const Link& link, juce::String& error);

    /** What the link file leads to; false when it is no link this system can read. */
    bool read (const juce::File& linkFile, Link& link);
}
