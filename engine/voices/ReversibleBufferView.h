#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Reads a range of a sample buffer in playback direction, for code that renders a sample
// outside a voice. Reversed, start counts from the buffer's end. Indices outside the buffer
// read as silence.
struct ReversibleBufferView
{
    const juce::AudioBuffer<float>& buffer;
    bool reversed = false;

    void copy (float* dest, int channel, int start, int count) const noexcept;
    void add (float* dest, float gain, int channel, int start, int count) const noexcept;
};
