#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Render scratch shared by the voices of one dispatcher: the voice's samples and a pan ramp.
// Both only grow.
class VoiceScratchBuffer
{
public:
    void prepare (double sampleRate, int numSamples, int numChannels);

    juce::AudioBuffer<float> voice;
    juce::AudioBuffer<float> ramp;

private:
    // Prepared once per block: the ramp's length at the last rate, kept so it is not recomputed.
    double rampRate = 0.0;
    int rampLengthAtRate = 0;
};
