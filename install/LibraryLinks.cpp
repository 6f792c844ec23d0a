#include "install/LibraryLinks.h"

#include "platform/FileSystem.h"
#include "platform/Security.h"

LibraryLinks::LibraryLinks (InstallReporter& reporterToUse) : reporter (reporterToUse)
{
}

juce::File LibraryLinks::getLinkedFolder (const InstallItem& item)
{
    if (item.searchPattern.isEmpty())
        return {};

    auto dest = item.getDestination();
    return dest == juce::File() ? juce::File() : FileSystem::getLinkedFolder (dest);
}

LibraryLinks::Reach LibraryLinks::reach (const InstallItem& item, bool installing, juce::File& linked,
                                         bool& madeByAnotherAccount)
{
    auto dest = item.getDestination();
    linked = getLinkedFolder (item);
    madeByAnotherAccount = false;

    // A library link that leads to no folder most likely points at a drive that is not connected
    // (a sample drive): working here would cut the user's library off and start an empty one.
    if (item.searchPattern.isNotEmpty() && linked == juce::File() && dest.isSymbolicLink())
    {
        auto outcome = askAboutUnreachable (item, linked);

        if (outcome == FailedSteps::Outcome::cancelled)
            return Reach::cancelled;

        if (outcome == FailedSteps::Outcome::ignored)
            return Reach::unreached;
    }

    if (linked != juce::File() && ! mayFollow (dest, linked, installing, madeByAnotherAccount))
        return Reach::declined;

    return Reach::reached;
}

FailedSteps::Outcome LibraryLinks::askAboutUnreachable (const InstallItem& item, juce::File& linked)
{
    auto dest = item.getDestination();

    return FailedSteps::retryOnFailure (
        reporter,
        [&]
        {
            // Answered by connecting the drive, or by the user putting a folder in the link's place.
            return ! dest.isSymbolicLink() || (linked = getLinkedFolder (item)) != juce::File();
        },
        [&]
        {
            return "The content library's folder is a link to a folder that cannot be reached:\n" +
                   dest.getFullPathName() + "\n" + dest.getNativeLinkedTarget() +
                   "\nPlease connect the drive that holds it.";
        });
}

bool LibraryLinks::mayFollow (const juce::File& link, const juce::File& target, bool installing,
                              bool& madeByAnotherAccount)
{
    juce::String owner;
    auto trusted = false;

    if (! Security::getLinkOwner (link, owner, trusted))
        owner = "an account whose name cannot be read";

    madeByAnotherAccount = ! trusted;

    reporter.log ("Library Link: " + link.getFullPathName() + " leads to " + target.getFullPathName() + " (made by " +
                  owner + ")");

    // Another account's link could lead the administrator's run into any folder of the machine.
    if (trusted)
        return true;

    if (reporter.askYesNo ("The content library's folder is a link",
                           "The content library's folder leads to " + target.getFullPathName() + ". " +
                               (installing ? "Install the library there?" : "Remove the library's files from there?") +
                               "\n\nThe link " + link.getFullPathName() + " was made by " + owner +
                               ", another user account."))
        return true;

    reporter.log ("Skipped: " + link.getFullPathName() + " (its link was made by " + owner + " and is not followed)");
    return false;
}
