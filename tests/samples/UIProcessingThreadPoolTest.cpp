#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "samples/UIProcessingThreadPool.h"

TEST (UIProcessingThreadPool, SharedByHoldersAndDeletedWithTheLast)
{
    ASSERT_EQ (UIProcessingThreadPool::getUserCount(), 0);
    auto* first = UIProcessingThreadPool::getInstance();
    auto* second = UIProcessingThreadPool::getInstance();
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->pool.getNumThreads(), juce::jmax (1, juce::SystemStats::getNumCpus())); // one thread per core, as the framework counts them
    EXPECT_EQ (first->getTypeName(), "UIProcessingThreadPool");

    bool deleted = false;
    first->destroyed.connect ([&] (Object*) { deleted = true; });
    UIProcessingThreadPool::release();
    EXPECT_FALSE (deleted);
    UIProcessingThreadPool::release();
    EXPECT_TRUE (deleted);
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 0);

    // An unpaired release leaves the count at zero.
    UIProcessingThreadPool::release();
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 0);

    auto* fresh = UIProcessingThreadPool::getInstance();
    EXPECT_NE (fresh, nullptr);
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 1);
    UIProcessingThreadPool::release();
}

namespace
{
void hammer (int threadCount, int pairs)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([pairs] {
            for (int i = 0; i < pairs; ++i)
            {
                auto* p = UIProcessingThreadPool::getInstance();
                if (p == nullptr || p->pool.getNumThreads() < 1)
                    std::abort();
                UIProcessingThreadPool::release();
            }
        });
    for (auto& t : threads)
        t.join();
}
} // namespace

TEST (UIProcessingThreadPoolThreaded, ConcurrentHoldersEndAtZero)
{
    // Pools created and deleted while other threads take and drop them.
    hammer (8, 50);
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 0);

    // With an editor holding the pool the count itself is under test (no thread start-up cost).
    auto* held = UIProcessingThreadPool::getInstance();
    hammer (8, 10000);
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 1);
    EXPECT_EQ (UIProcessingThreadPool::getInstance(), held);
    UIProcessingThreadPool::release();
    UIProcessingThreadPool::release();
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 0);
}
