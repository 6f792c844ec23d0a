#include "TestPaths.h"
#include "install/InstalledApps.h"
#include "session/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
    /** The values of a manifest the build wrote, by their key (the last key of a nested one); a list's
        entries are taken in order, so a key that repeats keeps its values one after another. */
    std::multimap<juce::String, juce::String> readManifest (const juce::File& file)
    {
        std::multimap<juce::String, juce::String> fields;
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        for (auto line : lines)
        {
            line = line.trim().trimCharactersAtStart ("- ");

            if (line.startsWith ("#") || ! line.contains (":"))
                continue;

            auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

            // A quoted value is a YAML double-quoted text, which JSON reads the same way.
            if (value.startsWith ("\""))
                value = juce::JSON::fromString (value).toString();

            fields.emplace (line.upToFirstOccurrenceOf (":", false, false), value);
        }

        return fields;
    }

    juce::String sha256Of (const juce::File& file)
    {
        juce::ChildProcess python;
        python.start ({ MARQUILL_TEST_PYTHON, "-c",
                        "import hashlib, sys; print(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())",
                        file.getFullPathName() });
        return python.readAllProcessOutput().trim().toUpperCase();
    }
}

TEST (WingetManifests, TheBuildWritesThoseOfTheSampleFromItsPayloadItsInstallerAndTheProgramsExitCodes)
{
    // winget finds an installed package by its entry and trusts the installer by its hash: a manifest
    // that drifts from either never installs or never matches.
    auto installer = juce::File (MARQUILL_TEST_SAMPLE_INSTALLER);
    auto folder = installer.getParentDirectory();
    juce::String identifier (MARQUILL_TEST_SAMPLE_WINGET);

    if (identifier.isEmpty())
        GTEST_SKIP() << "this build's payload is not the sample, and the build was given no winget identifier";

    auto installerManifest = readManifest (folder.getChildFile (identifier + ".installer.yaml"));
    auto locale = readManifest (folder.getChildFile (identifier + ".locale.en-US.yaml"));
    auto version = readManifest (folder.getChildFile (identifier + ".yaml"));
    ASSERT_FALSE (installerManifest.empty());

    auto field = [] (const std::multimap<juce::String, juce::String>& fields, const juce::String& key)
    {
        EXPECT_EQ (fields.count (key), 1u) << key;
        auto found = fields.find (key);
        return found != fields.end() ? found->second : juce::String();
    };

    auto metaData = juce::File (MARQUILL_TEST_SOURCE_DIR).getChildFile ("examples/Corvane/metaData");
    auto productName = metaData.getChildFile ("productName.txt").loadFileAsString();
    auto fullName = metaData.getChildFile ("FullName.txt").loadFileAsString();
    auto versionText = metaData.getChildFile ("version.txt").loadFileAsString();
    ASSERT_TRUE (productName.isNotEmpty());

    for (auto* fields : { &installerManifest, &locale, &version })
    {
        EXPECT_EQ (field (*fields, "PackageIdentifier"), identifier);
        EXPECT_EQ (field (*fields, "PackageVersion"), versionText);
    }

    EXPECT_EQ (field (installerManifest, "DisplayName"), fullName.isNotEmpty() ? fullName : productName);
    EXPECT_EQ (field (installerManifest, "DisplayVersion"), versionText);
    EXPECT_EQ (field (installerManifest, "Publisher"), "Orvessa");
    EXPECT_EQ (InstalledApps::getKeyPath (field (installerManifest, "Publisher"), productName),
               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + field (installerManifest, "ProductCode"));
    EXPECT_EQ (field (installerManifest, "Silent"), InstalledApps::getQuietSwitches());
    EXPECT_EQ (field (installerManifest, "InstallerSha256"), sha256Of (installer));
    EXPECT_EQ (field (locale, "Publisher"), "Orvessa");
    EXPECT_EQ (field (locale, "PackageName"), fullName.isNotEmpty() ? fullName : productName);

    // Every code the program ends with but success and a plain failure (which winget reports as one
    // by itself) is named, once.
    std::multiset<int> listed;
    for (auto [key, value] : installerManifest)
        if (key == "InstallerReturnCode")
            listed.insert (value.getIntValue());

    EXPECT_EQ (listed,
               (std::multiset<int> { ExitCodes::notEnoughSpace, ExitCodes::cancelled, ExitCodes::anotherRunInProgress,
                                     ExitCodes::invalidSwitch, ExitCodes::newerVersionInstalled, ExitCodes::missingProductName,
                                     ExitCodes::missingProductNameAdd, ExitCodes::missingVersion,
                                     ExitCodes::missingLicense, ExitCodes::missingLogo, ExitCodes::missingItem,
                                     ExitCodes::libraryFileMissing }));
}
