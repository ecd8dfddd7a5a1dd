/*
 * Runs a two-pole filter in place over up to two channels, or two such filters in series. Each
 * sample goes through tick, with the filter type as a template argument so that the choice is made
 * once per run and not per sample. The two state values of each channel persist between calls,
 * which lets consecutive blocks continue one signal. processPair has a one-pass route for a
 * low-pass followed by a high-pass and otherwise calls process on each filter in turn.
 */
#include "engine/TptFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// The frequency must stay below half the sample rate, where the tangent grows without bound. A
// quarter of the rate gives g = 1 and h = 1 / (1 + 1.414 + 1), about 0.293.
TptFilter::Coefficients TptFilter::design (double sampleRate, float frequency) noexcept
{
    Coefficients c;
    c.g = (float) std::tan (std::numbers::pi * frequency / sampleRate);
    c.R2 = (float) (1.0 / (float) (1.0 / std::numbers::sqrt2));
    // The divisor from solving the feedback loop for the high-pass output, computed once so that
    // tick only multiplies.
    c.h = (float) (1.0 / (1.0 + (double) c.R2 * c.g + (double) c.g * c.g));
    return c;
}

template <TptFilter::Type filterType>
void TptFilter::run (float* samples, int count, State& state) const noexcept
{
    const Coefficients c = coefficients;
    // Local copies, written back after the loop: samples and state are both floats, so the
    // compiler might otherwise have to reload the state after each write.
    float s1 = state.s1;
    float s2 = state.s2;

    for (int i = 0; i < count; ++i)
        samples[i] = tick<filterType> (c, samples[i], s1, s2);

    // A decaying tail must not sink into denormals.
    state.s1 = std::abs (s1) < 1e-15f ? 0.0f : s1;
    state.s2 = std::abs (s2) < 1e-15f ? 0.0f : s2;
}

void TptFilter::process (float* const* channels, int numChannels, int start, int count) noexcept
{
    // Channels beyond maxChannels are left as they are.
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

void TptFilter::flushDenormals() noexcept
{
    for (auto& state : states)
    {
        state.s1 = std::abs (state.s1) < 1e-15f ? 0.0f : state.s1;
        state.s2 = std::abs (state.s2) < 1e-15f ? 0.0f : state.s2;
    }
}

template <TptFilter::Type firstType, TptFilter::Type secondType>
void TptFilter::runPair (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start, int count) noexcept
{
    const Coefficients a = first.coefficients;
    const Coefficients b = second.coefficients;
    auto& sa = first.states;
    auto& sb = second.states;

    // A mono sample fills both channels alike: filtered once, the result is the same bit for bit.
    const auto same = [] (const State& x, const State& y) { return std::memcmp (&x, &y, sizeof x) == 0; };
    // Equal samples are not enough: the states must match too, or the outputs would differ. The
    // channel count is tested first because channels[1] may not exist, and a negative count
    // compares nothing.
    const bool alike = numChannels >= 2 && same (sa[0], sa[1]) && same (sb[0], sb[1])
                       && std::memcmp (channels[0] + start, channels[1] + start, sizeof (float) * (size_t) std::max (0, count)) == 0;

    if (numChannels >= 2 && ! alike)
    {
        float* left = channels[0] + start;
        float* right = channels[1] + start;
        float a1 = sa[0].s1, a2 = sa[0].s2, b1 = sb[0].s1, b2 = sb[0].s2;
        float c1 = sa[1].s1, c2 = sa[1].s2, d1 = sb[1].s1, d2 = sb[1].s2;

        for (int i = 0; i < count; ++i)
        {
            // Feeding each sample straight on to the second filter equals two full passes, since
            // neither filter looks ahead.
            left[i] = tick<secondType> (b, tick<firstType> (a, left[i], a1, a2), b1, b2);
            right[i] = tick<secondType> (b, tick<firstType> (a, right[i], c1, c2), d1, d2);
        }

        sa[0] = { a1, a2 };
        sb[0] = { b1, b2 };
        sa[1] = { c1, c2 };
        sb[1] = { d1, d2 };
    }
    else if (numChannels >= 1)
    {
        float* x = channels[0] + start;
        float a1 = sa[0].s1, a2 = sa[0].s2, b1 = sb[0].s1, b2 = sb[0].s2;

        for (int i = 0; i < count; ++i)
            x[i] = tick<secondType> (b, tick<firstType> (a, x[i], a1, a2), b1, b2);

        sa[0] = { a1, a2 };
        sb[0] = { b1, b2 };

        if (alike)
        {
            std::copy_n (x, count, channels[1] + start);
            // The second channel's states must advance as well, or it would resume from old values
            // once the channels differ.
            sa[1] = sa[0];
            sb[1] = sb[0];
        }
    }

    first.flushDenormals();
    second.flushDenormals();
}

void TptFilter::processPair (TptFilter& first, TptFilter& second, float* const* channels, int numChannels, int start, int count) noexcept
{
    // The template arguments must match the filters' actual types, so any other combination takes
    // the two separate passes below.
    if (first.type == Type::lowPass && second.type == Type::highPass)
    {
        runPair<Type::lowPass, Type::highPass> (first, second, channels, std::min (numChannels, maxChannels), start, count);
        return;
    }

    first.process (channels, numChannels, start, count);
    second.process (channels, numChannels, start, count);
}
