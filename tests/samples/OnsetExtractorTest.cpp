/*
 * Checks that onset detection finds the hits of synthetic drum loops, finds nothing in unsuitable
 * input and ends early when asked, then runs whole extractors on a thread pool. The loops are
 * built with bursts at chosen frames, so the onsets found can be compared with what was put in. An
 * extractor is connected to before it is started; its result arrives through the message loop,
 * which the tests pump unless start() itself waited. Each getInstance() of the shared pool is
 * paired with one release().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "samples/OnsetExtractor.h"
#include "samples/UIProcessingThreadPool.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::WavFixtures;

namespace
{
// Runs a detection that is never asked to stop, so a false return counts as a failure here.
std::vector<int> detect (const juce::AudioBuffer<float>& b, double rate)
{
    std::vector<int> found;
    EXPECT_TRUE (OnsetExtractor::detect (b, b.getNumSamples(), rate, [] { return false; }, found));
    return found;
}

// Decaying noise hits, like a drum loop.
juce::AudioBuffer<float> hits (int channels, double rate, double seconds, const std::vector<int>& positions)
{
    const int frames = (int) (rate * seconds);
    auto b = WavFixtures::noiseBursts (channels, frames, positions, (int) (rate * 0.12), 0.9f, 7);
    // The 30 ms decay takes a burst down to about 0.018 at its 120 ms end, so only a small step is
    // left where it is cut. A burst near the end of the buffer is clipped: in the half-second case
    // below, 20000 + 5292 lies past the 22050 frames.
    for (auto p : positions)
        for (int i = p; i < std::min (frames, p + (int) (rate * 0.12)); ++i)
            for (int c = 0; c < channels; ++c)
                b.setSample (c, i, b.getSample (c, i) * std::exp (-(float) (i - p) / (float) (rate * 0.03)));
    return b;
}
} // namespace

TEST (OnsetExtractor, FindsEveryBurstOfADrumLoop)
{
    const double rate = 44100.0;
    std::vector<int> positions;
    // Hits from 0.1 s to 3.25 s: the last 120 ms burst still ends well inside the 4 s buffer.
    for (int k = 0; k < 8; ++k)
        positions.push_back ((int) (rate * (0.1 + 0.45 * k)));

    for (int channels : { 1, 2 })
    {
        const auto found = detect (hits (channels, rate, 4.0, positions), rate);
        // A wrong count has to end the test here, because the loop below pairs onsets and
        // positions by index.
        ASSERT_EQ (found.size(), positions.size()) << channels << " channels";
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_LE (std::abs (found[k] - positions[k]), (int) (rate * 0.010)) << "onset " << k;
        EXPECT_TRUE (std::is_sorted (found.begin(), found.end()));
    }
}

TEST (OnsetExtractor, TooShortTooLongOrDegenerateInputsFindNothing)
{
    const double rate = 44100.0;
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> samples;
        // The rate given to detect(). The buffers are built at a valid rate, so a zero or negative
        // one comes with ordinary audio.
        double rate;
    };
    const std::vector<Case> cases {
        { "half a second", hits (1, rate, 0.5, { 0, 10000, 20000 }), rate },
        { "forty seconds", hits (1, rate, 40.0, { 0, 100000, 200000, 300000 }), rate },
        { "silence", WavFixtures::silence (1, (int) rate * 3), rate },
        { "steady sine", WavFixtures::sine (1, (int) rate * 3, 440.0, rate), rate },
        { "zero rate", hits (1, rate, 4.0, { 0, 40000, 80000 }), 0.0 },
        { "negative rate", hits (1, rate, 4.0, { 0, 40000, 80000 }), -44100.0 },
        { "two hits only", hits (1, rate, 3.0, { 10000, 70000 }), rate },
        { "no channels", juce::AudioBuffer<float>(), rate },
    };
    for (const auto& c : cases)
    {
        // Starts with a stale entry, so the case passes only if detect() empties the vector. The
        // return value is still true: finding nothing is a completed detection.
        std::vector<int> found { 1 };
        EXPECT_TRUE (OnsetExtractor::detect (c.samples, c.samples.getNumSamples(), c.rate, [] { return false; }, found));
        EXPECT_TRUE (found.empty()) << c.name;
    }
}

TEST (OnsetExtractor, UnusualRatesStayFinite)
{
    // Very low and very high rates push the bin count and the filter designs to their limits.
    for (double rate : { 4000.0, 8000.0, 22050.0, 192000.0, 1.0e6 })
    {
        std::vector<int> positions;
        for (int k = 0; k < 6; ++k)
            positions.push_back ((int) (rate * (0.1 + 0.5 * k)));
        const auto found = detect (hits (1, rate, 3.5, positions), rate);
        // Only the range is checked at these rates, not how many hits are found.
        for (auto p : found)
            EXPECT_TRUE (p >= 0 && p <= (int) (rate * 3.5)) << rate;
    }
}

TEST (OnsetExtractor, StopRequestEndsWithoutResult)
{
    const double rate = 44100.0;
    const auto b = hits (2, rate, 4.0, { 4410, 30000, 60000, 90000 });
    std::vector<int> found;
    // The callback asks to stop at its first call, which must give false and no partial list.
    EXPECT_FALSE (OnsetExtractor::detect (b, b.getNumSamples(), rate, [] { return true; }, found));
    EXPECT_TRUE (found.empty());
}

TEST (OnsetExtractor, DeliversOnTheMessageThreadOrAtOnceWhenWaited)
{
    const double rate = 44100.0;
    std::vector<int> positions;
    for (int k = 0; k < 6; ++k)
        positions.push_back ((int) (rate * (0.1 + 0.5 * k)));
    const auto samples = hits (1, rate, 3.5, positions);

    auto* shared = UIProcessingThreadPool::getInstance();
    {
        OnsetExtractor extractor (&shared->pool, nullptr, samples, rate, samples.getNumSamples());
        int deliveries = 0;
        extractor.extracted.connect ([&] { ++deliveries; });
        // With a wait of 0 ms the result is left to the message loop, so it is pumped below.
        extractor.start (0);
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return deliveries > 0; }, 10000));
        EXPECT_EQ (extractor.getPositions().size(), positions.size());
        // Pumps a little longer, so that a second delivery would have the chance to show up.
        vantor::test::pumpFor (20);
        EXPECT_EQ (deliveries, 1);
    }
    {
        OnsetExtractor extractor (&shared->pool, nullptr, samples, rate, samples.getNumSamples());
        int deliveries = 0;
        extractor.extracted.connect ([&] { ++deliveries; });
        // Waiting delivers inside start(): the count is already 1 before any message is pumped,
        // and no later message may deliver it again.
        const bool atOnce = extractor.start (5000);
        EXPECT_TRUE (atOnce);
        EXPECT_EQ (deliveries, 1);
        vantor::test::pumpFor (20);
        EXPECT_EQ (deliveries, 1);
    }
    UIProcessingThreadPool::release();
}

// A cached extractor can outlive every view: it keeps the views' pool its job runs on.
TEST (OnsetExtractor, KeepsTheViewsPoolItRunsOnAfterItsLastViewWent)
{
    const double rate = 44100.0;
    const auto samples = hits (1, rate, 1.0, { 4410, 22050 });

    auto* shared = UIProcessingThreadPool::getInstance();
    auto extractor = std::make_unique<OnsetExtractor> (&shared->pool, nullptr, samples, rate, samples.getNumSamples());
    extractor->start (0);
    UIProcessingThreadPool::release(); // the last view goes while the job may still run
    // getInstance() added one user and release() took it away, so the one left is the extractor
    // itself.
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 1);

    vantor::test::pumpFor (50);
    extractor.reset(); // removes its job from a pool that still exists
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 0);

    // Declared before its extractor, so the pool is destroyed after it.
    juce::ThreadPool own (1);
    OnsetExtractor elsewhere (&own, nullptr, samples, rate, samples.getNumSamples());
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 0) << "another pool is not held";
}
