#pragma once

#include <juce_core/juce_core.h>
#include "install/RunMeter.h"

#include <vector>

/** A file an installation wrote, as it wrote it: what tells the product's bytes from a user's. */
struct RecordedFile
{
    /** Below the item's folder, "/" between names; empty for a single-file item itself. */
    juce::String path;
    juce::int64 size = 0;
    juce::uint32 crc = 0;
};

/** A shortcut to the program inside an item, made with the item and removed with it: it starts
    the program in the program's folder, with the program's icon. */
struct ItemShortcut
{
    /** The .lnk file: in the Start menu's programs, or on the desktop. */
    juce::File link;

    juce::String description;

    /** The link's bytes as the installation wrote them (size -1: not recorded): a shortcut that
        still has them is the product's, whatever the shell makes of its target; one the user
        changed is theirs. */
    juce::int64 size = -1;
    juce::uint32 crc = 0;
};

/** One thing the installer puts in place: a plug-in file, a plug-in bundle or the content
    library, with the folder chosen for it. A plain value: the engine needs nothing else to
    plan, write or remove it. */
struct InstallItem
{
    /** The name the item gets in its folder. */
    juce::String name;

    /** Its payload entry (a file item) or the prefix of its entries (a folder item). */
    juce::String payloadPrefix;

    /** The chosen folder; none at all when no folder was chosen. */
    juce::File folder;

    /** True for a folder item (a bundle, the library), false for a single file. */
    bool isFolder = false;

    /** The names a removal deletes inside a folder item; empty: the whole item goes. */
    juce::String searchPattern;

    /** Where the chosen folder is remembered: for this product, and for every product. */
    juce::String productSettingsKey;
    juce::String sharedSettingsKey;

    bool is64Bit = false;

    /** A program's item: the program below the item's folder ("Corvane.exe"), which its shortcuts
        start and the installed-apps entry takes its icon from; empty for everything else. */
    juce::String program {};

    /** The shortcuts to the program. */
    std::vector<ItemShortcut> shortcuts {};

    /** What an installation wrote of the item, when a record says so: then exactly these files
        are the product's, whatever their names. Without such a list only the pattern can tell. */
    std::vector<RecordedFile> files {};
    bool hasRecordedFiles = false;

    /** The item's path: the folder and the name; nothing when no folder was chosen. */
    juce::File getDestination() const
    {
        // An empty chooser is no folder at all; JUCE would report the working folder for it,
        // and the plan, the installation and the removal would all act there.
        if (folder == juce::File())
            return {};

        return folder.getChildFile (name);
    }

    /** The program the item's shortcuts lead to; nothing for an item without one. */
    juce::File getProgram() const
    {
        if (program.isEmpty() || getDestination() == juce::File())
            return {};

        return getDestination().getChildFile (program);
    }
};

/** What the engine tells the user and asks of them; the installer answers with its boxes,
    its setup log and its settings. */
class InstallReporter
{
public:
    virtual ~InstallReporter() = default;

    /** A line of the setup log. */
    virtual void log (const juce::String& line) = 0;

    /** The buttons of the question about a step that failed. */
    enum class Answer
    {
        retry,
        ignore,
        cancel // "Cancel Installation": the whole run ends
    };

    /** The Retry/Ignore/Cancel question. */
    virtual Answer askRetryIgnoreCancel (const juce::String& message) = 0;

    /** Whether to go on with something that needs the user's word ("Yes" or "No"); where nobody
        can answer, the answer is no. */
    virtual bool askYesNo (const juce::String& title, const juce::String& message) = 0;

    /** A notice with one "OK" button. */
    virtual void showNotice (const juce::String& title, const juce::String& message) = 0;

    /** An item is in place in its folder: the folder is remembered for the next installation. */
    virtual void rememberFolder (const juce::String& settingsKey, const juce::String& folder) = 0;

    /** Where the run's progress goes and where a stop asked for is read; null where nobody
        watches the run or can stop it. */
    virtual RunMeter* getMeter() { return nullptr; }
};
