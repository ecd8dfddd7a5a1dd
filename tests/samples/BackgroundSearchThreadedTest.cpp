/*
 * Checks the two ways a background search can end: stopped by its owner, after which nothing is
 * reported, or finished by itself, after which its callback runs once. The bodies run on real
 * threads, so what they share with a test is held in atomics, events and shared pointers, and the
 * time limits are part of what is checked.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "samples/BackgroundSearch.h"
#include "support/TestEnvironment.h"

// A body that ignores the stop request outlives its owner's wait: it still owns its data, and
// the owner hears nothing from it.
TEST (BackgroundSearchThreaded, AnAbandonedThreadKeepsItsDataAndReportsNothing)
{
    auto data = std::make_shared<std::vector<int>> (1000, 1);
    auto bodyEnded = std::make_shared<juce::WaitableEvent>();
    auto sum = std::make_shared<std::atomic<int>> (0);
    std::atomic<bool> done { false };

    {
        BackgroundSearch search ("Stubborn");
        search.start ([data, bodyEnded, sum] (const BackgroundSearch::ShouldStop&) {
            juce::Thread::sleep (300);
            for (int v : *data)
                sum->fetch_add (v);
            bodyEnded->signal();
        }, [&done] { done = true; });
        // The copies captured by the body are now the sole owners of the vector, so the sum of
        // 1000 below proves the body kept it alive.
        data.reset();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (search.stop (50));
        // The wait of 50 ms runs out during the body's 300 ms sleep. The limit of 250 leaves slack
        // for a slow machine and still fails if stop waited for the body to end.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 250.0);
    }

    ASSERT_TRUE (bodyEnded->wait (2000));
    // The body signals before it returns, so a report would come after the signal; the pause gives
    // one time to show.
    juce::Thread::sleep (20);
    EXPECT_EQ (sum->load(), 1000);
    EXPECT_FALSE (done.load());
}

TEST (BackgroundSearchThreaded, AStopIsSeenBetweenStepsAndAFinishedSearchReportsOnce)
{
    std::atomic<int> reports { 0 };
    {
        BackgroundSearch search ("Polite");
        search.start ([] (const BackgroundSearch::ShouldStop& shouldStop) {
            while (! shouldStop())
                juce::Thread::sleep (1);
        }, [&reports] { ++reports; });
        EXPECT_TRUE (search.stop (1000));
    }
    EXPECT_EQ (reports.load(), 0);

    juce::WaitableEvent reported;
    BackgroundSearch quick ("Quick");
    quick.start ([] (const BackgroundSearch::ShouldStop&) {}, [&] { ++reports; reported.signal(); });
    ASSERT_TRUE (reported.wait (vantor::test::slowBuildMs (2000)));
    EXPECT_TRUE (quick.stop (1000));
    EXPECT_EQ (reports.load(), 1);
}
