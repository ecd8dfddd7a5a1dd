/*
 * Exercises the message ring, the consumers that drain it and the deleter built on the same idea,
 * mostly on one thread so that results are exact. Posting stores a member function with its
 * arguments; dispatch later calls it on the channel's target. A consumer holds registered channels
 * and drains them in one pass, either when told to or from its timer. The deleter sends objects
 * released off the message thread to a DeletionQueue, where they wait until someone dispatches it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/channels/MessageChannel.h"
#include "engine/channels/MessageChannelDeleter.h"
#include "engine/channels/UIThreadMessageChannelConsumer.h"
#include "support/TestEnvironment.h"

namespace
{
struct Sink
{
    void record (int v) { values.push_back (v); }
    void noArgs() { ++calls; }
    void recordWeak (std::weak_ptr<int> w) { weakSeen += w.expired() ? 0 : 1; }

    std::vector<int> values;
    int calls = 0;
    int weakSeen = 0;
};

// Posts first, first + 1 and so on, and returns how many the ring took. It does not stop at a
// refusal, so a count below the requested one means the ring was full for the rest.
template <int Capacity>
int fill (MessageChannel<Sink, Capacity, int>& channel, int count, int first = 0)
{
    int accepted = 0;
    for (int i = 0; i < count; ++i)
        accepted += channel.post (&Sink::record, first + i) ? 1 : 0;
    return accepted;
}
} // namespace

TEST (MessageChannel, OneSlotAlwaysStaysFree)
{
    Sink sink;
    MessageChannel<Sink, 1024, int> big (&sink);
    EXPECT_EQ (fill (big, 1023), 1023);
    EXPECT_FALSE (big.post (&Sink::record, 9999));
    big.dispatch();
    ASSERT_EQ (sink.values.size(), 1023u);
    EXPECT_EQ (sink.values.back(), 1022); // the refused post left the ring unchanged

    // The same rule at a small size and without arguments: 16 slots take 15 of the 16 posts.
    Sink small;
    MessageChannel<Sink, 16> preview (&small);
    int accepted = 0;
    for (int i = 0; i < 16; ++i)
        accepted += preview.post (&Sink::noArgs) ? 1 : 0;
    EXPECT_EQ (accepted, 15);
    preview.dispatch();
    EXPECT_EQ (small.calls, 15);
}

TEST (MessageChannel, DrainsInPostingOrderAfterWrapping)
{
    Sink sink;
    MessageChannel<Sink, 1024, int> channel (&sink);
    // Filling and draining once moves the ring's positions close to the end of the 1024 slots, so
    // the second batch has to run over it.
    fill (channel, 1023);
    channel.dispatch();
    sink.values.clear();

    // Starting at 5000 keeps this batch distinct from the first one's 0 to 1022, so a stale slot
    // would show up as a wrong value.
    EXPECT_EQ (fill (channel, 1023, 5000), 1023);
    channel.dispatch();
    ASSERT_EQ (sink.values.size(), 1023u);
    for (size_t i = 0; i < sink.values.size(); ++i)
        ASSERT_EQ (sink.values[i], 5000 + (int) i);
}

TEST (MessageChannel, PostDuringDrainRunsAtTheNextDrain)
{
    // Handling 1 posts 2 into the channel being drained. A drain takes just what was pending when
    // it began; otherwise a handler that reposts itself could keep it from ending.
    struct SelfPoster
    {
        MessageChannel<SelfPoster, 16, int>* channel = nullptr;
        std::vector<int> seen;
        void handle (int v)
        {
            seen.push_back (v);
            if (v == 1)
                channel->post (&SelfPoster::handle, 2);
        }
    } target;
    MessageChannel<SelfPoster, 16, int> channel (&target);
    // Set afterwards because each side needs the other: the channel takes the target's address
    // when it is constructed.
    target.channel = &channel;

    channel.post (&SelfPoster::handle, 1);
    channel.dispatch();
    EXPECT_EQ (target.seen, (std::vector<int> { 1 }));
    channel.dispatch();
    EXPECT_EQ (target.seen, (std::vector<int> { 1, 2 }));
}

TEST (MessageChannel, ClearedTargetConsumesWithoutCalls)
{
    Sink sink;
    MessageChannel<Sink, 16, int> channel (&sink);
    fill (channel, 5);
    channel.setTarget (nullptr);
    channel.dispatch();
    EXPECT_EQ (channel.getNumPending(), 0);
    // Putting the target back shows that the five messages were used up by the drain without a
    // target, not held for later.
    channel.setTarget (&sink);
    channel.dispatch();
    EXPECT_TRUE (sink.values.empty());
}

TEST (MessageChannel, FullRingReleasesRefusedArgumentsOnThePostingThread)
{
    Sink sink;
    // Two slots with one kept free leave room for a single message, so the second post is refused.
    MessageChannel<Sink, 2, std::weak_ptr<int>> channel (&sink);
    auto shared = std::make_shared<int> (1);
    EXPECT_TRUE (channel.post (&Sink::recordWeak, std::weak_ptr<int> (shared)));
    EXPECT_FALSE (channel.post (&Sink::recordWeak, std::weak_ptr<int> (shared)));
    EXPECT_EQ (shared.use_count(), 1);
    channel.dispatch();
    // The accepted message still finds the int alive, since shared holds it until the end of the
    // test.
    EXPECT_EQ (sink.weakSeen, 1);
}

TEST (MessageChannelConsumer, DrainsNewestRegistrationFirstAndDefersRemovals)
{
    std::vector<int> order;
    struct Tagged
    {
        std::vector<int>* order;
        void hit (int tag) { order->push_back (tag); }
    } target { &order };

    // The consumer is tied to the thread that runs this test, which is also the one that calls
    // dispatchAll.
    MessageChannelConsumer consumer (juce::Thread::getCurrentThreadId());
    MessageChannel<Tagged, 16, int> a (&target), b (&target);

    // Changes the consumer's channel list from inside a message, that is, while dispatchAll is
    // walking that list.
    struct Remover
    {
        MessageChannelConsumer* consumer;
        MessageChannelBase* victim;
        void remove() { consumer->removeChannel (victim); }
    } remover { &consumer, &a };
    MessageChannel<Remover, 16> c (&remover);

    consumer.addChannel (&a);
    consumer.addChannel (&b);
    a.post (&Tagged::hit, 1);
    b.post (&Tagged::hit, 2);
    consumer.dispatchAll();
    // b was registered last and is drained first, hence 2 before 1.
    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));

    // c is drained first and removes a, which comes later in the same pass.
    consumer.addChannel (&c);
    order.clear();
    a.post (&Tagged::hit, 1);
    b.post (&Tagged::hit, 2);
    c.post (&Remover::remove);
    consumer.dispatchAll();
    // The pass runs c, b, a. By a's turn it has been removed, so its pending 1 is not delivered.
    EXPECT_EQ (order, (std::vector<int> { 2 }));
    EXPECT_FALSE (consumer.hasChannel (&a));
    EXPECT_TRUE (consumer.hasChannel (&b));
}

TEST (UIThreadMessageChannelConsumer, DrainsFromItsTimer)
{
    Sink sink;
    UIThreadMessageChannelConsumer consumer;
    MessageChannel<Sink, 16, int> channel (&sink);
    consumer.addChannel (&channel);
    channel.post (&Sink::record, 3);
    // Nothing here calls dispatchAll; the message gets through because pumping lets the consumer's
    // timer fire.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ! sink.values.empty(); }, 1000));
    // The channel is declared after the consumer and destroyed before it, so it is taken off while
    // it still exists.
    consumer.removeChannel (&channel);
    EXPECT_EQ (consumer.getTypeName(), "UIThreadMessageChannelConsumer");
}

namespace
{
// Counts its own destruction in a counter of the test, which must outlive it. The counter is
// atomic because the destructor may run on a worker thread.
struct Doomed : DeferredDeletable
{
    explicit Doomed (std::atomic<int>& d) : deletions (d) {}
    ~Doomed() override { deletions.fetch_add (1); }
    std::atomic<int>& deletions;
};
} // namespace

TEST (MessageChannelDeleter, DeletesAtOnceOnTheMessageThreadAndDefersElsewhere)
{
    std::atomic<int> deletions { 0 };
    auto queue = std::make_shared<DeletionQueue>();

    {
        // The last reference goes at the end of this scope on the test's own thread, which counts
        // as the message thread, so no dispatch is needed.
        std::shared_ptr<Doomed> here (new Doomed (deletions), MessageChannelDeleter<Doomed> (queue));
    }
    EXPECT_EQ (deletions.load(), 1);

    std::shared_ptr<Doomed> there (new Doomed (deletions), MessageChannelDeleter<Doomed> (queue));
    // Moving the pointer into the closure makes the worker its last owner; a copy would leave the
    // final release to this thread.
    std::thread worker ([p = std::move (there)]() mutable { p.reset(); });
    worker.join();
    EXPECT_EQ (deletions.load(), 1);
    EXPECT_EQ (queue->getNumPending(), 1);
    queue->dispatch();
    EXPECT_EQ (deletions.load(), 2);

    // No queue owner any more: the releasing thread deletes.
    std::shared_ptr<Doomed> orphan (new Doomed (deletions), MessageChannelDeleter<Doomed> (queue));
    // The orphan's deleter does not keep the queue alive, so the count reaches 3 with no dispatch.
    queue.reset();
    std::thread late ([p = std::move (orphan)]() mutable { p.reset(); });
    late.join();
    EXPECT_EQ (deletions.load(), 3);
}

TEST (MessageChannelDeleter, FullQueueDeletesOnThePostingThread)
{
    std::atomic<int> deletions { 0 };
    // Four slots hold three objects. Of the five released, three wait and the worker deletes two
    // itself; the dispatch then brings the count from 2 to 5.
    auto queue = std::make_shared<DeletionQueue> (4);
    std::thread worker ([&] {
        for (int i = 0; i < 5; ++i)
            MessageChannelDeleter<Doomed> { queue } (new Doomed (deletions));
    });
    worker.join();
    EXPECT_EQ (queue->getNumPending(), 3);
    EXPECT_EQ (deletions.load(), 2);
    queue->dispatch();
    EXPECT_EQ (deletions.load(), 5);
}
