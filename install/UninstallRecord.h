#pragma once

#include "install/InstallItem.h"

#include <vector>

/** What an installation put where, kept beside the uninstaller that stays on the machine: each
    item's path and kind, the library's pattern, and the product values its window shows. The
    uninstaller removes exactly what this names. */
struct UninstallRecord
{
    juce::String makerName;
    juce::String productName;
    juce::String fullName;
    juce::String productNameAdd;
    juce::String version;
    juce::MemoryBlock logo;
    std::vector<InstallItem> items;

    /** The product's own folder, C:\ProgramData\<maker>\<product>: the uninstaller and this record. */
    static juce::File getProductFolder (const juce::String& makerName, const juce::String& productName);

    /** The record file and the uninstaller program in that folder. */
    static juce::File getRecordFile (const juce::File& productFolder);
    static juce::File getUninstallerFile (const juce::File& productFolder);

    bool save (const juce::File& file) const;

    /** False, and the record unchanged, when the file is missing or is no record. */
    bool load (const juce::File& file);

    /** Keeps the items of an earlier installation that are still in place where this one put
        nothing (another folder chosen, a page switched off): they are still the product's. */
    void keepEarlierItems (const UninstallRecord& earlier);

    /** True when nothing of the item is left: for the library, no file of its pattern. */
    static bool isGone (const InstallItem& item);

    /** The items of which something is left. */
    std::vector<InstallItem> getRemainingItems() const;
};
