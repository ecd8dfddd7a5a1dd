/*
 * Records the requested size and enlarges whichever shared buffers are too small for it.
 */
#include "engine/voices/VoiceScratchBuffer.h"

void VoiceScratchBuffer::resize (int numSamples, int numChannels)
{
    // Kept unclamped, so a repeated request for 0 channels still matches in prepare.
    preparedSamples = numSamples;
    preparedChannels = numChannels;
    numChannels = juce::jmax (1, numChannels);

    // Growing one dimension keeps the other: 2 by 512 asked for 1 by 1024 becomes 2 by 1024.
    if (numSamples > voice.getNumSamples() || numChannels > voice.getNumChannels())
        voiceStorage.refer (voice, juce::jmax (numChannels, voice.getNumChannels()), juce::jmax (numSamples, voice.getNumSamples()));

    if (numSamples > ramp.getNumSamples())
        rampStorage.refer (ramp, 1, numSamples);

    if (numSamples + 2 > fades.getNumSamples())
        fadesStorage.refer (fades, numFadeRows, numSamples + 2);
}
