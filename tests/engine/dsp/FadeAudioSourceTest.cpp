#include "engine/dsp/FadeAudioSource.h"
#include "engine/dsp/ShapeEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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

// A voice's fades over a whole sound in blocks of random sizes and starts within the buffer, on
// one to three channels: each block bit for bit what the plain four-lane render of the envelope
// gives it, through flat stretches (their products taken eight at a time) and curves alike.
TEST (FadeAudioSource, RandomBlocksGiveThePlainRenderBitForBit)
{
    juce::Random random (5150);

    for (int run = 0; run < 60; ++run)
    {
        const float length = 0.01f + random.nextFloat() * 0.3f;
        const float k = 0.3f + random.nextFloat() * 1.5f;
        const double peak = random.nextDouble() * 0.2 * length;
        const MSEGEnvelope<4> envelopes[] = {
            makeShapeEnvelope (random.nextDouble(), length),
            { { { { 0.0, k, 1.0 }, { peak, k, 3.0 }, { length, 1.0f, 1.0 }, { length, 1.0f, 1.0 } } } },
            { { { { 0.0, 1.0f, 1.0 }, { length - std::min (length, 0.005f), 1.0f, 2.5 }, { length, 0.0f, 1.0 }, { length, 0.0f, 1.0 } } } },
        };
        const auto& envelope = envelopes[run % 3];
        const double rate = random.nextBool() ? 44100.0 : 48000.0;
        const int channels = 1 + random.nextInt (3);

        FadeAudioSource<4> fade;
        fade.envelope = envelope;
        fade.sampleRate = rate;
        fade.prepareFlatStretch();

        juce::AudioBuffer<float> block (channels, 600);
        std::vector<float> expected (600);

        for (int position = 0; position < (int) ((length + 0.01) * rate);)
        {
            const int start = random.nextInt (40), n = 1 + random.nextInt (random.nextInt (6) == 0 ? 500 : 70);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, random.nextFloat() - 0.5f);
            juce::AudioBuffer<float> before (block);

            fade.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, start, n));

            for (int c = 0; c < channels; ++c)
            {
                std::copy (before.getReadPointer (c), before.getReadPointer (c) + block.getNumSamples(), expected.begin());
                float* at = expected.data() + start;
                envelope.renderRange (&at, 1, (std::uint64_t) n, position / rate, (position + (double) n) / rate, false);
                ASSERT_EQ (std::memcmp (block.getReadPointer (c), expected.data(), sizeof (float) * expected.size()), 0)
                    << "run " << run << ", channel " << c << ", " << n << " samples at " << position;
            }

            position += n;
            ASSERT_EQ (fade.position, position);
        }
    }
}

// Blocks inside a curved segment keep its constants from block to block. Random envelopes (every
// law with its own arithmetic and the series, flat and zero-length segments, times out of order
// now and then), rates, block sizes, starts in the buffer and channel counts past one group of
// eight; the points or the rate change under the fade at random blocks. Every block, and every
// run of gains taken, bit for bit what the envelope's own render gives it from scratch.
TEST (FadeAudioSource, KeptSegmentsGiveTheEnvelopesRenderBitForBit)
{
    using Envelope = MSEGEnvelope<5>;
    juce::Random random (2718);
    constexpr std::array<double, 8> curves { 1.0, 2.0, 3.0, 0.5, 2.5, 3.35, 0.8, 0.3 };
    constexpr std::array<double, 3> rates { 44100.0, 48000.0, 96000.0 };
    constexpr int size = 700;

    const auto randomPoint = [&] (double time) {
        const float value = random.nextInt (4) == 0 ? 0.7f : random.nextInt (3) == 0 ? 0.0f : random.nextFloat() * 2.0f;
        return Envelope::Point { time, value, curves[(std::size_t) random.nextInt ((int) curves.size())] };
    };

    for (int run = 0; run < 300; ++run)
    {
        double rate = rates[(std::size_t) random.nextInt ((int) rates.size())];
        const bool onSamples = random.nextBool();
        Envelope envelope;
        double t = random.nextDouble() * 0.002;
        for (auto& point : envelope.points)
        {
            point = randomPoint (onSamples ? std::round (t * rate) / rate : t);
            t += random.nextInt (6) == 0 ? 0.0 : random.nextDouble() * 0.02;
        }
        if (random.nextInt (10) == 0)
            std::swap (envelope.points[1].time, envelope.points[3].time);

        const int channels = 1 + (random.nextInt (4) == 0 ? random.nextInt (11) : random.nextInt (2));
        FadeAudioSource<5> fade;
        fade.envelope = envelope;
        fade.sampleRate = rate;
        if (random.nextBool())
            fade.prepareFlatStretch();

        juce::AudioBuffer<float> block (channels, size), expected (channels, size);
        std::vector<float> gains (size), expectedGains (size);
        const int total = (int) ((t + 0.004) * rate);

        for (int position = 0; position < total;)
        {
            const int start = random.nextInt (40), n = 1 + random.nextInt (random.nextInt (6) == 0 ? size - 41 : 70);

            // One field of one point at a time: a change to any of them must show, a zero's sign
            // (the sign of the products) included.
            if (random.nextInt (40) == 0)
            {
                auto& point = fade.envelope.points[(std::size_t) random.nextInt (5)];
                const auto other = randomPoint (point.time + (random.nextDouble() - 0.5) * 0.002);
                switch (random.nextInt (3))
                {
                    case 0: point.time = other.time; break;
                    case 1: point.value = point.value == 0.0f && random.nextBool() ? -point.value : other.value; break;
                    default: point.curve = other.curve; break;
                }
            }
            if (random.nextInt (80) == 0)
                fade.sampleRate = rate = rates[(std::size_t) random.nextInt ((int) rates.size())];

            const double t0 = position / rate, t1 = (position + (double) n) / rate;

            if (random.nextInt (4) == 0)
            {
                std::fill (expectedGains.begin(), expectedGains.end(), 1.0f);
                fade.envelope.renderRange (expectedGains.data(), (std::uint64_t) n, t0, t1);
                fade.takeGains (gains.data(), n);
                ASSERT_EQ (std::memcmp (gains.data(), expectedGains.data(), sizeof (float) * (std::size_t) n), 0)
                    << "run " << run << ", gains of " << n << " at " << position;
            }
            else
            {
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < size; ++i)
                        block.setSample (c, i, random.nextFloat() - 0.5f);
                expected.makeCopyOf (block);

                fade.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, start, n));

                std::vector<float*> at;
                for (int c = 0; c < channels; ++c)
                    at.push_back (expected.getWritePointer (c, start));
                fade.envelope.renderRange (at.data(), channels, (std::uint64_t) n, t0, t1);

                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ (std::memcmp (block.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * size), 0)
                        << "run " << run << ", channel " << c << " of " << channels << ", " << n << " samples at " << position;
            }

            position += n;
            ASSERT_EQ (fade.position, position);
        }
    }
}
