#pragma once

#include <cmath>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "engine/core/Object.h"

// Short-time spectrum settings of a job: a 512-point real FFT with a Hamming window and a
// 128-sample hop.
template <typename Job>
class SpectralProcessor : public Object
{
public:
    explicit SpectralProcessor (Job* owner)
        : job (owner), window ((size_t) fftSize), fft (9)
    {
        for (int i = 0; i < fftSize; ++i)
            window[(size_t) i] = 0.54f - 0.46f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (fftSize - 1));
    }

    juce::String getTypeName() const override { return "SpectralProcessor"; }

    int getHop() const noexcept { return fftSize / overlap; }

    // Windows the first fftSize values of a buffer of 2 * fftSize floats and replaces them by
    // the magnitudes of their spectrum; the upper half is zeroed.
    void magnitudes (float* buffer)
    {
        for (int i = 0; i < fftSize; ++i)
            buffer[i] *= window[(size_t) i];
        for (int i = fftSize; i < 2 * fftSize; ++i)
            buffer[i] = 0.0f;
        fft.performFrequencyOnlyForwardTransform (buffer);
        for (int i = fftSize; i < 2 * fftSize; ++i)
            buffer[i] = 0.0f;
    }

    Job* job;
    const int fftSize = 512;
    const int overlap = 4;
    std::vector<float> window;
    juce::dsp::FFT fft;
};
