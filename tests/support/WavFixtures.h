#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vantor::test
{

// Audio fixtures made on the fly, so the repository ships no audio.
struct WavFixtures
{
    static juce::AudioBuffer<float> silence (int channels, int frames);
    static juce::AudioBuffer<float> sine (int channels, int frames, double frequency, double sampleRate, float gain = 0.5f);
    // A unit impulse (gain) on every channel at each position.
    static juce::AudioBuffer<float> impulses (int channels, int frames, const std::vector<int>& positions, float gain = 1.0f);
    // Silence with bursts of deterministic white noise of burstLength frames starting at each position.
    static juce::AudioBuffer<float> noiseBursts (int channels, int frames, const std::vector<int>& positions,
                                                 int burstLength, float gain = 0.8f, juce::int64 seed = 1);

    // Writes a buffer with JUCE's WAV writer; false on any failure.
    static bool write (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                       double sampleRate = 48000.0, int bitsPerSample = 24);

    // Reads a file back with JUCE's readers (all basic formats); empty buffer on failure.
    static juce::AudioBuffer<float> read (const juce::File& file, double* sampleRate = nullptr);
};

} // namespace vantor::test
