#pragma once

#include <juce_core/juce_core.h>

/** Who the installer installs for: the maker's folder name (below every default plug-in folder,
    and in the settings and library paths) and the search pattern of the files that make up the
    maker's content libraries. Chosen when the installer is built. */
struct MakerIdentity
{
    juce::String makerName;
    juce::String libraryPattern;
};

/** The identity this executable was built for; defined per installer target, beside its payload. */
MakerIdentity getEmbeddedMakerIdentity();
