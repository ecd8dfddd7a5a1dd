/*
 * Checks that lock objects of the same name exclude one another, within one thread and across
 * several, that waiting is bounded, and that the lock file stays directly in the app data folder
 * whatever the name.
 */
#include <gtest/gtest.h>

#include "engine/core/LogLine.h"
#include "platform/folders/UserFolders.h"
#include "platform/ipc/InterProcessLock.h"

TEST (InterProcessLock, SecondHolderWaitsBoundedThenGetsIt)
{
    InterProcessLock first ("Some_lock");
    InterProcessLock second ("Some_lock");
    EXPECT_EQ (first.getLockFile().getParentDirectory(), UserFolders::appData());

    ASSERT_TRUE (first.enter());
    EXPECT_TRUE (first.enter()); // already held

    LogLine::Capture capture;
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (second.enter (200));
    const auto waited = juce::Time::getMillisecondCounter() - start;
    // The lower bound allows 10 ms of clock rounding under the 200 asked for.
    EXPECT_GE (waited, 190u);
    EXPECT_LT (waited, 1000u);
    EXPECT_EQ (capture.linesContaining ("cannot be taken within").size(), 1u);

    // One exit frees the lock although enter succeeded twice: entries are not counted.
    first.exit();
    EXPECT_TRUE (second.enter (200));
    EXPECT_FALSE (first.enter (0));
    second.exit();
}

TEST (InterProcessLock, NamesStayInsideTheAppDataFolder)
{
    for (auto name : { "../../escape", "a/b", "..", "" })
    {
        InterProcessLock lock (name);
        EXPECT_EQ (lock.getLockFile().getParentDirectory(), UserFolders::appData()) << name;
    }
}

TEST (InterProcessLockThreaded, HoldersNeverOverlap)
{
    std::atomic<int> inside { 0 };
    std::atomic<bool> overlapped { false };
    std::atomic<int> taken { 0 };

    auto work = [&]
    {
        InterProcessLock lock ("Shared_lock");
        for (int i = 0; i < 50; ++i)
        {
            InterProcessLock::ScopedLock scoped (lock);
            if (! scoped.isLocked())
                continue;
            // fetch_add returns the earlier value, so anything but 0 means another thread is
            // inside.
            if (inside.fetch_add (1) != 0)
                overlapped = true;
            ++taken;
            inside.fetch_sub (1);
        }
    };

    std::thread a (work), b (work), c (work);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE (overlapped.load());
    // Three threads of 50 rounds; a round that failed to lock would be missing here.
    EXPECT_EQ (taken.load(), 150);
}
