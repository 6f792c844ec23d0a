#include "discovery/FolderWalk.h"

#include <gtest/gtest.h>

TEST (SearchPattern, TheQuickShapesAnswerAsTheGeneralWildcardMatch)
{
    // Every pattern against every name: the quick tests for "*.ext" and plain names must agree
    // with juce::String::matchesWildcard, also where a name ends in characters that are not
    // ASCII (the Kelvin sign and the dotted capital I have ASCII lower cases in some tables).
    const char* patterns[] = { "*",     "*.orv3",    "*.ORV3",          "Corvane.dll", "corvane.DLL",
                               "*.dll", "c?rvane.*", "*orv3_relocated", "*.txt",       "*k" };
    const juce::String names[] = { "Warm.orv3",
                                   "WARM.ORV3",
                                   "Old.orv3_relocated",
                                   "orv3",
                                   ".orv3",
                                   "Corvane.dll",
                                   "CORVANE.DLL",
                                   "xCorvane.dll",
                                   "Corvane.dl",
                                   "notes.txt.orv3",
                                   "",
                                   juce::CharPointer_UTF8 ("Pr\xc3\xa9set.orv3"),
                                   juce::CharPointer_UTF8 ("Warm.orv\xe2\x80\x83"
                                                           "3"),
                                   juce::CharPointer_UTF8 ("Bank\xe2\x84\xaa"),
                                   juce::CharPointer_UTF8 ("\xc4\xb0.txt") };

    for (auto* pattern : patterns)
    {
        SearchPattern quick (pattern);

        for (auto& name : names)
            EXPECT_EQ (quick.matches (name), name.matchesWildcard (pattern, true)) << pattern << " / " << name;
    }

    EXPECT_EQ (SearchPattern ("*.orv3").shape, SearchPattern::Shape::endsWith);
    EXPECT_EQ (SearchPattern ("Corvane.dll").shape, SearchPattern::Shape::equals);
}
