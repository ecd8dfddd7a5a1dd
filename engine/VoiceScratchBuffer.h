#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Render scratch shared by the voices of one dispatcher: the voice's samples, a pan ramp and
// the fades' gains of a block mixed in step (a row per fade and one for their product, two samples past the block for
// the resampler's look-ahead). All only grow.
class VoiceScratchBuffer
{
public:
    void prepare (double sampleRate, int numSamples, int numChannels)
    {
        // Nearly every block is prepared as the one before it.
        if (numSamples != preparedSamples || numChannels != preparedChannels || sampleRate != rampRate)
            resize (sampleRate, numSamples, numChannels);
    }

    juce::AudioBuffer<float> voice;
    juce::AudioBuffer<float> ramp;
    juce::AudioBuffer<float> fades;
    static constexpr int numFadeRows = 4;

private:
    void resize (double sampleRate, int numSamples, int numChannels);

    int preparedSamples = -1, preparedChannels = -1;
    // Prepared once per block: the ramp's length at the last rate, kept so it is not recomputed.
    double rampRate = 0.0;
    int rampLengthAtRate = 0;
};
