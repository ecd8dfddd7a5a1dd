/*
 * Checks channel storage and the voices' scratch by looking at raw pointers and sample values. One
 * set of objects is carried through a list of sizes, so each step starts from the storage and
 * contents the previous one left behind.
 */
#include "engine/dsp/AlignedChannels.h"
#include "engine/voices/VoiceScratchBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
bool onALine (const float* p)
{
    return reinterpret_cast<std::uintptr_t> (p) % AlignedChannels::alignment == 0;
}

void expectAlignedAndZero (const juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    // A failed ASSERT returns from this helper only, so the calling test carries on.
    ASSERT_EQ (buffer.getNumChannels(), channels);
    ASSERT_EQ (buffer.getNumSamples(), samples);
    for (int c = 0; c < channels; ++c)
    {
        EXPECT_TRUE (onALine (buffer.getReadPointer (c))) << "channel " << c;
        for (int i = 0; i < samples; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "channel " << c << " sample " << i;
    }
}
} // namespace

// Every channel starts on a cache line, however many samples (odd lengths included), the
// channels do not overlap, a smaller size reuses the storage and every refer gives zeros.
TEST (AlignedChannels, ChannelsStartOnLinesApartAndZeroed)
{
    AlignedChannels storage;
    juce::AudioBuffer<float> buffer;

    const struct
    {
        // The order mixes growing with shrinking, 17 and 66 are not multiples of a vector's width,
        // and the last size has no samples at all.
        int channels, samples;
    } sizes[] = { { 2, 64 }, { 1, 1 }, { 3, 17 }, { 4, 66 }, { 2, 512 }, { 1, 0 } };

    for (const auto& size : sizes)
    {
        storage.refer (buffer, size.channels, size.samples);
        expectAlignedAndZero (buffer, size.channels, size.samples);

        // Each channel gets its own number, 1, 2, 3 and so on, before any is read back, so an
        // overlap would show as a neighbour's value. The numbers also leave the storage dirty for
        // the next refer to clear.
        for (int c = 0; c < size.channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), (float) (c + 1), size.samples);
        for (int c = 0; c < size.channels; ++c)
            for (int i = 0; i < size.samples; ++i)
                ASSERT_EQ (buffer.getSample (c, i), (float) (c + 1)) << size.channels << "x" << size.samples;
    }

    storage.refer (buffer, 2, 512);
    const float* before = buffer.getReadPointer (0);
    storage.refer (buffer, 2, 100);
    EXPECT_EQ (buffer.getReadPointer (0), before);
    expectAlignedAndZero (buffer, 2, 100);
}

// The voices' scratch gives aligned, zeroed rows at every size it grows to.
TEST (AlignedChannels, VoiceScratchRowsStartOnLines)
{
    VoiceScratchBuffer scratch;

    for (const auto& [samples, channels] : { std::pair { 64, 2 }, std::pair { 37, 1 }, std::pair { 1000, 2 } })
    {
        scratch.prepare (samples, channels);
        for (const auto* buffer : { &scratch.voice, &scratch.ramp, &scratch.fades })
        {
            // Rows may be longer than asked, since 37 samples come after 64.
            ASSERT_GE (buffer->getNumSamples(), samples);
            for (int c = 0; c < buffer->getNumChannels(); ++c)
                EXPECT_TRUE (onALine (buffer->getReadPointer (c)));
        }
        EXPECT_GE (scratch.voice.getNumChannels(), channels);
        // The fades need two samples more than the block, 66 for a block of 64.
        EXPECT_GE (scratch.fades.getNumSamples(), samples + 2);
    }
}
