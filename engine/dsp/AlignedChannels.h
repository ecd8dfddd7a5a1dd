#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <memory>

// Storage for a buffer's channels with each channel's first sample on a cache line. The
// framework puts a buffer's samples just past its list of channel pointers, 8 bytes off any
// vector's width: every other eight-lane load or store of the render loops then straddles a
// line, and where one straddles a page it costs several times more, in some processes and not
// in others, as the heap happens to place the buffer.
class AlignedChannels
{
public:
    // Points buffer at numChannels zeroed channels of numSamples from this storage, which grows
    // as needed (an allocation then, as setSize would make) and is reused otherwise.
    void refer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    static constexpr std::size_t alignment = 64;

private:
    struct Free
    {
        void operator() (float* p) const noexcept;
    };

    std::unique_ptr<float, Free> storage;
    std::size_t capacity = 0; // floats
};
