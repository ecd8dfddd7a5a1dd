/*
 * Checks the envelope that the fade multiplies into its input, by feeding it constant ones so that
 * the output samples are the gain itself. One test follows a hold and a curved fall over two
 * blocks, the other puts every point at time zero.
 */
#include "engine/FadeAudioSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A source of constant ones on every channel.
struct Ones : juce::AudioSource
{
    void prepareToPlay (int, double) override { ++prepared; }
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (info.buffer->getWritePointer (channel, info.startSample), 1.0f, info.numSamples);
    }

    int prepared = 0;
};
} // namespace

TEST (FadeAudioSource, EndFadeHoldsThenFallsAlongItsCurve)
{
    Ones ones;
    FadeAudioSource<3> fade;
    fade.input = &ones;
    fade.sampleRate = 1000.0;
    fade.position = 0;

    const double duration = 0.02;
    // Gain stays at 1 until 15 ms, then falls to 0 at 20 ms; the middle point's exponent 2.5
    // shapes the segment that starts there.
    fade.envelope.points = { { { 0.0, 1.0f, 1.0 }, { duration - 0.005, 1.0f, 2.5 }, { duration, 0.0f, 1.0 } } };

    fade.prepareToPlay (16, 1000.0);
    EXPECT_EQ (ones.prepared, 1);

    // At 1000 Hz a frame is 1 ms, so 30 frames run 10 ms past the end and show that the gain stays
    // 0.
    juce::AudioBuffer<float> buffer (2, 30);
    buffer.clear();

    // Two blocks: the position carries the time across them.
    fade.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 12));
    fade.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 12, 18));
    EXPECT_EQ (fade.position, 30);

    for (int i = 0; i < 30; ++i)
    {
        const double t = i / 1000.0;
        const double h = (t - (duration - 0.005)) / 0.005;
        // At sample 17, h is 0.4 and the gain is 0.6 to the power 2.5, about 0.279.
        const double expected = t < duration - 0.005 ? 1.0 : (t < duration ? std::pow (1.0 - h, 2.5) : 0.0);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (buffer.getSample (channel, i), expected, 1e-6) << "sample " << i;
    }
}

TEST (FadeAudioSource, PointsAllAtTimeZeroApplyTheLastValue)
{
    Ones ones;
    FadeAudioSource<4> fade;
    fade.input = &ones;
    fade.sampleRate = 48000.0;
    fade.envelope.points = { { { 0.0, 0.2f, 1.0 }, { 0.0, 0.4f, 1.0 }, { 0.0, 0.6f, 1.0 }, { 0.0, 0.8f, 1.0 } } };

    juce::AudioBuffer<float> buffer (1, 64);
    fade.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));

    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 0.8f);
}
