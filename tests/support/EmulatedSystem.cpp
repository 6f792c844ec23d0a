/*
 * Looks up keys in the XML file that holds the emulated registry, and renames items under the
 * refusals that Windows would make. The two functions share no state, and both report failure by
 * returning false.
 */
#include "EmulatedSystem.h"

#include "platform/FileSystem.h"
#include "platform/SystemFolders.h"

#include <cstdio>

namespace EmulatedSystem
{
    bool readMachineKey (const juce::String& keyPath, std::vector<Registry::Value>& values)
    {
        auto file = SystemFolders::getSystemRoot().getChildFile ("Windows").getChildFile ("Registry.xml");
        auto registry = juce::parseXMLIfTagMatches (file, "REGISTRY");

        if (registry == nullptr)
            return false;

        // Windows ignores the letter case of key paths.
        for (auto* key : registry->getChildWithTagNameIterator ("KEY"))
        {
            if (! key->getStringAttribute ("path").equalsIgnoreCase (keyPath))
                continue;

            // Values are appended, so what the caller's vector held before stays in it. The first
            // key with a matching path ends the search.
            for (auto* element : key->getChildWithTagNameIterator ("VALUE"))
            {
                Registry::Value value;
                value.name = element->getStringAttribute ("name");
                value.isNumber = element->getStringAttribute ("type") == "REG_DWORD";
                value.text = value.isNumber ? juce::String() : element->getStringAttribute ("data");
                // Parsed as 64 bits before the cast, so 4294967295 keeps its value.
                value.number =
                    value.isNumber ? (juce::uint32) element->getStringAttribute ("data").getLargeIntValue() : 0;
                values.push_back (value);
            }

            return true;
        }

        return false;
    }

    // The refusals come before the rename, so they leave the disk untouched. A link whose target
    // is gone does not count as existing, hence the separate link test.
    bool moveAside (const juce::File& item, const juce::File& newItem)
    {
        if (newItem.getParentDirectory() != item.getParentDirectory() || FileSystem::isInUse (item))
            return false;

        // rename would replace an empty folder or a file, where Windows refuses.
        if (newItem.exists() || newItem.isSymbolicLink())
            return false;

        return std::rename (item.getFullPathName().toRawUTF8(), newItem.getFullPathName().toRawUTF8()) == 0;
    }
}
