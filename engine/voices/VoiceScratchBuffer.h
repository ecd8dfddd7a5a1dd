#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/dsp/AlignedChannels.h"

// Render scratch shared by the voices of one dispatcher, for blocks of up to the prepared length:
// the voice's samples, one channel of per-sample gains (a pan ramp, a volume glide) and the fades'
// gains of a block mixed in step (a row per fade and one for their product, two samples past the
// block for the resampler's look-ahead). All only grow.
class VoiceScratchBuffer
{
public:
    void prepare (int numSamples, int numChannels)
    {
        // Nearly every block is prepared as the one before it.
        if (numSamples != preparedSamples || numChannels != preparedChannels)
            resize (numSamples, numChannels);
    }

    juce::AudioBuffer<float> voice;
    juce::AudioBuffer<float> ramp;
    juce::AudioBuffer<float> fades;
    static constexpr int numFadeRows = 4;

private:
    void resize (int numSamples, int numChannels);

    // Each channel on a cache line, for the render loops' vector loads and stores.
    AlignedChannels voiceStorage, rampStorage, fadesStorage;
    int preparedSamples = -1, preparedChannels = -1;
};
