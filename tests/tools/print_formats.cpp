// Prints the installer's table of formats as JSON, one object a format in the table's order,
// with the texts for the product named on the command line: what test_plugin_formats.py holds
// the packer's folders and the maker's CMake keywords to.

#include "discovery/PluginFormats.h"

#include <iostream>

namespace
{
    // In the order of the enumerations' values.
    const char* const shapeNames[] = { "file", "bundle", "fileOrBundle", "library", "program" };
    const char* const lookupNames[] = { "vst2", "vst3", "clap", "aax", "library", "program" };
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: print_formats PRODUCT\n";
        return 2;
    }

    auto product = juce::String::fromUTF8 (argv[1]);
    juce::Array<juce::var> formats;

    for (auto& format : getPluginFormats())
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("settingsSuffix", format.settingsSuffix);
        entry->setProperty ("component", format.component);
        entry->setProperty ("cmakeKeyword", format.cmakeKeyword);
        entry->setProperty ("payloadFolder", format.payloadFolder);
        entry->setProperty ("formatName", format.formatName);
        entry->setProperty ("displayName", format.getDisplayName (product));
        entry->setProperty ("shape", shapeNames[(int) format.shape]);
        entry->setProperty ("bits", format.bits);
        entry->setProperty ("itemName", format.getItemName (product));
        entry->setProperty ("itemPath", format.getItemPath (product));
        entry->setProperty ("lookup", lookupNames[(int) format.lookup]);
        entry->setProperty ("layout", format.describeLayout (product));
        formats.add (juce::var (entry));
    }

    std::cout << juce::JSON::toString (juce::var (formats)).toStdString() << "\n";
    return 0;
}
