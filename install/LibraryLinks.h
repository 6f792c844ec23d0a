#pragma once

#include "install/FailedSteps.h"
#include "install/InstallItem.h"

/** A content library the user moved to another drive is a link in its folder: the questions its
    link raises, for the installation and the removal alike. */
class LibraryLinks final
{
public:
    explicit LibraryLinks (InstallReporter& reporter);

    /** The folder a content library's link leads to; nothing for any other item, or for a link
        that leads nowhere. */
    static juce::File getLinkedFolder (const InstallItem& item);

    /** How far a library's link lets a run go. */
    enum class Reach
    {
        reached,   // the run may work on the library: where linked says, or in its folder when empty
        unreached, // the link leads to no folder, and the user chose to go on without the library
        declined,  // another account's link that the user would not have followed
        cancelled  // the user ended the run
    };

    /** Where the item's library lies behind its link (none for any other item, or for a library
        that is no link), once the user has been asked what the link calls for. */
    Reach reach (const InstallItem& item, bool installing, juce::File& linked, bool& madeByAnotherAccount);

private:
    /** A library link that leads to no folder most likely points at a drive that is not
        connected: asked about until it leads somewhere (then linked is where) or the user goes on. */
    FailedSteps::Outcome askAboutUnreachable (const InstallItem& item, juce::File& linked);

    /** Whether a library behind a link may be worked on where the link leads: a link that the
        administrators or the running account made is, one of another account's only when the
        user says so. Logs where it leads either way. */
    bool mayFollow (const juce::File& link, const juce::File& target, bool installing, bool& madeByAnotherAccount);

    InstallReporter& reporter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryLinks)
};
