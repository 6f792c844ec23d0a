#pragma once

#include "app/JuceIncludes.h"

/** True for a VST 3 bundle folder that holds its 64-bit binary Contents\x86_64-win\<name>. */
bool isVST3Package (const juce::File& folder);

/** The content library's default folder: Orvessa\<product> in the common application data. */
juce::File getLibraryDefaultFolder (const juce::String& productName);

/** A folder below root, built one segment at a time; no folder at all when root is empty. */
juce::File candidateFolder (const juce::String& root, std::initializer_list<const char*> segments);
