#pragma once

#include "engine/core/ApproximatelyEqual.h"
#include "engine/dsp/MSEGEnvelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Turns the pad's one tone knob (0 to 1, neutral 0.5) into the settings of its three
// filters: a low-pass closing below 0.315, a high-pass opening above 0.5 and a peaking notch
// whose frequency, gain and width move with the knob. Plain value type.
struct ToneMapping
{
    ToneMapping() noexcept;

    float tone = 0.5f;
    float lowPassMinHz = 40.0f;
    float highPassMaxHz = 10000.0f;
    float lowPassHz = 22000.0f;
    float highPassHz = 1.0f;
    float notchHz = 400.0f;
    float notchGainDb = 0.0f;
    float notchQ = 0.4f;
    float lowPassOctaves = std::log2 (22000.0f / 40.0f);
    float highPassOctaves = 0.0f;

    // The four frequencies measured on the sample (40, 400, 4000, 10000 Hz without analysis).
    void setFrequencies (double newLowPassMinHz, double notchLowHz, double notchHighHz, double newHighPassMaxHz) noexcept;

    void setTone (float x) noexcept;

    // A curve as setTone reads it at every update of a glide: what MSEGEnvelope::valueAt decides
    // from the points alone (flat or not, which law, which end the power runs from) settled when
    // they are set, its arithmetic left as it is, so valueOf (lookupOf (curve), x) is
    // curve.valueAt (x) bit for bit.
    enum class Law : std::uint8_t { flat, linear, square, cube, root, general };

    struct Segment
    {
        double time = 0.0, length = 1.0;
        double origin = 0.0, span = 0.0; // linear: from + t span / length; else origin + span base^c
        double exponent = 1.0;
        float value = 0.0f; // flat
        Law law = Law::flat;
        bool rising = true; // base t / length, else 1 - t / length
    };

    template <std::size_t N>
    struct Lookup
    {
        std::array<double, N> times {};
        std::array<Segment, N - 1> segments {};
        float first = 0.0f, last = 0.0f;
    };

    template <std::size_t N>
    static Lookup<N> lookupOf (const MSEGEnvelope<N>& curve) noexcept;
    template <std::size_t N>
    static float valueOf (const Lookup<N>& lookup, double x) noexcept;

private:
    // Read only through their lookups, which the constructor and setFrequencies keep in step.
    MSEGEnvelope<3> highPassCurve { { { { 0.5, 1.0f, 1.0 }, { 0.8, 100.0f, 2.8 }, { 1.0, 10000.0f, 1.0 } } } };
    MSEGEnvelope<2> notchFrequencyCurve { { { { 0.63, 400.0f, 3.0 }, { 0.77, 4000.0f, 1.0 } } } };
    MSEGEnvelope<6> notchGainCurve { { { { 0.3, 0.0f, 1.0 }, { 0.4, -17.0f, 1.0 }, { 0.475, 0.0f, 1.0 },
                                         { 0.525, 0.0f, 0.5 }, { 0.7, 10.0f, 1.0 }, { 0.85, 0.0f, 1.0 } } } };
    MSEGEnvelope<2> notchQCurve { { { { 0.5, 3.5f, 1.0 }, { 0.53, 1.5f, 1.0 } } } };

    Lookup<3> highPassLookup;
    Lookup<2> notchFrequencyLookup;
    Lookup<6> notchGainLookup;
    Lookup<2> notchQLookup;
};

// Each segment as MSEGEnvelope::valueAt and segmentValue take it.
template <std::size_t N>
inline ToneMapping::Lookup<N> ToneMapping::lookupOf (const MSEGEnvelope<N>& curve) noexcept
{
    Lookup<N> lookup;
    lookup.first = curve.points[0].value;
    lookup.last = curve.points[N - 1].value;

    for (std::size_t i = 0; i < N; ++i)
        lookup.times[i] = curve.points[i].time;

    for (std::size_t i = 0; i + 1 < N; ++i)
    {
        const auto& p = curve.points[i];
        const auto& q = curve.points[i + 1];
        Segment& s = lookup.segments[i];
        s.time = p.time;
        s.length = q.time - p.time;
        const double from = p.value, to = q.value;

        if (approximatelyEqual (s.length, 0.0) || p.value == q.value)
        {
            s.law = Law::flat;
            s.value = approximatelyEqual (s.length, 0.0) ? 1.0f : p.value;
        }
        else if (approximatelyEqual (p.curve, 1.0))
        {
            s.law = Law::linear;
            s.origin = from;
            s.span = to - from;
        }
        else
        {
            s.exponent = std::max (p.curve, 1e-6);
            s.law = s.exponent == 2.0 ? Law::square : s.exponent == 3.0 ? Law::cube : s.exponent == 0.5 ? Law::root : Law::general;
            s.rising = to > from;
            s.origin = s.rising ? from : to;
            s.span = s.rising ? to - from : from - to;
        }
    }

    return lookup;
}

template <std::size_t N>
inline float ToneMapping::valueOf (const Lookup<N>& lookup, double x) noexcept
{
    // The segment as MSEGEnvelope::findSegment finds it.
    if (x < lookup.times[0])
        return lookup.first;

    std::size_t i = 0;

    while (i + 1 < N && ! (x < lookup.times[i + 1]))
        ++i;

    if (i + 1 == N)
        return lookup.last;

    const Segment& s = lookup.segments[i];

    if (s.law == Law::flat)
        return s.value;

    const double t = std::clamp (std::max (x, s.time) - s.time, 0.0, s.length);

    if (s.law == Law::linear)
        return (float) (s.origin + t * s.span / s.length);

    const double base = s.rising ? t / s.length : 1.0 - t / s.length;
    double power;

    switch (s.law)
    {
        case Law::square:  power = base * base; break;
        case Law::cube:    power = base * base * base; break;
        case Law::root:    power = std::sqrt (base); break;
        case Law::flat:
        case Law::linear:
        case Law::general: power = std::exp (s.exponent * std::log (base)); break;
    }

    return (float) (s.origin + s.span * power);
}
