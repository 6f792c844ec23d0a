#include "install/ParallelWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

// The library's entries are checked and written on several threads: every entry once, and the
// entry named in a failure must be the first failing one, as a run on one thread would name it.
TEST (ParallelWork, RunsEachJobOnceAndNamesTheFirstThatFailed)
{
    struct Case
    {
        const char* what;
        int count;
        std::set<int> failing;
        int expected;
    };

    const Case cases[] = {
        { "no jobs", 0, {}, -1 },
        { "one job", 1, {}, -1 },
        { "one job that fails", 1, { 0 }, 0 },
        { "many jobs", 64, {}, -1 },
        { "the first fails", 64, { 0 }, 0 },
        { "the last fails", 64, { 63 }, 63 },
        { "two in the middle fail", 64, { 40, 20 }, 20 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::atomic<int>> runs ((size_t) c.count);

        auto failed = ParallelWork::forEach (c.count,
                                             [&] (int index)
                                             {
                                                 ++runs[(size_t) index];
                                                 return c.failing.count (index) == 0;
                                             });

        EXPECT_EQ (failed, c.expected);

        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_LE (runs[(size_t) i].load(), 1) << "job " << i;

            if (c.failing.empty())
            {
                EXPECT_EQ (runs[(size_t) i].load(), 1) << "job " << i;
            }
        }
    }
}

TEST (ParallelWork, StartsNoFurtherJobAfterAFailure)
{
    // Each job takes a while, so that the whole list would take a second: after the first job
    // fails, only the jobs already under way on the other threads finish.
    constexpr int count = 200;
    std::atomic<int> ran { 0 };

    auto failed = ParallelWork::forEach (count,
                                         [&] (int index)
                                         {
                                             ++ran;

                                             if (index == 0)
                                                 return false;

                                             juce::Thread::sleep (5);
                                             return true;
                                         });

    EXPECT_EQ (failed, 0);
    EXPECT_LT (ran.load(), count / 2);
}
