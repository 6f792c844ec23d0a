#pragma once

#include "install/InstallItem.h"

#include <vector>

/** What a run is doing, written down before it changes anything, so that a run that was stopped
    half-way (killed, crashed, a power cut) can be undone or finished by the next one. Every copy a
    run makes carries its id: "<name>.marquill-new-<id>" for a new copy that is not in place yet,
    "<name>.marquill-old-<id>" for an earlier copy moved out of the way. */
struct RunJournal
{
    /** One item the run changes. Paths in the lists are below the destination ("/" between
        names): a library is changed file by file, so that the user's own files stay in place. */
    struct Change
    {
        juce::File destination;
        bool isFolder = false;
        bool changedFileByFile = false; // the library: files renamed one by one, not the item as a whole
        bool existed = false;           // something lay at the destination before the run

        juce::StringArray replaced; // files that had an earlier copy, which is moved aside
        juce::StringArray created;  // files that had none
        juce::StringArray obsolete; // earlier files the new version lacks, moved aside
        juce::StringArray folders;  // folders below the destination that the run made

        /** Folders above the item that the run made (the chosen folder and its missing parents),
            outermost first. */
        juce::StringArray madeFolders;
    };

    juce::String id;
    bool committed = false; // the record names the new version: what is left is only tidying up
    std::vector<Change> changes;

    juce::File getStaged (const juce::File& file) const { return file.getSiblingFile (file.getFileName() + newMark + id); }
    juce::File getAside (const juce::File& file) const { return file.getSiblingFile (file.getFileName() + oldMark + id); }

    static constexpr const char* newMark = ".marquill-new-";
    static constexpr const char* oldMark = ".marquill-old-";

    /** A fresh id: eight hexadecimal digits. */
    static juce::String makeId();

    /** True when the name is the item's name with one of this program's marks and an id (of any
        run), as a copy left by a run that ended early is named; nothing a user names by chance. */
    static bool isRunCopyOf (const juce::String& name, const juce::String& itemName);

    /** True when the name is that of the temporary file that earlier versions of this program
        wrote a new copy of the item through, before they renamed it to the new copy's name:
        "." + "<name>.marquill-new-<id>" without its last extension + "_temp" + up to eight
        hexadecimal digits + ".marquill-new-<id>". A run stopped during that write left it. */
    static bool isTemporaryCopyOf (const juce::String& name, const juce::String& itemName);

    /** Folders the run made for itself before its first change (the product's folder and the
        maker's above it, the items' folders an unattended run makes first), outermost first:
        they go with the run when it is undone, or pass to the record when it commits. */
    juce::StringArray madeFolders;
};

/** What an installation put where, kept beside the uninstaller that stays on the machine: each
    item's path and kind, every file it wrote with its size and CRC-32, the folders it made, and
    the product values its window shows. The uninstaller removes exactly what this names. */
struct UninstallRecord
{
    juce::String makerName;
    juce::String productName;
    juce::String fullName;
    juce::String productNameAdd;
    juce::String version;
    juce::MemoryBlock logo;
    std::vector<InstallItem> items;

    /** Folders the installations made above their items, outermost first: they go with the last
        item once they are empty. */
    juce::StringArray madeFolders;

    /** A run under way, or one that was stopped; none between runs. */
    bool hasRun = false;
    RunJournal run;

    /** The product's own folder, C:\ProgramData\<maker>\<product>: the uninstaller and this record. */
    static juce::File getProductFolder (const juce::String& makerName, const juce::String& productName);

    /** The record file and the uninstaller program in that folder. */
    static juce::File getRecordFile (const juce::File& productFolder);
    static juce::File getUninstallerFile (const juce::File& productFolder);

    /** Writes the record to a new file beside the file and renames it over, so that the file is
        always a whole record, the earlier one or this one. */
    bool save (const juce::File& file) const;

    /** False, and the record unchanged, when the file is missing or is no record. */
    bool load (const juce::File& file);

    /** Keeps the items of an earlier installation that are still in place where this one put
        nothing (another folder chosen, a page switched off): they are still the product's. */
    void keepEarlierItems (const UninstallRecord& earlier);

    /** The recorded item at the destination, or null. */
    const InstallItem* findItem (const juce::File& destination) const;

    /** True when nothing of the item is left: of an item with recorded files, none with its
        recorded size and CRC-32 (a file the user changed is theirs now); else, for the library,
        no file of its pattern. */
    static bool isGone (const InstallItem& item);

    /** The items of which something is left. */
    std::vector<InstallItem> getRemainingItems() const;
};
