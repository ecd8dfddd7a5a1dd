/*
 * Checks how a sample held in memory is read into an audio block: channel mapping, direction,
 * range limits and what is written once the data runs out. Each sample value encodes its channel
 * and index, so an expected number tells exactly which sample was read. Destinations start out
 * filled with a marker value, which separates samples written as silence from samples left
 * untouched. The last test exercises the reversible view directly, without a source's range or
 * read position.
 */
#include "engine/voices/ReversibleBufferView.h"
#include "engine/voices/SampledAudioSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Channel c, sample i holds (c + 1) * 100 + i.
std::shared_ptr<const juce::AudioBuffer<float>> makeSample (int channels, int length)
{
    // The values are small whole numbers, which floats hold exactly, so the tests can compare for
    // equality without a tolerance.
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer->setSample (c, i, (float) ((c + 1) * 100 + i));
    return buffer;
}

// A destination full of stale data.
juce::AudioBuffer<float> staleBuffer (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // makeSample never yields -7, so a -7 left after a read means that the sample was not written.
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), -7.0f, length);
    return buffer;
}

// Vectors let one EXPECT_EQ compare a whole channel and print both sides when it fails.
std::vector<float> channel (const juce::AudioBuffer<float>& buffer, int c, int from = 0)
{
    return { buffer.getReadPointer (c) + from, buffer.getReadPointer (c) + buffer.getNumSamples() };
}

// The sample has to be set before the range: setRange clamps to the sample's length and does
// nothing while there is none. The read position then goes to the start of the range.
std::unique_ptr<SampledAudioSource> sourceOver (std::shared_ptr<const juce::AudioBuffer<float>> sample, bool reversed, int start, int end)
{
    auto source = std::make_unique<SampledAudioSource>();
    source->setSample (std::move (sample), reversed);
    source->setRange (start, end);
    source->setNextReadPosition (start);
    return source;
}
} // namespace

TEST (SampledAudioSource, ChannelMapping)
{
    // Folding to mono averages: two channels give (100 + 200) / 2 = 150 at index 0, four give (100
    // + 200 + 300 + 400) / 4 = 250. With two outputs nothing is mixed, so a third channel is
    // dropped rather than folded in.
    const struct
    {
        int sampleChannels, outputs;
        std::vector<std::vector<float>> expected; // per output channel, three samples from 0
    } cases[] = {
        { 2, 1, { { 150.0f, 151.0f, 152.0f } } },                             // stereo folds to (L + R) / 2
        { 4, 1, { { 250.0f, 251.0f, 252.0f } } },                             // every channel at 1 / 4
        { 1, 2, { { 100.0f, 101.0f, 102.0f }, { 100.0f, 101.0f, 102.0f } } }, // mono feeds both
        { 2, 2, { { 100.0f, 101.0f, 102.0f }, { 200.0f, 201.0f, 202.0f } } },
        { 3, 2, { { 100.0f, 101.0f, 102.0f }, { 200.0f, 201.0f, 202.0f } } }, // extra channels unheard
    };

    for (const auto& c : cases)
    {
        auto source = sourceOver (makeSample (c.sampleChannels, 10), false, 0, 10);
        auto buffer = staleBuffer (c.outputs, 3);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));

        for (int out = 0; out < c.outputs; ++out)
            EXPECT_EQ (channel (buffer, out), c.expected[(std::size_t) out])
                << c.sampleChannels << " channels into " << c.outputs << ", output " << out;
    }
}

TEST (SampledAudioSource, ReadsForwardsAndReversedUpToTheRangeEnd)
{
    // Forwards from 4 to the end 8 of the range: four samples, then silence, and the
    // position stops at the range end.
    auto forwards = sourceOver (makeSample (1, 10), false, 4, 8);
    auto buffer = staleBuffer (1, 8);
    // The block starts at index 2 of the buffer and spans 6 samples, so the first two keep their
    // marker. The four samples of the range follow, and the last two are overwritten with silence.
    forwards->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 2, 6));
    EXPECT_EQ (channel (buffer, 0), (std::vector<float> { -7, -7, 104, 105, 106, 107, 0, 0 }));
    EXPECT_EQ (forwards->getNextReadPosition(), 8);

    // At the range end: only silence, the position stays.
    buffer = staleBuffer (1, 4);
    forwards->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (channel (buffer, 0), (std::vector<float> (4, 0.0f)));
    EXPECT_EQ (forwards->getNextReadPosition(), 8);

    // Reversed, position 0 is the buffer's last sample.
    auto reversed = sourceOver (makeSample (2, 10), true, 0, 10);
    buffer = staleBuffer (2, 4);
    reversed->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (channel (buffer, 0), (std::vector<float> { 109, 108, 107, 106 }));
    EXPECT_EQ (channel (buffer, 1), (std::vector<float> { 209, 208, 207, 206 }));

    // Reversed into mono, ending inside the block.
    auto reversedMono = sourceOver (makeSample (2, 10), true, 7, 10);
    // Reversed position 7 of 10 is index 2, so the first output is (102 + 202) / 2 = 152. Three
    // samples remain before the range ends at 10; the fourth is silence.
    buffer = staleBuffer (1, 4);
    reversedMono->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (channel (buffer, 0), (std::vector<float> { 152, 151, 150, 0 }));
    EXPECT_EQ (reversedMono->getNextReadPosition(), 10);
}

TEST (SampledAudioSource, RangeIsClampedToTheSample)
{
    SampledAudioSource source;
    source.setRange (2, 5); // no sample yet: nothing happens
    EXPECT_EQ (source.getRangeEnd(), 0);
    EXPECT_EQ (source.getTotalLength(), 0);

    source.setSample (makeSample (1, 10), false);
    EXPECT_EQ (source.getTotalLength(), 10);

    // The end is limited to the sample's length, then the start to the end. So 12..40 becomes the
    // empty range 10..10, and 6..4 becomes 4..4 because the start gives way.
    const struct { int start, end, expectedStart, expectedEnd; } cases[] = {
        { 2, 5, 2, 5 }, { 3, 50, 3, 10 }, { 12, 40, 10, 10 }, { 6, 4, 4, 4 },
    };

    // One source serves all cases, so this also shows that each range is clamped against the
    // sample and not against the range before it.
    for (const auto& c : cases)
    {
        source.setRange (c.start, c.end);
        EXPECT_EQ (source.getRangeStart(), c.expectedStart) << c.start << ".." << c.end;
        EXPECT_EQ (source.getRangeEnd(), c.expectedEnd) << c.start << ".." << c.end;
    }
}

TEST (SampledAudioSource, NeverReadsOutsideTheSample)
{
    // A range set for a longer sample stays in place when a shorter one arrives.
    SampledAudioSource source;
    source.setSample (makeSample (1, 100), false);
    source.setRange (0, 100);
    // setSample leaves the range at 0..100 though only 4 samples exist now, so the read itself
    // must stop at the sample's length. Reversing also counts from the new length: position 0 is
    // index 3, value 103.
    source.setSample (makeSample (1, 4), true);
    EXPECT_EQ (source.getNextReadPosition(), 0);

    auto buffer = staleBuffer (1, 8);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (channel (buffer, 0), (std::vector<float> { 103, 102, 101, 100, 0, 0, 0, 0 }));

    // A negative position is raised to 0, so it can't index before the buffer.
    source.setNextReadPosition (-5);
    EXPECT_EQ (source.getNextReadPosition(), 0);

    // Releasing the sample leaves the destination alone.
    source.setSample (nullptr, false);
    buffer = staleBuffer (1, 2);
    // Unlike a read past the range end, which writes silence, a read without a sample writes
    // nothing. A caller that reuses its buffer therefore still finds the old contents in it.
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (channel (buffer, 0), (std::vector<float> { -7, -7 }));
    EXPECT_EQ (source.getTypeName(), "SampledAudioSource");
}

TEST (ReversibleBufferView, CopiesAndAddsInPlaybackDirection)
{
    const auto sample = makeSample (2, 10);

    std::vector<float> out (3, -1.0f);
    // The arguments after the destination are channel, start and count: channel 1 from index 2
    // begins at 202.
    ReversibleBufferView { *sample, false }.copy (out.data(), 1, 2, 3);
    EXPECT_EQ (out, (std::vector<float> { 202, 203, 204 }));

    ReversibleBufferView { *sample, true }.copy (out.data(), 0, 0, 3);
    EXPECT_EQ (out, (std::vector<float> { 109, 108, 107 }));

    out.assign (3, 1.0f);
    // The gain comes before the channel here. Reversed position 2 is index 7, so 107 * 0.5 = 53.5
    // is added to the 1 already there.
    ReversibleBufferView { *sample, true }.add (out.data(), 0.5f, 0, 2, 3);
    EXPECT_EQ (out, (std::vector<float> { 1 + 53.5f, 1 + 53.0f, 1 + 52.5f }));

    // Past the end of the buffer reads as silence.
    out.assign (4, -1.0f);
    // Only indices 8 and 9 exist, and copy overwrites the other two with zeros.
    ReversibleBufferView { *sample, false }.copy (out.data(), 0, 8, 4);
    EXPECT_EQ (out, (std::vector<float> { 108, 109, 0, 0 }));

    out.assign (4, 1.0f);
    // Reversed position 8 is index 1, so 101 and 100 are added. Adding silence changes nothing, so
    // the last two stay at 1, where copy would have cleared them.
    ReversibleBufferView { *sample, true }.add (out.data(), 1.0f, 0, 8, 4);
    EXPECT_EQ (out, (std::vector<float> { 102, 101, 1, 1 }));
}
