#pragma once

#include "discovery/FolderWalk.h"

/** True for a VST 3 bundle folder that holds its 64-bit binary Contents\x86_64-win\<name>. */
bool isVST3Package (const juce::File& folder);

/** The content library's default folder: <maker>\<product> in the common application data. */
juce::File getLibraryDefaultFolder (const juce::String& makerName, const juce::String& productName);

/** A folder below root, built one segment at a time; no folder at all when root is empty. */
juce::File candidateFolder (const juce::String& root, std::initializer_list<juce::String> segments);

/** What a plug-in folder lookup works from: the item's name, the folder remembered from an
    earlier installation (or nothing), the Program Files folder of the item's bitness (empty on
    32-bit Windows for a 64-bit item), how folders are read, and where its findings are logged. */
struct PluginLookup
{
    juce::String itemName;
    juce::String savedLocation;
    juce::String root;
    FolderLister lister;
    std::function<void (const juce::String&)> log;

    /** How the searches for earlier copies run: with a window the user can cancel, where one is
        given; else plainly, on the calling thread. */
    FileSearch search;

    /** The maker's folder name, proposed below the standard folders when nothing was found. */
    juce::String makerName;
};

/** The VST 3 lookup: an earlier bundle (of either bitness) or file in or below the remembered
    folder, then below the standard folder, else the remembered folder, else the maker's folder.
    A folder found inside an earlier bundle stands for the folder that holds the bundle. */
juce::File findVST3Location (const PluginLookup& lookup);

/** The VST 2 lookup: an earlier copy in or below the remembered folder, then below one of the
    standard folders, else the remembered folder, else the first maker's folder that exists. */
juce::File findVST2Location (const PluginLookup& lookup);

/** The CLAP lookup: an earlier file in or below the remembered folder, then below the standard
    folder of the item's width, then below the user's own CLAP folder (a copy there counts when it is
    built for the item's width, since hosts of both widths read that folder), else the remembered
    folder, else the maker's folder below the standard one. */
juce::File findCLAPLocation (const PluginLookup& lookup, bool sixtyFourBit);

/** The AAX lookup: an earlier bundle, else the remembered folder, else the maker's folder;
    noPlugInFolder is set when neither the maker's nor Avid's plug-in folder exists. */
juce::File findAAXLocation (const PluginLookup& lookup, bool& noPlugInFolder);

/** The standalone program's lookup: the folder an installation record names for it (recorded),
    when its program is still there; else the remembered folder, when it holds the program;
    else the remembered folder; else the maker's folder below Program Files. The program lies in
    a folder named after the item in the folder returned; programFileName is its file there. */
juce::File findProgramLocation (const PluginLookup& lookup, const juce::String& programFileName,
                                const juce::File& recorded);
