#pragma once

#include "platform/Registry.h"

#include <vector>

/** What the tests read from the emulated Windows system, or do to it, that the installer itself
    never needs. */
namespace EmulatedSystem
{
    /** The values of a key below HKEY_LOCAL_MACHINE, from the emulated registry's file; false
        when there is no such key. */
    bool readMachineKey (const juce::String& keyPath, std::vector<Registry::Value>& values);

    /** Renames a file or a folder within its own folder, as a whole or not at all, as Windows
        does: refused while a file below it is in use (FileSystem::isInUse), and onto anything
        already there. */
    bool moveAside (const juce::File& item, const juce::File& newItem);
}
