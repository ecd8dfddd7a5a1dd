#include "engine/dsp/FadeAudioSource.h"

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
    fade.envelope.points = { { { 0.0, 1.0f, 1.0 }, { duration - 0.005, 1.0f, 2.5 }, { duration, 0.0f, 1.0 } } };

    fade.prepareToPlay (16, 1000.0);
    EXPECT_EQ (ones.prepared, 1);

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

// Blocks inside a flat stretch skip the envelope's evaluation; every block must still get
// exactly what evaluating the envelope over it gives, at the stretch's edges too, and a
// changed envelope or rate must not reuse an old stretch.
TEST (FadeAudioSource, FlatStretchesGiveWhatTheEnvelopeGives)
{
    using Envelope = MSEGEnvelope<4>;
    const struct
    {
        double rate;
        Envelope envelope;
    } cases[] = {
        { 48000.0, { { { { 0.0, 0.0f, 1.0 }, { 0.0, 1.0f, 1.0 }, { 0.01, 1.0f, 2.0 }, { 0.02, 0.0f, 1.0 } } } } },
        { 44100.0, { { { { 0.001, 0.5f, 1.0 }, { 0.003, 0.5f, 1.0 }, { 0.0031, 0.8f, 3.0 }, { 0.0075, 0.8f, 1.0 } } } } },
        { 1000.0, { { { { 0.0, 0.7f, 1.0 }, { 0.005, 0.7f, 1.0 }, { 0.005, 0.2f, 1.0 }, { 0.012, 0.2f, 1.0 } } } } },
        { 96000.0, { { { { 0.0, 1.0f, 1.0 }, { 0.00052, 0.3f, 0.6 }, { 0.0009, 0.3f, 1.0 }, { 0.0009, 1.0f, 1.0 } } } } },
    };

    Ones ones;
    FadeAudioSource<4> fade;
    fade.input = &ones;

    for (const auto& c : cases)
        for (int blockSize : { 1, 7, 32, 64 })
        {
            fade.sampleRate = c.rate;
            fade.envelope = c.envelope;
            fade.position = 0;
            juce::AudioBuffer<float> out (2, blockSize), expected (2, blockSize);

            for (int block = 0; block * blockSize < (int) (0.03 * c.rate); ++block)
            {
                // Halfway, the envelope changes under the same positions.
                if (block == 40)
                    fade.envelope.points[1].value *= 0.5f;

                const int position = fade.position;
                fade.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, blockSize));

                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (expected.getWritePointer (ch), 1.0f, blockSize);
                float* channels[] = { expected.getWritePointer (0), expected.getWritePointer (1) };
                fade.envelope.renderRange (channels, 2, (std::uint64_t) blockSize, position / c.rate, (position + (double) blockSize) / c.rate);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << c.rate << " block " << blockSize << " at " << position + i;
            }
        }
}
