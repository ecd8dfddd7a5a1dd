/*
 * Tests the resampler on inputs computed from the sample index, so the right output follows from
 * arithmetic and the source's read count shows how much input was used. Ratio 1 must give the
 * input back exactly; other ratios are judged by input consumed, the slope of a ramp and the zero
 * crossings of a sine, with room for the low-pass to settle. The last test covers use before
 * preparing, flushing and ratios that make no sense.
 */
#include "engine/dsp/RealtimeResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace
{
// Produces signal (channel, index) and counts what has been read.
struct SignalSource : juce::AudioSource
{
    explicit SignalSource (std::function<float (int, juce::int64)> fn) : signal (std::move (fn)) {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
            for (int i = 0; i < info.numSamples; ++i)
                info.buffer->setSample (c, info.startSample + i, signal (c, read + i));
        // Advanced once per call, after both channels are written, so that they are computed from
        // the same indices.
        read += info.numSamples;
    }

    std::function<float (int, juce::int64)> signal;
    juce::int64 read = 0;
};

// Channel 1 mirrors channel 0, so swapped or mixed channels show. At ratio r the output should
// climb by 0.001 * r per sample.
float slowRamp (int channel, juce::int64 i)
{
    return (float) (channel == 0 ? 0.001 * (double) i : -0.001 * (double) i);
}

// Zero counts as positive, so -1, 0, 1 is one crossing and not two. The first pair compared is
// `from` and the sample after it, which lets callers skip the filter's settling.
int zeroCrossings (const juce::AudioBuffer<float>& buffer, int from)
{
    int crossings = 0;
    for (int i = from + 1; i < buffer.getNumSamples(); ++i)
        crossings += (buffer.getSample (0, i - 1) < 0.0f) != (buffer.getSample (0, i) < 0.0f);
    return crossings;
}
} // namespace

TEST (RealtimeResampler, RatioOnePassesTheInputThrough)
{
    // Whole numbers this small are exact in float, so the test can ask for equality. The period of
    // 97 does not line up with blocks of 64, so a repeated or dropped block shows.
    SignalSource input ([] (int c, juce::int64 i) { return (float) (c * 1000 + i % 97); });
    RealtimeResampler resampler (&input, 2);
    resampler.prepareToPlay (64, 44100.0);
    resampler.setResamplingRatio (1.0);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int block = 0; block < 3; ++block)
    {
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (c, i), (float) (c * 1000 + (block * 64 + i) % 97)) << block << ", " << i;
    }

    EXPECT_LE (input.read, 3 * 64 + 3); // reads only a few samples ahead
}

TEST (RealtimeResampler, RatioIsInputSamplesPerOutputSample)
{
    for (const double ratio : { 0.5, 2.0, 3.7, 20.0 })
    {
        SCOPED_TRACE (testing::Message() << "ratio " << ratio);
        SignalSource input (slowRamp);
        RealtimeResampler resampler (&input, 2);
        resampler.prepareToPlay (64, 44100.0);
        resampler.setResamplingRatio (ratio);

        juce::AudioBuffer<float> buffer (2, 64);
        for (int block = 0; block < 8; ++block)
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));

        const double outputs = 8 * 64;
        // Ratio 0.5 should use 256 input samples for the 512 outputs, ratio 20 should use 10240;
        // the 4 leaves room for the look-ahead.
        EXPECT_NEAR ((double) input.read, outputs * ratio, 4.0);

        // Once the low-pass has settled, a ramp comes out as a ramp of the new slope.
        const double slope = buffer.getSample (0, 63) - buffer.getSample (0, 62);
        EXPECT_NEAR (slope, 0.001 * ratio, 0.0001 * ratio);
        EXPECT_NEAR (buffer.getSample (1, 63), -buffer.getSample (0, 63), 1e-4);
    }
}

TEST (RealtimeResampler, ChangesThePitchOfASine)
{
    SignalSource input ([] (int, juce::int64 i) { return (float) std::sin (2.0 * std::numbers::pi * 441.0 * (double) i / 44100.0); });
    RealtimeResampler resampler (&input, 1);
    resampler.prepareToPlay (4410, 44100.0);

    juce::AudioBuffer<float> buffer (1, 4410); // 0.1 s
    resampler.setResamplingRatio (2.0);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    // 882 Hz over 0.1 s is 88 whole cycles with two crossings each, 176, scaled to the 4310
    // samples left after skipping 100: about 172.
    EXPECT_NEAR (zeroCrossings (buffer, 100), 2 * 88 * (4310.0 / 4410.0), 3); // 882 Hz

    // Clears what the first ratio left behind. The source is not rewound, so the sine goes on at a
    // later phase, which neither the crossings nor the magnitude depend on.
    resampler.flushBuffers();
    resampler.setResamplingRatio (0.5);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_NEAR (zeroCrossings (buffer, 100), 2 * 22 * (4310.0 / 4410.0), 2); // 220.5 Hz
    EXPECT_NEAR (buffer.getMagnitude (0, 200, 4000), 1.0f, 0.05f);
}

TEST (RealtimeResampler, FlushStartsAfreshAndOddRatiosAreSafe)
{
    // Each sample is its own index, so at ratio 1 an output value tells which input sample it came
    // from.
    SignalSource input ([] (int, juce::int64 i) { return (float) i; });
    RealtimeResampler resampler (&input, 1);

    juce::AudioBuffer<float> buffer (1, 16);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer)); // not prepared: silence
    EXPECT_EQ (buffer.getMagnitude (0, 0, 16), 0.0f);

    resampler.prepareToPlay (16, 48000.0);
    resampler.setResamplingRatio (1.0);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    resampler.flushBuffers();
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    // 18 also shows that the call before preparing read no input, or the index would be higher.
    EXPECT_EQ (buffer.getSample (0, 0), (float) (16 + 2)); // the look-ahead of the first block was dropped

    // There is no flush between these, so each ratio starts from the state the one before it left.
    for (const double ratio : { 0.0, 1.0e6, -3.0, std::nan ("") })
    {
        resampler.setResamplingRatio (ratio);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 0, 16))) << ratio;
    }
}
