/*
 * Puts into words what a run is about to do, and asks about it. An install plan becomes two texts,
 * the lists of folders and files and the disk space on each volume, with a flag for a volume that
 * is too full. Where nobody can answer, the question functions take the refusing answer themselves
 * and log it instead of opening a box.
 */
#include "pages/Confirmation.h"

#include "pages/MainContentComponent.h"

juce::String joinLines (const juce::Array<juce::File>& files)
{
    juce::String text;

    for (auto& file : files)
        text << file.getFullPathName() << "\n";

    return text;
}

// A const at namespace scope is private to its file unless an extern declaration comes first, as
// Confirmation.h gives; without it, other files could not link to this title.
const char* const anotherRunTitle = "Another installation is in progress";

juce::String describeAnotherRun (const juce::String& product)
{
    return product + " is being installed or removed by another program. Wait until it has finished, then start "
                     "this program again.";
}

juce::String describeMegabytes (juce::int64 megabytes)
{
    // Divided as a double to keep the fraction: 1234 gives "1.23 GB", while 999 stays "999 MB".
    if (megabytes >= 1000)
        return juce::String ((double) megabytes / 1000.0, 2) + " GB";

    return juce::String (megabytes) + " MB";
}

juce::String MainContentComponent::describeInstallPlan (const InstallPlan& plan, bool& notEnoughSpace,
                                                        juce::String& spaceReport)
{
    juce::String summary;

    auto addSection = [&summary] (const juce::Array<juce::File>& files, const char* header)
    {
        // An empty list gets no header either. joinLines already ends the last entry with a line
        // break, so the one added here leaves an empty line after the section.
        if (! files.isEmpty())
            summary << header << joinLines (files) << "\n";
    };

    addSection (plan.directoriesToCreate, "The following directories will be created:\n");
    addSection (plan.filesToCreate, "The following files will be created:\n");
    addSection (plan.filesToReplace, "The following files will be replaced:\n");

    // Reset first, since the loop only sets the flag and appends to the report: one volume that is
    // too full is enough, and later ones do not clear it.
    notEnoughSpace = false;
    spaceReport.clear();

    for (const auto& [key, space] : plan.volumeSpace)
    {
        // Signed division truncates toward zero, so only positive amounts round up.
        auto requiredMB = (space.requiredBytes + 999999) / 1000000;
        auto availableMB = (space.availableBytes + 999999) / 1000000;

        if (requiredMB < 0)
        {
            spaceReport << "Freed hard disk space on '" << key << "': " << describeMegabytes (requiredMB) << "\n";
            continue;
        }

        if (requiredMB > availableMB)
        {
            spaceReport << "Warning!:";
            notEnoughSpace = true;
        }

        spaceReport << "Required additional space on '" << key << "': " << describeMegabytes (requiredMB)
                    << "   Free space on disk: " << describeMegabytes (availableMB) << "\n";
    }

    return summary;
}

// Here rather than beside the installer's window: the uninstaller shares it, and none of the rest.
juce::String MainContentComponent::makeWindowTitle (const juce::String& fullNameToUse,
                                                    const juce::String& productNameAddToUse,
                                                    const juce::String& versionToUse, const juce::String& purpose)
{
    juce::StringArray parts { fullNameToUse, productNameAddToUse, versionToUse };
    // Empty parts would leave double spaces: "Synth", "" and "1.2" join as "Synth 1.2".
    parts.removeEmptyStrings();
    return (parts.isEmpty() ? juce::String ("Marquill") : parts.joinIntoString (" ")) + " " + purpose;
}

bool askYesNo (const juce::String& title, const juce::String& message, bool answerWithNo,
               const std::function<void (const juce::String&)>& log)
{
    if (answerWithNo)
    {
        // Line breaks become spaces to keep the entry on one line. The log is called untested, so
        // it must hold a function whenever answerWithNo is set.
        log (title + ": " + message.replace ("\n", " ") + " (answered: No)");
        return false;
    }

    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, "Yes", "No",
                                               nullptr, nullptr);
}

int askRetryIgnoreCancel (const juce::String& message, bool answerWithCancel,
                          const std::function<void (const juce::String&)>& log, bool& answeredCancel)
{
    if (answerWithCancel)
    {
        log ("An error has occurred: " + message.replace ("\n", " ") + " (answered: Cancel Installation)");
        answeredCancel = true;
        return 0;
    }

    auto answer = juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                         "An error has occurred", message, "Retry", "Ignore",
                                                         "Cancel Installation", nullptr, nullptr);
    // Only ever turned on: an earlier Cancel stays recorded when a later question is answered
    // "Retry" or "Ignore".
    answeredCancel = answeredCancel || answer == 0;
    return answer;
}
