/*
 * Writes machine keys through Registry and reads them back through EmulatedSystem, which keeps
 * them in an XML file below the test's system root. One key carries the whole test: it is absent,
 * written, merged with a second write and deleted, while a second key shows that the deletion
 * stays local.
 */
#include "EmulatedSystem.h"
#include "TestSystem.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

class EmulatedRegistry : public TestSystem
{
};

TEST_F (EmulatedRegistry, KeepsTheMachinesKeysInOneFileOfTheSystemFolder)
{
    const juce::String key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvessa Corvane";
    std::vector<Registry::Value> values;
    EXPECT_FALSE (EmulatedSystem::readMachineKey (key, values));
    EXPECT_TRUE (Registry::deleteMachineKey (key)) << "a missing key is gone already";

    ASSERT_TRUE (Registry::writeMachineKey (key, { { "DisplayName", "Corvane", 0, false },
                                                   { "NoModify", {}, 1, true } }));
    ASSERT_TRUE (Registry::writeMachineKey ("SOFTWARE\\Other", { { "Keep", "me", 0, false } }));
    EXPECT_TRUE (root().getChildFile ("Windows/Registry.xml").existsAsFile());

    // Key paths and value names ignore case, as Windows' do; a value written again is replaced.
    ASSERT_TRUE (Registry::writeMachineKey (key.toLowerCase(), { { "displayname", "Corvane 2", 0, false },
                                                                 { "EstimatedSize", {}, 4294967295u, true } }));
    ASSERT_TRUE (EmulatedSystem::readMachineKey (key, values));
    // Three, not four: displayname replaces DisplayName at index 0 and brings its new spelling,
    // NoModify stays at index 1, and EstimatedSize is appended.
    ASSERT_EQ (values.size(), 3u);
    EXPECT_EQ (values[0].name, "displayname");
    EXPECT_EQ (values[0].text, "Corvane 2");
    EXPECT_FALSE (values[0].isNumber);
    EXPECT_TRUE (values[1].isNumber);
    EXPECT_EQ (values[1].number, 1u);
    // 4294967295 is 2^32 - 1, the largest unsigned 32-bit number, so a signed step on the way
    // would show here.
    EXPECT_EQ (values[2].number, 4294967295u);

    EXPECT_TRUE (Registry::deleteMachineKey (key.toUpperCase()));
    values.clear();
    EXPECT_FALSE (EmulatedSystem::readMachineKey (key, values));
    EXPECT_TRUE (EmulatedSystem::readMachineKey ("SOFTWARE\\Other", values)) << "other keys stay";
}
