#pragma once

#include <juce_core/juce_core.h>

/** How one version of a product stands to another, read as the dotted numbers makers write:
    "1.10" comes after "1.9", "1.2" is "1.2.0", and "1.6.047" is "1.6.47". A version that is not
    such a row of numbers ("2.0 beta", "v3", an empty one) cannot be placed before or after
    another: it only is, or is not, the same text. */
struct VersionOrder final
{
    enum class Order
    {
        older,    // the version comes before the other: installing it would go back
        same,     // the same version: installing it again repairs the installation
        newer,    // an upgrade
        different // at least one of the two cannot be read: neither older nor newer
    };

    /** How the version stands to the other one. */
    static Order compare (const juce::String& version, const juce::String& other);

    /** The numbers of a version, without leading zeros and without the zeros that end it
        ("01.2.0" gives "1", "2"); false when the version is not a row of numbers. */
    static bool readNumbers (const juce::String& version, juce::StringArray& numbers);
};
