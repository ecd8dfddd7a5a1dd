/*
 * Plays one sound through a fresh voice and returns the stereo result as a single buffer. The
 * voice is configured and prepared before the note starts, then rendered block by block until it
 * goes inactive or the frame limit is reached.
 */
#include "support/VoiceRender.h"

#include <vector>

#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceScratchBuffer.h"

namespace vantor::test
{
juce::AudioBuffer<float> VoiceRender::play (const std::shared_ptr<SampledSound>& sound) const
{
    SampledVoice voice (2);
    if (mixesInStep.has_value())
        voice.setMixesInStep (*mixesInStep);
    voice.setRendersOffline (offline);
    VoiceScratchBuffer scratch;
    scratch.prepare (block, 2);
    voice.prepareToPlay (rate, block);
    voice.startNote (sound, 1.0f, {});

    std::vector<float> played[2];
    juce::AudioBuffer<float> out (2, block);
    // The limit is checked between whole blocks, so it can be exceeded: with blocks of 512 and a
    // limit of 1000, up to 1024 frames are returned.
    while (voice.isActive() && (int) played[0].size() < maxFrames)
    {
        out.clear();
        voice.renderNextBlock (out, scratch, 0, block);
        for (int c = 0; c < 2; ++c)
            played[c].insert (played[c].end(), out.getReadPointer (c), out.getReadPointer (c) + block);
    }

    juce::AudioBuffer<float> result (2, (int) played[0].size());
    for (int c = 0; c < 2; ++c)
        result.copyFrom (c, 0, played[c].data(), result.getNumSamples());
    return result;
}
} // namespace vantor::test
