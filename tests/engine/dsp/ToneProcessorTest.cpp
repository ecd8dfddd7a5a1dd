/*
 * Runs short sine and noise blocks through ToneProcessor and compares the output with a dry copy
 * or a level limit. A processor is prepared, given its tone and mapping frequencies, and then
 * reset, so that it starts at that tone. Later process calls carry the wanted tone, and a change
 * away from the current one is smoothed. The tests cover setup values, the exact neutral bypass,
 * both directions of that smoothing, and filter limits at low sample rates.
 */
#include "engine/dsp/ToneProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
juce::dsp::ProcessSpec spec (double sampleRate, juce::uint32 blockSize = 512, juce::uint32 channels = 2)
{
    return { sampleRate, blockSize, channels };
}

// The tone and frequencies are set before reset, so the first block already runs at the given tone
// instead of gliding towards it.
ToneProcessor preparedAt (double sampleRate, float tone = 0.5f, juce::uint32 blockSize = 512)
{
    ToneProcessor processor;
    processor.prepare (spec (sampleRate, blockSize));
    processor.getState().tone = tone;
    processor.getMapping().setFrequencies (40.0, 400.0, 4000.0, 10000.0);
    processor.reset();
    return processor;
}

// The offset is the number of samples already played. Passing block * length keeps the sine
// continuous across blocks, so no phase jump adds a click that a filter would let through.
void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, int offset = 0)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (float) (0.5 * std::sin (2.0 * std::numbers::pi * frequency * (i + offset) / sampleRate)));
}

float peak (const juce::AudioBuffer<float>& buffer, int channel, int from)
{
    return buffer.getMagnitude (channel, from, buffer.getNumSamples() - from);
}
} // namespace

TEST (ToneProcessor, PrepareSetsTheUpdateIntervalAndTheNotchChannels)
{
    // The interval is one millisecond in samples, rounded: 44.1 becomes 44, while both 1.5 and 2.5
    // become 2.
    const struct { double sampleRate; int interval; } cases[] = {
        { 44100.0, 44 }, { 48000.0, 48 }, { 96000.0, 96 }, { 1500.0, 2 }, { 2500.0, 2 }, // ties to even
    };

    for (const auto& c : cases)
    {
        ToneProcessor processor;
        processor.prepare (spec (c.sampleRate));
        EXPECT_EQ (processor.getUpdateInterval(), c.interval) << c.sampleRate;
        EXPECT_EQ (processor.getNotch().getSmoothingSamples(), (int) (0.15 * c.sampleRate));
    }

    // The notch handles at most two channels, so a third one does not raise its count.
    for (const juce::uint32 channels : { 1u, 2u, 3u })
    {
        ToneProcessor processor;
        processor.prepare (spec (44100.0, 512, channels));
        EXPECT_EQ (processor.getNotch().getNumChannels(), channels == 1 ? 1 : 2);
    }
}

TEST (ToneProcessor, NeutralToneIsAnExactBypass)
{
    auto processor = preparedAt (44100.0);
    juce::AudioBuffer<float> settle (2, 512);
    fillSine (settle, 3000.0, 44100.0);
    processor.process (settle, 2, 512, 0.5f);

    // Also for a block longer than the processor was prepared for.
    for (const int length : { 512, 300, 2000 })
    {
        juce::AudioBuffer<float> buffer (2, length);
        fillSine (buffer, 3000.0, 44100.0);
        // process works in place, so the dry signal must be copied first.
        juce::AudioBuffer<float> dry (buffer);

        processor.process (buffer, 2, length, 0.5f);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), dry.getSample (channel, i)) << length << " samples, at " << i;
    }
}

// A note's start must not depend on the voice it lands on: a fresh voice and one whose last note
// was filtered both play a neutral note dry from its first sample, on the voice's dry path.
TEST (ToneProcessor, ANeutralNoteIsDryFromItsFirstSampleWhateverTheVoicePlayedBefore)
{
    // The same processor plays both notes without a second prepare, so reset alone has to clear
    // what the earlier note left in the filters.
    const struct
    {
        const char* what;
        float previousTone; // < 0: no earlier note
    } cases[] = { { "a fresh voice", -1.0f }, { "after a neutral note", 0.5f }, { "after a dark note", 0.0f }, { "after a bright note", 1.0f } };

    for (const auto& c : cases)
    {
        ToneProcessor processor;
        processor.prepare (spec (48000.0));
        processor.getMapping().setFrequencies (40.0, 400.0, 4000.0, 10000.0);

        juce::AudioBuffer<float> buffer (2, 512);
        if (c.previousTone >= 0.0f)
        {
            processor.getState().tone = c.previousTone;
            processor.reset();
            for (int block = 0; block < 4; ++block)
            {
                fillSine (buffer, 3000.0, 48000.0, block * 512);
                processor.process (buffer, 2, 512, c.previousTone);
            }
        }

        processor.getState().tone = 0.5f;
        processor.reset();
        // This is asked before any block is processed: the dry path must be open right after
        // reset.
        EXPECT_TRUE (processor.passesDry (0.5f)) << c.what;

        fillSine (buffer, 3000.0, 48000.0);
        const juce::AudioBuffer<float> dry (buffer);
        processor.process (buffer, 2, 512, 0.5f);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), dry.getSample (channel, i)) << c.what << ", at " << i;
    }
}

TEST (ToneProcessor, LeavingNeutralGlidesOver20Milliseconds)
{
    auto processor = preparedAt (44100.0);
    juce::AudioBuffer<float> buffer (2, 441); // 10 ms

    fillSine (buffer, 5000.0, 44100.0);
    processor.process (buffer, 2, 441, 0.0f);
    // After 10 ms the 20 ms glide is halfway, so the tone must lie strictly between 0.5 and 0.
    EXPECT_TRUE (processor.isGliding());
    EXPECT_GT (processor.getMapping().tone, 0.0f);
    EXPECT_LT (processor.getMapping().tone, 0.5f);

    // Three more blocks bring the total to 40 ms, so the last one starts after the glide has ended
    // and shows only the settled filter.
    for (int block = 1; block < 4; ++block)
    {
        fillSine (buffer, 5000.0, 44100.0, block * 441);
        processor.process (buffer, 2, 441, 0.0f);
    }

    EXPECT_FALSE (processor.isGliding());
    EXPECT_EQ (processor.getMapping().tone, 0.0f);
    EXPECT_FLOAT_EQ (processor.getMapping().lowPassHz, 40.0f);
    // The input peaks at 0.5, so this limit asks for a drop to 1 percent.
    EXPECT_LT (peak (buffer, 0, 0), 0.005f); // 5 kHz far above a 40 Hz low-pass
    EXPECT_LT (peak (buffer, 1, 0), 0.005f);

    // Tone 1: a 10 kHz high-pass removes a 100 Hz tone.
    auto bright = preparedAt (44100.0, 1.0f);
    // This processor was reset at tone 1, so no glide is involved. The earlier blocks let the
    // filter's starting transient die away before the last one is measured.
    for (int block = 0; block < 4; ++block)
    {
        fillSine (buffer, 100.0, 44100.0, block * 441);
        bright.process (buffer, 2, 441, 1.0f);
    }
    EXPECT_LT (peak (buffer, 0, 0), 0.01f);
}

TEST (ToneProcessor, ReturningToNeutralCrossfadesToDryOver3Milliseconds)
{
    auto processor = preparedAt (44100.0, 0.0f);
    juce::AudioBuffer<float> buffer (1, 441);

    for (int block = 0; block < 3; ++block)
    {
        fillSine (buffer, 5000.0, 44100.0, block * 441);
        processor.process (buffer, 1, 441, 0.0f);
    }

    fillSine (buffer, 5000.0, 44100.0, 3 * 441);
    juce::AudioBuffer<float> dry (buffer);
    processor.process (buffer, 1, 441, 0.5f);

    const int fade = 132; // round (0.003 * 44100)
    // The offset of 1323 samples is exactly 150 cycles, so sample 0 is a zero crossing and tells
    // nothing. At sample 1 the dry signal is already about 0.33, well above the limit.
    EXPECT_LT (std::abs (buffer.getSample (0, 1)), 0.05f); // still the filtered signal
    for (int i = fade; i < 441; ++i)
        ASSERT_EQ (buffer.getSample (0, i), dry.getSample (0, i)) << i;

    // The dry share may grow no faster than a straight line. Halfway, at sample 66, a dry peak of
    // 0.5 allows 0.25 plus 0.05, the margin left for the filtered signal.
    for (int i = 0; i < fade; ++i)
        ASSERT_LE (std::abs (buffer.getSample (0, i)), std::abs (dry.getSample (0, i)) * ((float) i / fade) + 0.05f) << i;
}

TEST (ToneProcessor, FilterFrequenciesStayBelowHalfTheSampleRate)
{
    // The low-pass is pinned at 22000 Hz and the high-pass may reach its maximum: both lie at
    // or above half of these rates.
    const struct { double sampleRate; float tone; double highPassMaxHz; } cases[] = {
        { 44100.0, 0.4f, 10000.0 }, { 22050.0, 0.4f, 10000.0 }, { 22050.0, 1.0f, 16000.0 }, { 16000.0, 0.7f, 10000.0 },
    };

    for (const auto& c : cases)
    {
        ToneProcessor processor;
        processor.prepare (spec (c.sampleRate, 256, 1));
        processor.getState().tone = c.tone;
        processor.getMapping().setFrequencies (40.0, 400.0, 4000.0, c.highPassMaxHz);
        processor.reset();
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, tone " << c.tone);

        // A fixed seed repeats the same noise on each run.
        juce::Random random (7);
        juce::AudioBuffer<float> buffer (1, 256);
        float largest = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, random.nextFloat() - 0.5f);

            processor.process (buffer, 1, 256, c.tone);
            largest = std::max (largest, buffer.getMagnitude (0, 0, 256));
        }

        // Noise within 0.5 of zero runs for 10240 samples, long enough for an unstable filter to
        // grow far past this limit.
        EXPECT_LT (largest, 10.0f);
        EXPECT_TRUE (std::isfinite (largest));

        // At 22050 Hz the limit is 10804.5 Hz, so it replaces both the 22000 Hz low-pass and a
        // 16000 Hz high-pass. At 16000 Hz and tone 0.7 only the low-pass is cut, to 7840 Hz, as
        // the high-pass sits at 67 Hz.
        const float limit = (float) (0.49 * c.sampleRate);
        const auto& mapping = processor.getMapping();
        // Coefficients are compared exactly, so the processor must design its filter from the same
        // limited frequency.
        EXPECT_EQ (processor.getLowPass().getCoefficients().g, TptFilter::design (c.sampleRate, std::min (mapping.lowPassHz, limit)).g);
        EXPECT_EQ (processor.getHighPass().getCoefficients().g, TptFilter::design (c.sampleRate, std::min (mapping.highPassHz, limit)).g);
        EXPECT_LE (processor.getNotch().getTargetParameters().frequency, limit);
    }
}
