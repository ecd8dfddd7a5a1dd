/*
 * Tests passing shared values from a publisher to an acquirer, and finding the first audible frame
 * of a buffer. A published value is pending until acquire makes it current; the value it displaces
 * is retired and kept until a publish or reclaim frees it. Live-instance counts show when values
 * die, and an allocation counter checks that acquiring releases no memory.
 */
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "engine/LeadingSilenceAnalyser.h"
#include "engine/ResultHandover.h"
#include "support/AllocationCounter.h"

using vantor::test::AllocationCounter;

namespace
{
// Counts live instances through a reference, so the counter has to outlive them; the tests declare
// it before the handover. Share it by pointer: an implicit copy would not raise the count.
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
    int alive = 0;
    ResultHandover<Tracked> handover;
    EXPECT_EQ (handover.getEnvelopeOrDefault(), nullptr);
    EXPECT_FALSE (handover.acquire());

    // Two publishes without an acquisition: only the second stays pending.
    handover.publish (std::make_shared<Tracked> (1, alive));
    handover.publish (std::make_shared<Tracked> (2, alive));
    EXPECT_EQ (alive, 1);
    // The pending value is already visible here, before any acquisition.
    EXPECT_EQ (handover.getEnvelopeOrDefault()->value, 2);

    const bool available = AllocationCounter::isAvailable();
    {
        AllocationCounter counter;
        EXPECT_TRUE (handover.acquire());
        EXPECT_EQ (handover.getCurrent()->value, 2);
        if (available)
            EXPECT_EQ (counter.releases(), 0u);
    }

    handover.publish (std::make_shared<Tracked> (3, alive));
    {
        AllocationCounter counter;
        EXPECT_TRUE (handover.acquire()); // 2 moves to the retired place, nothing is freed here
        // The two survivors are 3 as current and 2 as retired.
        EXPECT_EQ (alive, 2);
        if (available)
            EXPECT_EQ (counter.releases(), 0u);
    }

    // Until the message thread reclaims, a newer value waits rather than displace the retired one.
    handover.publish (std::make_shared<Tracked> (4, alive));
    EXPECT_EQ (alive, 2); // publishing reclaimed 2
    EXPECT_TRUE (handover.acquire());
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
    // Frees the retired value without needing another publish, so the count drops from 2 to 1.
    handover.reclaim();
    EXPECT_EQ (alive, 1);
    EXPECT_EQ (handover.getCurrent()->value, 2);
}

TEST (LeadingSilence, FirstAudibleFrameOverAllChannels)
{
    juce::AudioBuffer<float> b (2, 1000);

    // A position of -1 leaves that channel without an audible sample; with two positions the
    // earlier frame wins.
    const struct
    {
        int left, right;
        std::optional<int> expected;
    } cases[] = { { 300, -1, 300 }, { 300, 120, 120 }, { -1, -1, std::nullopt } };

    for (auto& c : cases)
    {
        // The buffer is reused, so samples left from an earlier case would spoil the silent one.
        b.clear();
        if (c.left >= 0)
            b.setSample (0, c.left, 0.003f);
        // The negative sample checks that magnitude counts, not sign.
        if (c.right >= 0)
            b.setSample (1, c.right, -0.003f);
        b.setSample (0, 10, 0.0022f); // not above the threshold
        LeadingSilenceAnalyser analyser (juce::dsp::AudioBlock<const float> (b), 44100.0);
        analyser.run();
        EXPECT_EQ (analyser.getResult(), c.expected);
    }

    juce::AudioBuffer<float> one (1, 1);
    one.setSample (0, 0, 0.5f);
    LeadingSilenceAnalyser single (juce::dsp::AudioBlock<const float> (one), 44100.0);
    single.run();
    // Frame 0 is a real result, distinct from the empty optional for silence.
    EXPECT_EQ (single.getResult(), 0);

    // The window counts frames in 64 bits: rate x 5000 is past 32 bits at 48 kHz and beyond.
    EXPECT_EQ (LeadingSilenceAnalyser::getWindow (1000, 48000.0), 1000);
    // The length 2^40 is cut to 1.0e6 x 5000 = 5000000000, which a 32-bit integer cannot hold.
    EXPECT_EQ (LeadingSilenceAnalyser::getWindow ((juce::int64) 1 << 40, 1.0e6), (juce::int64) 5000000000LL);
    EXPECT_EQ (LeadingSilenceAnalyser::getWindow (1000, 0.0), 0);
}
