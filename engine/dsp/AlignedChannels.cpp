/*
 * Lays the channels out one after another in a single aligned block and points the buffer at them.
 * The block belongs to this object, which must outlive the buffer's use of it, and the next call
 * clears or replaces it.
 */
#include "engine/dsp/AlignedChannels.h"

#include <algorithm>
#include <cstdlib>
#include <new>

void AlignedChannels::Free::operator() (float* p) const noexcept
{
    std::free (p);
}

void AlignedChannels::refer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    numChannels = std::max (0, numChannels);
    numSamples = std::max (0, numSamples);
    constexpr std::size_t lineFloats = alignment / sizeof (float);
    // Rounds up to whole lines of 16 floats: 100 samples take 112.
    const std::size_t stride = ((std::size_t) numSamples + lineFloats - 1) / lineFloats * lineFloats;
    // At least one line, so the storage is never null, even without channels.
    const std::size_t needed = std::max<std::size_t> (lineFloats, stride * (std::size_t) numChannels);

    if (needed > capacity)
    {
        auto* block = static_cast<float*> (std::aligned_alloc (alignment, needed * sizeof (float)));
        if (block == nullptr)
            throw std::bad_alloc();
        storage.reset (block);
        capacity = needed;
    }

    std::fill_n (storage.get(), needed, 0.0f);

    float* channels[32] {};
    jassert (numChannels <= (int) std::size (channels));
    numChannels = std::min (numChannels, (int) std::size (channels));

    for (int c = 0; c < numChannels; ++c)
        channels[c] = storage.get() + (std::size_t) c * stride;

    buffer.setDataToReferTo (channels, numChannels, numSamples);
}
