/*
 * Checks a handover in which publishing threads supply shared values and one reader takes them
 * without freeing memory. A published value is pending until acquire makes it current; the value
 * it replaces moves to a retired place, which a later publish or reclaim empties. The first tests
 * step through these states and count live objects, and the threaded one runs them concurrently
 * with values that detect misuse. The last test is separate and covers the search for the first
 * audible frame.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <juce_dsp/juce_dsp.h>

#include "engine/channels/ResultHandover.h"
#include "engine/dsp/LeadingSilenceAnalyser.h"
#include "support/AllocationCounter.h"

using vantor::test::AllocationCounter;

namespace
{
// Keeps the number of live instances in a counter of the test, so each check can tell when a value
// was really freed.
struct Tracked
{
    explicit Tracked (int v, int& alive) : value (v), count (alive) { ++count; }
    ~Tracked() { --count; }
    int value;
    int& count;
};
} // namespace

TEST (ResultHandover, OnlyThePublisherReleasesValues)
{
    // Declared before the handover, because values still held there at the end count down in their
    // destructors.
    int alive = 0;
    ResultHandover<Tracked> handover;
    EXPECT_EQ (handover.getEnvelopeOrDefault(), nullptr);
    EXPECT_FALSE (handover.acquire());

    // Two publishes without an acquisition: only the second stays pending.
    handover.publish (std::make_shared<Tracked> (1, alive));
    handover.publish (std::make_shared<Tracked> (2, alive));
    EXPECT_EQ (alive, 1);
    // Publishers see the newest published value, even before the reader has acquired it.
    EXPECT_EQ (handover.getEnvelopeOrDefault()->value, 2);

    // Where allocations cannot be counted, the count checks are left out and the others still run.
    const bool available = AllocationCounter::isAvailable();
    {
        AllocationCounter counter;
        EXPECT_TRUE (handover.acquire());
        EXPECT_EQ (handover.getCurrent()->value, 2);
        if (available)
            EXPECT_EQ (counter.releases(), 0u);
    }

    // Now 2 is current and 3 pending, so two values are alive.
    handover.publish (std::make_shared<Tracked> (3, alive));
    {
        AllocationCounter counter;
        EXPECT_TRUE (handover.acquire()); // 2 moves to the retired place, nothing is freed here
        EXPECT_EQ (alive, 2);
        if (available)
            EXPECT_EQ (counter.releases(), 0u);
    }

    // Until the message thread reclaims, a newer value waits rather than displace the retired one.
    handover.publish (std::make_shared<Tracked> (4, alive));
    // Before this publish 3 was current and 2 retired. Publishing freed 2 and added 4, so the
    // number alive stays at two.
    EXPECT_EQ (alive, 2); // publishing reclaimed 2
    EXPECT_TRUE (handover.acquire());
    // Acquiring 4 retired 3. The retired place has to be emptied before 5 can be taken, and then 5
    // becomes current.
    handover.publish (std::make_shared<Tracked> (5, alive));
    handover.reclaim();
    EXPECT_TRUE (handover.acquire());
    EXPECT_EQ (handover.getCurrent()->value, 5);
}

TEST (ResultHandover, AcquireWaitsWhileTheRetiredPlaceIsFull)
{
    int alive = 0;
    ResultHandover<Tracked> handover;
    handover.publish (std::make_shared<Tracked> (1, alive));
    EXPECT_TRUE (handover.acquire());
    handover.publish (std::make_shared<Tracked> (2, alive));
    EXPECT_TRUE (handover.acquire()); // 1 retired
    EXPECT_FALSE (handover.isRetiredEmpty());
    handover.reclaim();
    // reclaim frees the retired 1 and leaves the current 2 alone.
    EXPECT_EQ (alive, 1);
    EXPECT_EQ (handover.getCurrent()->value, 2);
}

namespace
{
// A value whose readers check it is intact and marked while the audio-like thread uses it.
struct Checked
{
    static constexpr std::uint64_t intact = 0x5eed5eed5eed5eedull;

    // check is the value XORed with the constant, so XORing the two again gives the constant back.
    // For v = 1, check ends in ...5eec, and 1 ^ check ends in ...5eed. Memory that was freed and
    // overwritten would break this relation.
    Checked (std::uint64_t v, ResultHandover<Checked>& h, std::atomic<int>& live, std::atomic<int>& faults)
        : value (v), check (v ^ intact), handover (h), alive (live), faults (faults)
    {
        alive.fetch_add (1);
    }

    ~Checked()
    {
        // Freed only on the publishing side, never while current or being read.
        if (std::this_thread::get_id() == audioThread.load() || inUse.load() || handover.getCurrent() == this)
            faults.fetch_add (1);
        alive.fetch_sub (1);
    }

    bool isIntact() const noexcept { return (value ^ check) == intact; }

    std::uint64_t value, check;
    // Mutable because the reader has just a const pointer, yet must mark the value as being read.
    mutable std::atomic<bool> inUse { false };
    ResultHandover<Checked>& handover;
    std::atomic<int>& alive;
    std::atomic<int>& faults;
    // Static, so that a destructor on any thread can compare itself with the reader's id. Until
    // the reader stores its id, it matches no running thread.
    static inline std::atomic<std::thread::id> audioThread {};
};
} // namespace

// Two publishing threads publish, reclaim and read while an audio-like thread acquires and
// reads; run under ThreadSanitizer and AddressSanitizer as well.
TEST (ResultHandoverThreaded, ValuesOutliveEveryUse)
{
    // These outlive the block below, since the handover's last value still updates them when the
    // block ends.
    std::atomic<int> alive { 0 }, faults { 0 };
    std::atomic<bool> stop { false }, reclaimWanted { false };
    std::atomic<std::size_t> audioHeapUse { 0 };
    int acquisitions = 0;

    {
        ResultHandover<Checked> handover;

        std::thread audio ([&] {
            Checked::audioThread.store (std::this_thread::get_id());
            const bool counted = AllocationCounter::isAvailable();
            // Made on the audio thread, after its id is stored, so that it covers the whole loop.
            // The publishers allocate all the while, and the total expected at the end is still
            // zero.
            AllocationCounter counter;

            while (! stop.load())
            {
                if (handover.acquire())
                {
                    ++acquisitions;
                    // The reader must not free the retired value itself, so it just raises a flag
                    // for the publishers.
                    reclaimWanted.store (true);
                }

                if (const auto* c = handover.getCurrent())
                {
                    // Marks the value for the time of the check; a destructor that runs meanwhile
                    // sees the mark and counts a fault.
                    c->inUse.store (true);
                    if (! c->isIntact())
                        faults.fetch_add (1);
                    c->inUse.store (false);
                }
            }

            if (counted)
                audioHeapUse.store (counter.count() + counter.releases() + counter.locks());
        });

        auto publisher = [&] (std::uint64_t first) {
            for (std::uint64_t i = 0; i < 20000; ++i)
            {
                handover.publish (std::make_shared<Checked> (first + i, handover, alive, faults));

                // exchange clears the flag as it reads it, so one request is served by one
                // publisher. Every fifth round reclaims without being asked.
                if (reclaimWanted.exchange (false) || i % 5 == 0)
                    handover.reclaim();

                // kept shares ownership, so the value stays valid during the check even if the
                // other publisher replaces it meanwhile.
                if (auto kept = handover.getEnvelopeOrDefault(); kept != nullptr && ! kept->isIntact())
                    faults.fetch_add (1);

                if (i % 64 == 0)
                    std::this_thread::yield();
            }
        };

        // The two ranges do not overlap: one runs from 1 to 20,000, the other starts at 1,048,576.
        std::thread other (publisher, 1u << 20);
        publisher (1);
        other.join();

        // Let the audio thread take the last value, then stop it.
        for (int wait = 0; wait < 5000 && handover.getEnvelopeOrDefault().get() != handover.getCurrent(); ++wait)
        {
            // A full retired place would hold up the reader's acquire, so each round empties it.
            // The loop gives up after 5000 rounds, so a stuck reader cannot hang the test.
            handover.reclaim();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        stop.store (true);
        // Joining comes before the checks because acquisitions is a plain int written by the audio
        // thread, and audioHeapUse is stored just before that thread ends.
        audio.join();

        EXPECT_GT (acquisitions, 0);
        EXPECT_EQ (audioHeapUse.load(), 0u);
        EXPECT_LE (alive.load(), 2); // current and at most the retired one
        handover.reclaim();
        EXPECT_EQ (alive.load(), 1);
    }

    EXPECT_EQ (alive.load(), 0);
    EXPECT_EQ (faults.load(), 0);
}

TEST (LeadingSilence, FirstAudibleFrameOverAllChannels)
{
    juce::AudioBuffer<float> b (2, 1000);

    // A position of -1 leaves that channel silent. With 300 and 120 the earlier frame wins,
    // whichever channel it is on, and two silent channels give no result.
    const struct
    {
        int left, right;
        std::optional<int> expected;
    } cases[] = { { 300, -1, 300 }, { 300, 120, 120 }, { -1, -1, std::nullopt } };

    for (auto& c : cases)
    {
        b.clear();
        if (c.left >= 0)
            b.setSample (0, c.left, 0.003f);
        // Negative, so the search has to compare magnitudes and not signed values.
        if (c.right >= 0)
            b.setSample (1, c.right, -0.003f);
        // If this counted as audible, every case would give 10. The threshold therefore lies
        // between 0.0022 and 0.003.
        b.setSample (0, 10, 0.0022f); // not above the threshold
        LeadingSilenceAnalyser analyser (juce::dsp::AudioBlock<const float> (b), 44100.0);
        analyser.run();
        EXPECT_EQ (analyser.getResult(), c.expected);
    }

    juce::AudioBuffer<float> one (1, 1);
    one.setSample (0, 0, 0.5f);
    LeadingSilenceAnalyser single (juce::dsp::AudioBlock<const float> (one), 44100.0);
    single.run();
    EXPECT_EQ (single.getResult(), 0);

    // The window counts frames in 64 bits: rate x 5000 is past 32 bits at 48 kHz and beyond.
    EXPECT_EQ (LeadingSilenceAnalyser::getWindow (1000, 48000.0), 1000);
    // The window is the shorter of the length and rate x 5000: 1,000,000 x 5000 = 5,000,000,000,
    // which is below 2^40 and too large for 32 bits.
    EXPECT_EQ (LeadingSilenceAnalyser::getWindow ((juce::int64) 1 << 40, 1.0e6), (juce::int64) 5000000000LL);
    // A rate of zero gives an empty window.
    EXPECT_EQ (LeadingSilenceAnalyser::getWindow (1000, 0.0), 0);
}
