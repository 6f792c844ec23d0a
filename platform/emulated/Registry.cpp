/*
 * Emulates the machine's registry in one XML file, where a REGISTRY root holds KEY elements with
 * VALUE children. Each call loads the file afresh and works on that copy in memory; writing and
 * deleting then save it whole, so nothing is cached between calls.
 */
#include "platform/Registry.h"

#include "platform/SystemFolders.h"

namespace
{
    // The machine's registry is one file in the emulated Windows folder: HKEY_LOCAL_MACHINE's
    // keys with their values, key paths and value names compared ignoring case as Windows does.
    juce::File registryFile()
    {
        return SystemFolders::getSystemRoot().getChildFile ("Windows").getChildFile ("Registry.xml");
    }

    std::unique_ptr<juce::XmlElement> loadRegistry()
    {
        // A missing file, broken XML or another root tag yields an empty registry, so callers need
        // no null check.
        auto xml = juce::parseXMLIfTagMatches (registryFile(), "REGISTRY");
        return xml != nullptr ? std::move (xml) : std::make_unique<juce::XmlElement> ("REGISTRY");
    }

    bool saveRegistry (const juce::XmlElement& registry)
    {
        registryFile().getParentDirectory().createDirectory();
        return registry.writeTo (registryFile());
    }

    // The element returned belongs to the registry passed in and must not outlive it.
    juce::XmlElement* findKey (juce::XmlElement& registry, const juce::String& keyPath)
    {
        for (auto* key : registry.getChildWithTagNameIterator ("KEY"))
            if (key->getStringAttribute ("path").equalsIgnoreCase (keyPath))
                return key;

        return nullptr;
    }
}

namespace Registry
{
    bool writeMachineKey (const juce::String& keyPath, const std::vector<Value>& values)
    {
        auto registry = loadRegistry();
        auto* key = findKey (*registry, keyPath);

        if (key == nullptr)
        {
            key = registry->createNewChildElement ("KEY");
            key->setAttribute ("path", keyPath);
        }

        // Values are merged: one with a known name is overwritten in place, and those not listed
        // stay as they were.
        for (auto& value : values)
        {
            juce::XmlElement* element = nullptr;

            for (auto* existing : key->getChildWithTagNameIterator ("VALUE"))
                if (existing->getStringAttribute ("name").equalsIgnoreCase (value.name))
                    element = existing;

            if (element == nullptr)
                element = key->createNewChildElement ("VALUE");

            element->setAttribute ("name", value.name);
            element->setAttribute ("type", value.isNumber ? "REG_DWORD" : "REG_SZ");
            // Numbers are kept as decimal text; the type attribute tells them from strings.
            element->setAttribute ("data", value.isNumber ? juce::String (value.number) : value.text);
        }

        return saveRegistry (*registry);
    }

    bool readMachineText (const juce::String& keyPath, const juce::String& valueName, juce::String& text)
    {
        auto registry = loadRegistry();
        auto* key = findKey (*registry, keyPath);

        if (key == nullptr)
            return false;

        for (auto* value : key->getChildWithTagNameIterator ("VALUE"))
        {
            if (value->getStringAttribute ("name").equalsIgnoreCase (valueName))
            {
                // A number under this name counts as a failure, and text is left untouched.
                if (value->getStringAttribute ("type") != "REG_SZ")
                    return false;

                text = value->getStringAttribute ("data");
                return true;
            }
        }

        return false;
    }

    bool deleteMachineKey (const juce::String& keyPath)
    {
        auto registry = loadRegistry();
        auto* key = findKey (*registry, keyPath);

        // A key that is not there counts as deleted, and the file is not written.
        if (key == nullptr)
            return true;

        // Keys are stored flat under their full paths, so removing "A" leaves an entry for "A\B"
        // in place. Passing true also frees the element, after which key dangles.
        registry->removeChildElement (key, true);
        return saveRegistry (*registry);
    }
}
