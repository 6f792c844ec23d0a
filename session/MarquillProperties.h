#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "payload/MakerIdentity.h"

/** The per-user settings file that remembers the folders the installer last used. */
class MarquillProperties
{
public:
    /** The settings of the maker's installers: <application data>\<maker>\Marquill. */
    explicit MarquillProperties (const juce::String& makerName);
    virtual ~MarquillProperties();

    /** The stored text, or the default when the key is absent or the file unreadable. */
    juce::String getValue (const juce::String& key, const juce::String& defaultValue);

    /** Stores the text; the file is written shortly after, and at the latest on destruction. */
    void setValue (const juce::String& key, const juce::String& value);

    /** Where the settings file lies. */
    juce::File getFile() const;

private:
    juce::ApplicationProperties applicationProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarquillProperties)
};
