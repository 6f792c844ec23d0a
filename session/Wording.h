#pragma once

#include <juce_core/juce_core.h>

/** Each entry followed by a line break; an empty list gives the empty text. */
juce::String joinLines (const juce::Array<juce::File>& files);

/** A megabyte count as the summary shows it: "12 MB", or "1.23 GB" from 1000 MB on. */
juce::String describeMegabytes (juce::int64 megabytes);

/** The title of the box that a run shows when another run is at work on its product. */
extern const char* const anotherRunTitle;

/** That box's message, for the product's full name (or its name where it has none). */
juce::String describeAnotherRun (const juce::String& product);

/** A window's title for the product: its full name, its edition unless the full name holds it
    already as whole words ("Lumen Pro Reverb 3.2.1 Setup", not "Lumen Pro Reverb Pro ..."), its
    version and what the program does with it ("Setup", "Uninstall"); the program's own name where
    the product has none. */
juce::String makeWindowTitle (const juce::String& fullName, const juce::String& productNameAdd,
                              const juce::String& version, const juce::String& purpose);
