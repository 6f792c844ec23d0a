#include "install/RunMeter.h"

#include <gtest/gtest.h>

TEST (RunMeter, EstimatesTheTimeLeftOnlyOnceThePaceIsKnown)
{
    RunMeter::Reading r;
    r.totalBytes = 1000;
    r.doneBytes = 250;
    r.secondsRunning = 1.0;
    EXPECT_LT (r.estimateSecondsLeft(), 0.0) << "too early";

    r.secondsRunning = 10.0;
    EXPECT_DOUBLE_EQ (r.estimateSecondsLeft(), 30.0);

    // Half of a thousand small files is half of the run, though their bytes are nothing beside a
    // single large file's.
    r.totalBytes = 1000;
    r.doneBytes = 500;
    r.totalFiles = 1000;
    r.doneFiles = 500;
    EXPECT_DOUBLE_EQ (r.getFraction(), 0.5);

    r = {};
    r.totalItems = 4;
    r.doneItems = 1;
    EXPECT_DOUBLE_EQ (r.getFraction(), 0.25) << "a run without bytes counts its items";
}
