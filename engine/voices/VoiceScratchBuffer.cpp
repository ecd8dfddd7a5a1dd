#include "engine/voices/VoiceScratchBuffer.h"

void VoiceScratchBuffer::resize (int numSamples, int numChannels)
{
    preparedSamples = numSamples;
    preparedChannels = numChannels;
    numChannels = juce::jmax (1, numChannels);

    if (numSamples > voice.getNumSamples() || numChannels > voice.getNumChannels())
        voice.setSize (juce::jmax (numChannels, voice.getNumChannels()), juce::jmax (numSamples, voice.getNumSamples()), false, true, true);

    if (numSamples > ramp.getNumSamples())
        ramp.setSize (1, numSamples, false, true, true);

    if (numSamples + 2 > fades.getNumSamples())
        fades.setSize (numFadeRows, numSamples + 2, false, true, true);
}
