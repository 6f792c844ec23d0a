#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The machine's registry, below HKEY_LOCAL_MACHINE, in the 64-bit view of a 64-bit Windows
    (where the installed-apps list and package managers look first). Key paths are below the
    hive, as "SOFTWARE\Microsoft\...". The emulation keeps the keys in one file of the system
    root, key paths and value names compared ignoring case as Windows does. */
namespace Registry
{
    /** One value of a key: text (REG_SZ) or a number (REG_DWORD). */
    struct Value
    {
        juce::String name;
        juce::String text;
        juce::uint32 number = 0;
        bool isNumber = false;
    };

    /** Creates the key and sets the values; values not given keep theirs. */
    bool writeMachineKey (const juce::String& keyPath, const std::vector<Value>& values);

    /** The text of a value (REG_SZ); false when the key or the value is missing, or holds no text. */
    bool readMachineText (const juce::String& keyPath, const juce::String& valueName, juce::String& text);

    /** Removes a key with its values; true when it is gone. */
    bool deleteMachineKey (const juce::String& keyPath);
}
