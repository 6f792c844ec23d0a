#pragma once

#include "app/JuceIncludes.h"

/** Each entry followed by a line break; an empty list gives the empty text. */
juce::String joinLines (const juce::Array<juce::File>& files);

/** A megabyte count as the summary shows it: "12 MB", or "1.23 GB" from 1000 MB on. */
juce::String describeMegabytes (juce::int64 megabytes);
