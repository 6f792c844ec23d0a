#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ParallelWork
{
    /** Runs job (0) to job (count - 1) on as many threads as the machine has cores (up to four,
        the calling thread one of them), each job once, in no fixed order. After a job fails no
        further job starts; those under way finish. Returns the lowest index of a failed job, or
        -1 when every job succeeded. */
    int forEach (int count, const std::function<bool (int index)>& job);
}
