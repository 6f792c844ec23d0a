/*
 * Reads the exit-code table out of the README and compares it with the ExitCodes constants, by
 * code and by a word each meaning must contain. It then checks that the codes remain distinct when
 * cut to one byte.
 */
#include "TestPaths.h"
#include "session/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <map>

TEST (ExitCodes, TheReadmeTableIsTheProgramsTable)
{
    // The table a package manager's maker copies into a manifest must say what the program does.
    const std::map<int, const char*> program {
        { ExitCodes::success, "success" },
        { ExitCodes::notEnoughSpace, "not enough space" },
        { ExitCodes::cancelled, "cancelled" },
        { ExitCodes::failed, "failure" },
        { ExitCodes::anotherRunInProgress, "another run" },
        { ExitCodes::newerVersionInstalled, "newer version" },
        { ExitCodes::invalidSwitch, "switch" },
        { ExitCodes::missingProductName, "productName" },
        { ExitCodes::missingProductNameAdd, "productNameAdd" },
        { ExitCodes::missingVersion, "version" },
        { ExitCodes::missingLicense, "license" },
        { ExitCodes::missingLogo, "logo" },
        { ExitCodes::missingItem, "missing" },
        { ExitCodes::libraryFileMissing, "data file" },
    };

    juce::StringArray lines;
    lines.addLines (juce::File (MARQUILL_TEST_SOURCE_DIR).getChildFile ("README.md").loadFileAsString());
    auto start = lines.indexOf ("| exit code | meaning |");
    ASSERT_GE (start, 0) << "README has no exit-code table";

    std::map<int, juce::String> readme;

    // Skips the heading and the separator row below it, then reads up to the first line that is
    // not a table row.
    for (int i = start + 2; i < lines.size() && lines[i].startsWith ("|"); ++i)
    {
        // The leading "|" makes cell 0 empty, so the code is in cell 1 and its meaning in cell 2.
        auto cells = juce::StringArray::fromTokens (lines[i], "|", {});
        cells.trim();
        readme[cells[1].getIntValue()] = cells[2];
    }

    // With equal sizes, finding each program code below also proves that the README lists no extra
    // one.
    ASSERT_EQ (readme.size(), program.size());

    for (auto& [code, word] : program)
    {
        // Checked before the lookup, because operator[] would insert an empty meaning for a
        // missing code.
        ASSERT_TRUE (readme.count (code)) << code;
        EXPECT_TRUE (readme[code].containsIgnoreCase (word)) << code << ": " << readme[code];
    }

    // The codes stay apart where a shell sees only their low byte (Linux).
    std::map<int, int> lowBytes;

    // The first code with a given low byte sees 0, a second one sees 1 and fails. 3001, for
    // example, becomes 185.
    for (auto& entry : program)
        EXPECT_EQ (lowBytes[entry.first & 0xff]++, 0) << entry.first;
}
