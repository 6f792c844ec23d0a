#include "install/VersionOrder.h"

#include <gtest/gtest.h>

TEST (VersionOrder, ComparesTheDottedNumbersMakersWrite)
{
    using O = VersionOrder::Order;

    struct Case
    {
        const char* version;
        const char* installed;
        O order;
    };

    const Case cases[] = {
        // Numbers, not texts: a text comparison gets each of these wrong.
        { "1.10", "1.9", O::newer },
        { "1.9", "1.10", O::older },
        { "2", "10", O::older },
        { "1.6.100", "1.6.047", O::newer },
        { "3.2.1", "3.2.2", O::older },
        { "3.2.2", "3.2.1", O::newer },
        { "4.0", "3.99.99", O::newer },
        // Zeros that end a version or lead a number say nothing.
        { "1.2", "1.2.0", O::same },
        { "1.2.0.0", "1.2", O::same },
        { "1.6.047", "1.6.47", O::same },
        { "01.2", "1.2", O::same },
        { "0", "0.0.0", O::same },
        { "1.2", "1.2.0.1", O::older },
        { "1.2.0.1", "1.2", O::newer },
        { " 3.2.1\n", "3.2.1", O::same },
        // Numbers longer than any integer are still compared as numbers.
        { "1.123456789012345678901234567890", "1.123456789012345678901234567889", O::newer },
        { "1.99999999999999999999", "1.100000000000000000000", O::older },
        // What the rule cannot read is never older (nor newer): the same text, or another version.
        { "2.0 beta", "3.0", O::different },
        { "3.0", "2.0 beta", O::different },
        { "v1.2", "1.3", O::different },
        { "1.2-rc1", "1.2", O::different },
        { "1..2", "1.3", O::different },
        { "1.2.", "1.3", O::different },
        { ".1", "1.3", O::different },
        { "1,2", "1.3", O::different },
        { "-1", "1", O::different },
        { "", "1.0", O::different },
        { "1.0", "", O::different },
        { "   ", "1.0", O::different },
        { "2.0 beta", "2.0 beta", O::same },
    };

    for (auto& c : cases)
        EXPECT_EQ (VersionOrder::compare (c.version, c.installed), c.order) << c.version << " against " << c.installed;

    // The order is one order: swapping the two swaps older and newer, and keeps the rest.
    for (auto& c : cases)
    {
        auto swapped = c.order == O::older ? O::newer : c.order == O::newer ? O::older : c.order;
        EXPECT_EQ (VersionOrder::compare (c.installed, c.version), swapped) << c.installed << " against " << c.version;
    }
}
