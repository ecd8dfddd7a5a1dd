#pragma once

#include <limits>
#include <memory>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

class SampledSound;

namespace vantor::test
{
// One stereo voice playing a sound once, as the pads and the exporter play it, block by block
// until the voice ends or at least maxFrames have been played.
struct VoiceRender
{
    double rate = 44100.0;
    int block = 256;
    bool offline = false;
    std::optional<bool> mixesInStep; // unset: the voice's own choice
    int maxFrames = std::numeric_limits<int>::max();

    juce::AudioBuffer<float> play (const std::shared_ptr<SampledSound>& sound) const;
};
} // namespace vantor::test
