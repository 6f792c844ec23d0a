#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** How a format's item lies in the payload and lands on the disk. */
enum class ItemShape
{
    file,         // one file: a VST 2 .dll, a CLAP .clap
    bundle,       // a folder that a host loads as one plug-in: an AAX bundle
    fileOrBundle, // either, as the payload has it: JUCE builds a VST 3 as a bundle, others ship the file
    library,      // the maker's content: the payload folder's files, below a folder of the product's
    program       // a program and what it needs beside it: the payload folder's files, installed as one
                  // folder named after the product, with shortcuts to <product>.exe
};

/** Which lookup proposes a page's folder: an earlier copy, the remembered folder, else the
    default below the standard folders (discovery/PluginFolders.h); the library's is its own. */
enum class FolderLookup
{
    vst2,
    vst3,
    clap,
    aax,
    library,
    program
};

/** One format the installer offers a page for. Every place that names formats (the pages, the
    command line, the report that a payload holds no plug-in) reads this table, and a test
    (tests/tools/test_plugin_formats.py) holds the packer's folders and the maker's CMake keywords
    to it. A "%" in a text stands for the product's name. */
struct PluginFormat
{
    enum class Key
    {
        contentLibrary,
        vst2_32,
        vst2_64,
        vst3_32,
        vst3_64,
        clap_32,
        clap_64,
        aax_64,
        standalone_32,
        standalone_64
    };

    /** How code names one format: MainContentComponent::FormatPage<Key::vst3_64>. */
    Key key;

    /** What the settings remember the folder under: "InstallLocation_<product>_<suffix>" and
        "InstallLocation_<suffix>"; also the page's component ID. */
    const char* settingsSuffix;

    /** The name /COMPONENTS= and /DIR_<component>= take. */
    const char* component;

    /** The keyword marquill_add_product_installer takes the item by. */
    const char* cmakeKeyword;

    /** The payload's top folder: the page is offered when an entry's name starts with it. */
    const char* payloadFolder;

    const char* formatName;

    /** What the page, its controls and the confirmation call the format. */
    const char* displayName;

    ItemShape shape;

    /** 32 or 64 for a binary, which Windows of the other bitness cannot load or has no folder
        for; 0 for what is no binary. */
    int bits;

    /** The item's name on the disk. */
    const char* itemName;

    FolderLookup lookup;

    bool isLibrary() const noexcept { return shape == ItemShape::library; }
    bool isProgram() const noexcept { return shape == ItemShape::program; }
    bool is64Bit() const noexcept { return bits == 64; }

    juce::String getItemName (const juce::String& productName) const;
    juce::String getDisplayName (const juce::String& productName) const;

    /** Where the payload keeps the item: "VST3 64bit/Corvane.vst3"; the library's folder itself. */
    juce::String getItemPath (const juce::String& productName) const;

    /** The entry, or the prefix of the entries, the engine installs the item from; holdsBundle
        says which form the payload has of a file-or-bundle item. */
    juce::String getPayloadPrefix (const juce::String& productName, bool holdsBundle) const;

    /** The program a shortcut starts, inside the item: "Corvane.exe"; nothing for a plug-in. */
    juce::String getProgramFileName (const juce::String& productName) const;

    /** What a maker reads of the item's place in the payload: "AAX/Corvane.aaxplugin/". */
    juce::String describeLayout (const juce::String& productName) const;
};

/** Every format, in the order of the pages on the screen. */
const std::vector<PluginFormat>& getPluginFormats();

const PluginFormat& getPluginFormat (PluginFormat::Key key);
