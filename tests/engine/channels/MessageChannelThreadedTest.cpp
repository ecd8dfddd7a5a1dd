/*
 * Puts the channel and the deleter under load from real threads while this thread drains. The
 * first test sends a million numbered messages through a ring of 1024 slots, so the producer meets
 * a full ring and has to retry. The second has four threads release objects into one queue while
 * it is being dispatched.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/channels/MessageChannel.h"
#include "engine/channels/MessageChannelDeleter.h"
#include "engine/channels/UIThreadMessageChannelConsumer.h"
#include "support/TestEnvironment.h"

namespace
{
// Its plain ints are touched by the draining thread alone. After a mismatch, expected restarts
// from the value received, so one gap counts once: 6 after 4 adds 1 to outOfOrder and the next
// expected value is 7.
struct Counter
{
    void next (int value, std::weak_ptr<int> token)
    {
        if (value != expected)
            ++outOfOrder;
        expected = value + 1;
        if (! token.expired())
            ++withToken;
    }
    int expected = 0;
    int outOfOrder = 0;
    int withToken = 0;
};

struct Doomed : DeferredDeletable
{
    explicit Doomed (std::atomic<int>& d) : deletions (d) {}
    ~Doomed() override { deletions.fetch_add (1, std::memory_order_relaxed); }
    std::atomic<int>& deletions;
};
} // namespace

// A producer thread against message-thread drains: every message arrives once, in order.
TEST (MessageChannelThreaded, ProducerAgainstMessageThreadDrains)
{
    constexpr int total = 1'000'000;
    Counter counter;
    auto token = std::make_shared<int> (0);
    MessageChannel<Counter, 1024, int, std::weak_ptr<int>> channel (&counter);
    UIThreadMessageChannelConsumer consumer;
    consumer.addChannel (&channel);

    std::atomic<bool> done { false };
    std::thread producer ([&] {
        std::weak_ptr<int> weak = token;
        // i moves on only when the post is accepted, so a refused value is offered again and none
        // is skipped.
        for (int i = 0; i < total;)
        {
            if (channel.post (&Counter::next, i, weak))
                ++i;
            else
                std::this_thread::yield();
        }
        done = true;
    });

    // Drain faster than the 16 ms timer alone would.
    const bool finished = vantor::test::pumpUntil ([&] {
        consumer.dispatchAll();
        // done tells that the last post was accepted, and expected == total that message 999,999
        // has been handled.
        return done.load() && counter.expected == total;
    }, 60000);
    producer.join();
    consumer.removeChannel (&channel);

    EXPECT_TRUE (finished);
    EXPECT_EQ (counter.outOfOrder, 0);
    // token lives through the whole test, so every message must arrive with a weak pointer that
    // has not expired.
    EXPECT_EQ (counter.withToken, total);
}

// Several threads release objects at once; the message thread deletes each exactly once.
TEST (MessageChannelThreaded, DeleterTakesConcurrentProducers)
{
    constexpr int perThread = 20000;
    constexpr int threads = 4;
    std::atomic<int> deletions { 0 };
    auto queue = std::make_shared<DeletionQueue>();
    std::atomic<int> finishedThreads { 0 };

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&] {
            for (int i = 0; i < perThread; ++i)
            {
                std::shared_ptr<Doomed> p (new Doomed (deletions), MessageChannelDeleter<Doomed> (queue));
                // This is the last reference, so the deleter runs on the worker: it queues the
                // object, or deletes it there if the queue is full.
                p.reset();
            }
            finishedThreads.fetch_add (1);
        });

    while (finishedThreads.load() < threads)
        queue->dispatch();
    for (auto& w : workers)
        w.join();
    // Takes what was queued after the loop's last dispatch. With the workers joined nothing more
    // can arrive, so all 80,000 deletions must be counted.
    queue->dispatch();

    EXPECT_EQ (deletions.load(), threads * perThread);
    EXPECT_EQ (queue->getNumPending(), 0);
}
