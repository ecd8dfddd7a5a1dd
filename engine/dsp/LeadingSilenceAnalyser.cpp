/*
 * Scans each channel for its first sample above the threshold and keeps the earliest index found.
 * run must be called before getResult has an answer, which stays empty when the window holds
 * nothing audible.
 */
#include "engine/dsp/LeadingSilenceAnalyser.h"

#include <cmath>
#include <limits>

LeadingSilenceAnalyser::LeadingSilenceAnalyser (juce::dsp::AudioBlock<const float> blockToExamine, double rate)
    : block (blockToExamine), sampleRate (rate)
{
}

juce::int64 LeadingSilenceAnalyser::getWindow (juce::int64 numFrames, double rate) noexcept
{
    // round (rate x 5000) exceeds 32 bits at ordinary rates; count in 64 bits.
    const double limit = std::nearbyint (rate * 5000.0);

    // Negated so that a NaN rate gives an empty window too.
    if (! (limit > 0.0))
        return 0;

    // Converting a double this large to int64 would be undefined, so the block's length alone
    // decides.
    if (limit >= (double) std::numeric_limits<juce::int64>::max())
        return juce::jmax ((juce::int64) 0, numFrames);

    return juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, numFrames), (juce::int64) limit);
}

void LeadingSilenceAnalyser::run()
{
    result.reset();
    const auto window = getWindow ((juce::int64) block.getNumSamples(), sampleRate);
    // Indices are reported as int; a window past that range cannot hold a larger answer.
    const int count = (int) juce::jmin (window, (juce::int64) std::numeric_limits<int>::max());

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        const int first = findFirstAudibleSample (block.getChannelPointer (channel), count);

        // A silent channel's -1 is skipped; first hits at 40 and 12 give 12.
        if (first >= 0 && (! result.has_value() || first < *result))
            result = first;
    }
}

int findFirstAudibleSample (const float* samples, int count) noexcept
{
    // The comparison is strict, so a sample exactly at the threshold still counts as silence.
    for (int i = 0; i < count; ++i)
        if (std::abs (samples[i]) > LeadingSilenceAnalyser::threshold)
            return i;

    return -1;
}
