/*
 * Grows the shared render buffers to fit a block and remembers the request, so that prepare() can
 * skip an unchanged one.
 */
#include "engine/VoiceScratchBuffer.h"

#include <cmath>

void VoiceScratchBuffer::resize (double sampleRate, int numSamples, int numChannels)
{
    // Kept as asked for, before the channel count is raised to 1: otherwise a request for 0
    // channels would look new on every block.
    preparedSamples = numSamples;
    preparedChannels = numChannels;
    numChannels = juce::jmax (1, numChannels);

    if (numSamples > voice.getNumSamples() || numChannels > voice.getNumChannels())
        voice.setSize (juce::jmax (numChannels, voice.getNumChannels()), juce::jmax (numSamples, voice.getNumSamples()), false, true, true);

    if (numSamples + 2 > fades.getNumSamples())
        fades.setSize (numFadeRows, numSamples + 2, false, true, true);

    if (sampleRate != rampRate)
    {
        rampRate = sampleRate;
        // Five milliseconds, which is 240 samples at 48000 Hz.
        rampLengthAtRate = (int) std::nearbyint (0.005 * sampleRate);
    }

    const int rampLength = juce::jmin (numSamples, rampLengthAtRate);

    if (rampLength > ramp.getNumSamples())
        ramp.setSize (1, rampLength, false, true, true);
}
