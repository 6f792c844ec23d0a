/*
 * Spreads numbered jobs over the calling thread and up to three workers. They draw indices from
 * one shared counter and draw no more once a shared marker shows a failure.
 */
#include "install/ParallelWork.h"

#include <atomic>

namespace
{
    class Worker final : public juce::Thread
    {
    public:
        explicit Worker (std::function<void()> workToDo)
            : juce::Thread ("Marquill worker"),
              work (std::move (workToDo))
        {
        }

        void run() override { work(); }

    private:
        std::function<void()> work;
    };
}

namespace ParallelWork
{
    int forEach (int count, const std::function<bool (int index)>& job)
    {
        std::atomic<int> next { 0 };
        std::atomic<int> firstFailed { count };

        auto work = [&]
        {
            for (;;)
            {
                auto index = next++;

                if (index >= count || firstFailed.load() < count)
                    return;

                if (! job (index))
                {
                    auto failed = firstFailed.load();

                    // Keeps the lowest failed index: with 5 stored, a failure at 3 replaces it,
                    // one at 7 does not. A lost exchange reloads the stored value for the next
                    // test.
                    while (index < failed && ! firstFailed.compare_exchange_weak (failed, index))
                    {
                    }
                }
            }
        };

        // Inflating is what takes the time, and each core inflates an entry of its own.
        auto threads = juce::jlimit (1, 4, juce::jmin (count, juce::SystemStats::getNumCpus()));
        juce::OwnedArray<Worker> workers;

        for (int i = 1; i < threads; ++i)
            if (! workers.add (new Worker (work))->startThread())
                workers.removeLast();

        work();

        // The workers use this call's locals by reference, so it must outlive them.
        for (auto* worker : workers)
            worker->waitForThreadToExit (-1);

        return firstFailed.load() < count ? firstFailed.load() : -1;
    }
}
