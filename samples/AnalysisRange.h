#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The trimmed range of a sound's sample that the analyzers measure; only channel 0 is read.
struct AnalysisRange
{
    const juce::AudioBuffer<float>* buffer = nullptr;
    int start = 0;
    int count = 0;

    // The range limited to what the buffer holds.
    AnalysisRange clipped() const
    {
        AnalysisRange r = *this;
        if (buffer == nullptr || buffer->getNumChannels() < 1)
            return { buffer, 0, 0 };
        r.start = juce::jlimit (0, buffer->getNumSamples(), r.start);
        r.count = juce::jlimit (0, buffer->getNumSamples() - r.start, r.count);
        return r;
    }

    // Copies up to n samples of channel 0 from offset into dest (zeros for a cleared buffer).
    void read (float* dest, int offset, int n) const
    {
        if (buffer == nullptr || buffer->hasBeenCleared())
            juce::FloatVectorOperations::clear (dest, n);
        else
            juce::FloatVectorOperations::copy (dest, buffer->getReadPointer (0, start + offset), n);
    }

    float getRms() const
    {
        if (buffer == nullptr || count <= 0)
            return 0.0f;
        return buffer->getRMSLevel (0, start, count);
    }
};
