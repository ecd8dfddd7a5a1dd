#include "engine/TptFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TptFilter::Coefficients TptFilter::design (double sampleRate, float frequency) noexcept
{
    Coefficients c;
    c.g = (float) std::tan (std::numbers::pi * frequency / sampleRate);
    c.R2 = (float) (1.0 / (float) (1.0 / std::numbers::sqrt2));
    c.h = (float) (1.0 / (1.0 + (double) c.R2 * c.g + (double) c.g * c.g));
    return c;
}

template <TptFilter::Type filterType>
void TptFilter::run (float* samples, int count, State& state) const noexcept
{
    const float g = coefficients.g;
    const float R2 = coefficients.R2;
    const float h = coefficients.h;
    float s1 = state.s1;
    float s2 = state.s2;

    for (int i = 0; i < count; ++i)
    {
        const float high = (samples[i] - s1 * R2 - s1 * g - s2) * h;
        const float band = high * g + s1;
        s1 = high * g + band;
        const float low = band * g + s2;
        s2 = band * g + low;

        if constexpr (filterType == Type::lowPass)
            samples[i] = low;
        else if constexpr (filterType == Type::bandPass)
            samples[i] = band;
        else
            samples[i] = high;
    }

    // A decaying tail must not sink into denormals.
    state.s1 = std::abs (s1) < 1e-15f ? 0.0f : s1;
    state.s2 = std::abs (s2) < 1e-15f ? 0.0f : s2;
}

void TptFilter::process (float* const* channels, int numChannels, int start, int count) noexcept
{
    const int channelsToProcess = std::min (numChannels, maxChannels);

    for (int channel = 0; channel < channelsToProcess; ++channel)
    {
        float* samples = channels[channel] + start;
        State& state = states[(std::size_t) channel];

        switch (type)
        {
            case Type::lowPass:  run<Type::lowPass> (samples, count, state); break;
            case Type::bandPass: run<Type::bandPass> (samples, count, state); break;
            case Type::highPass: run<Type::highPass> (samples, count, state); break;
        }
    }
}
