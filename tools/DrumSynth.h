#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Renders the factory kit's sixteen drum sounds in the manner of a classic analog drum machine:
// bridged-T style resonators for the drums, six detuned square waves for the metal, filtered
// noise for snares, claps and shakers. Deterministic, so the kit is the same on every build.
class DrumSynth
{
public:
    static constexpr double sampleRate = 48000.0;

    struct Sound
    {
        juce::String name;
        int note = 0;      // the MIDI note of the chromatic mapping
        int chokedBy = -1; // the pad whose hit silences this one
        juce::AudioBuffer<float> audio;
    };

    // The sixteen pads in pad order (notes 36 to 51).
    static std::vector<Sound> renderKit();

    // Cuts a sound where it has decayed below -70 dB and fades the last 2 ms.
    static void trimToDecay (juce::AudioBuffer<float>& audio);
};
