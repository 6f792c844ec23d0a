/*
 * Keeps the one table of plug-in formats and turns a row plus a product name into the texts the
 * installer works with. A caller takes the whole table or picks a row by key, then asks that row
 * for names and paths. These build on each other: the item name goes into the item path, and both
 * the payload prefix and the layout description start from that path and finish it according to
 * the item's shape.
 */
#include "discovery/PluginFormats.h"

// A format to a line, so that its columns can be read down.
// clang-format off
const std::vector<PluginFormat>& getPluginFormats()
{
    using K = PluginFormat::Key;
    using S = ItemShape;
    using L = FolderLookup;

    // Built on the first call and constant afterwards, so references to its rows stay valid while
    // the program runs. Values are matched to the struct's fields by position: most neighbours are
    // plain strings, so two swapped columns would still compile.
    static const std::vector<PluginFormat> formats {
        // key               settings          component  CMake              payload           format            display                 shape            bits  item           lookup
        { K::contentLibrary, "ContentLibrary", "library", "CONTENT_LIBRARY", "ContentLibrary", "ContentLibrary", "% Content Library",   S::library,      0,    "Library.%",   L::library },
        { K::vst2_32,        "VST_32",         "vst2_32", "VST_32",          "VST 32bit",      "VST",            "VST 32bit",           S::file,         32,   "%.dll",       L::vst2 },
        { K::vst2_64,        "VST_64",         "vst2_64", "VST_64",          "VST 64bit",      "VST",            "VST 64bit",           S::file,         64,   "%.dll",       L::vst2 },
        { K::vst3_32,        "VST3_32",        "vst3_32", "VST3_32",         "VST3 32bit",     "VST3",           "VST3 32bit",          S::fileOrBundle, 32,   "%.vst3",      L::vst3 },
        { K::vst3_64,        "VST3_64",        "vst3_64", "VST3_64",         "VST3 64bit",     "VST3",           "VST3 64bit",          S::fileOrBundle, 64,   "%.vst3",      L::vst3 },
        { K::clap_32,        "CLAP_32",        "clap_32", "CLAP_32",         "CLAP 32bit",     "CLAP",           "CLAP 32bit",          S::file,         32,   "%.clap",      L::clap },
        { K::clap_64,        "CLAP_64",        "clap_64", "CLAP_64",         "CLAP 64bit",     "CLAP",           "CLAP 64bit",          S::file,         64,   "%.clap",      L::clap },
        { K::aax_64,         "AAX_64",         "aax",     "AAX",             "AAX",            "AAX",            "AAX 64bit",           S::bundle,       64,   "%.aaxplugin", L::aax },
        { K::standalone_32,  "Standalone_32",  "standalone_32", "STANDALONE_32", "Standalone 32bit", "Standalone", "Standalone 32bit", S::program, 32,  "%",           L::program },
        { K::standalone_64,  "Standalone_64",  "standalone_64", "STANDALONE_64", "Standalone 64bit", "Standalone", "Standalone 64bit", S::program, 64,  "%",           L::program },
    };

    return formats;
}
// clang-format on

const PluginFormat& getPluginFormat (PluginFormat::Key key)
{
    for (auto& format : getPluginFormats())
        if (format.key == key)
            return format;

    // A key without a row stops a debug build here; a release build carries on with the first row,
    // the content library, because a reference must be returned.
    jassertfalse;
    return getPluginFormats().front();
}

juce::String PluginFormat::getItemName (const juce::String& productName) const
{
    // For "Corvane", "%.dll" gives "Corvane.dll", "Library.%" gives "Library.Corvane", and a
    // program's "%" gives the bare product name.
    return juce::String (itemName).replace ("%", productName);
}

juce::String PluginFormat::getDisplayName (const juce::String& productName) const
{
    return juce::String (displayName).replace ("%", productName);
}

juce::String PluginFormat::getItemPath (const juce::String& productName) const
{
    // The library's and a program's files lie straight in their folder; on the disk they go into
    // one named after the item.
    if (isLibrary() || isProgram())
        return payloadFolder;

    return juce::String (payloadFolder) + "/" + getItemName (productName);
}

juce::String PluginFormat::getPayloadPrefix (const juce::String& productName, bool holdsBundle) const
{
    auto path = getItemPath (productName);

    // A single file's path is already its full entry name. Folder shapes get a closing slash, so
    // that a neighbour whose name merely begins the same is not matched: "VST3
    // 64bit/Corvane.vst3/" with holdsBundle, the same without the slash otherwise.
    if (shape == ItemShape::file || (shape == ItemShape::fileOrBundle && ! holdsBundle))
        return path;

    return path + "/";
}

juce::String PluginFormat::describeLayout (const juce::String& productName) const
{
    auto path = getItemPath (productName);

    switch (shape)
    {
        case ItemShape::file:
            return path;
        case ItemShape::fileOrBundle:
            return path + " (a file or a bundle folder)";
        case ItemShape::program:
            // The path is the payload folder alone here, giving "Standalone 64bit/Corvane.exe" and
            // the note.
            return path + "/" + getProgramFileName (productName) + " (and what it needs beside it)";
        case ItemShape::bundle:
        case ItemShape::library:
            break;
    }

    return path + "/";
}

juce::String PluginFormat::getProgramFileName (const juce::String& productName) const
{
    return isProgram() ? productName + ".exe" : juce::String();
}
