/*
 * Parses the example winget manifest into a key-to-value map and compares its entries with the
 * sample product's metadata files and with the registry key path that InstalledApps builds.
 */
#include "TestPaths.h"
#include "install/InstalledApps.h"

#include <gtest/gtest.h>

#include <map>

TEST (WingetExample, NamesTheEntryThatTheSampleProductsInstallationWrites)
{
    // winget finds an installed package by these; a manifest that drifts from the entry never matches.
    auto source = juce::File (MARQUILL_TEST_SOURCE_DIR);
    juce::StringArray lines;
    lines.addLines (source.getChildFile ("examples/winget/Orvessa.Corvane.installer.yaml").loadFileAsString());
    std::map<juce::String, juce::String> fields;

    // Keeps list items and lines indented by four spaces, so less indented keys are skipped. "
    // Publisher: Orvessa" becomes Publisher -> Orvessa. A repeated key keeps its last value, and a
    // key that is missing reads as an empty string below.
    for (auto& line : lines)
        if (line.trimStart().startsWith ("- ") || line.startsWith ("    "))
            fields[line.trim().trimCharactersAtStart ("- ").upToFirstOccurrenceOf (":", false, false)] =
                line.fromFirstOccurrenceOf (":", false, false).trim();

    auto metaData = source.getChildFile ("examples/Corvane/metaData");
    auto productName = metaData.getChildFile ("productName.txt").loadFileAsString().trim();
    auto fullName = metaData.getChildFile ("FullName.txt").loadFileAsString().trim();
    ASSERT_TRUE (productName.isNotEmpty());

    EXPECT_EQ (fields["DisplayName"], fullName.isNotEmpty() ? fullName : productName);
    EXPECT_EQ (fields["DisplayVersion"], metaData.getChildFile ("version.txt").loadFileAsString().trim());
    EXPECT_EQ (fields["Publisher"], "Orvessa");
    EXPECT_EQ (InstalledApps::getKeyPath (fields["Publisher"], productName),
               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + fields["ProductCode"]);
}
