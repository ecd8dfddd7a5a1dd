#pragma once

#include "engine/ApproximatelyEqual.h"
#include "engine/VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// A breakpoint curve of N points joined by linear or power-law segments. Used as a gain
// envelope over time and as a lookup curve from an amount to a setting. Pure value type:
// no allocation, safe to copy into a voice and to evaluate on any thread.
template <std::size_t N>
struct MSEGEnvelope
{
    static_assert (N >= 2, "an envelope needs at least one segment");

    struct Point
    {
        double time = 0.0;
        float value = 0.0f;
        double curve = 1.0; // exponent of the segment starting here
    };

    std::array<Point, N> points {};

    static constexpr int numPoints = static_cast<int> (N);

    // -1 before point 0, i inside [time(i), time(i+1)), N-1 at or after the last point.
    int findSegment (double x) const noexcept
    {
        if (x < points[0].time)
            return -1;

        for (int i = 0; i < numPoints - 1; ++i)
            if (x < points[(std::size_t) i + 1].time)
                return i;

        return numPoints - 1;
    }

    float valueAt (double x) const noexcept
    {
        float value = 1.0f;
        renderRange (&value, 1, x, x);
        return value;
    }

    // Multiplies buffer[k] by the value at startTime + k * (endTime - startTime) / numSamples.
    void renderRange (float* buffer, std::uint64_t numSamples, double startTime, double endTime) const noexcept
    {
        renderRange (&buffer, 1, numSamples, startTime, endTime);
    }

    // The same for several channels at once: each value is computed once for all of them.
    void renderRange (float* const* channels, int numChannels, std::uint64_t numSamples, double startTime, double endTime) const noexcept
    {
        if (numSamples == 0 || numChannels <= 0)
            return;

        const int first = findSegment (startTime);
        const int last = findSegment (endTime);

        // Most blocks lie inside one flat stretch: one value throughout, no positions needed.
        if (first == last)
        {
            if (first == -1 || first == numPoints - 1)
            {
                multiply (channels, numChannels, 0, numSamples, points[first == -1 ? 0 : N - 1].value);
                return;
            }

            const Point& p = points[(std::size_t) first];
            const Point& q = points[(std::size_t) first + 1];

            if (p.value == q.value && ! approximatelyEqual (q.time - p.time, 0.0))
            {
                multiply (channels, numChannels, 0, numSamples, p.value);
                return;
            }
        }

        const double step = (endTime - startTime) / (double) numSamples;
        std::uint64_t pos = 0;

        for (int s = first; s <= last && pos < numSamples; ++s)
        {
            if (s == -1)
            {
                std::uint64_t count;

                if (numSamples == 1 || last == -1)
                    count = numSamples; // the whole range lies before the first point
                else
                    count = std::min (numSamples, truncatedCount ((std::min (endTime, points[0].time) - startTime) / step));

                multiply (channels, numChannels, 0, count, points[0].value);
                pos = count;
                continue;
            }

            if (s == numPoints - 1)
            {
                multiply (channels, numChannels, pos, numSamples - pos, points[N - 1].value);
                return;
            }

            const Point& p = points[(std::size_t) s];
            const Point& q = points[(std::size_t) s + 1];
            const double h = q.time - p.time;

            if (approximatelyEqual (h, 0.0))
                continue;

            const double u = std::max (startTime, p.time);
            std::uint64_t count;

            if (s == last)
                count = numSamples - pos;
            else if (numSamples == 1)
                count = 1;
            else
                count = std::min (numSamples - pos, truncatedCount ((std::min (endTime, q.time) - u) / step));

            if (count == 0)
                continue;

            // A flat segment is its value throughout, whatever its curve.
            if (p.value == q.value)
            {
                multiply (channels, numChannels, pos, count, p.value);
                pos += count;
                continue;
            }

            const double offset = u - p.time;

            // Single values (the lookups of settings) keep the double-precision power law.
            if (count < 4)
            {
                for (std::uint64_t j = 0; j < count; ++j)
                {
                    const float v = (float) segmentValue (p, q, h, offset + (double) j * step);

                    for (int c = 0; c < numChannels; ++c)
                        channels[c][pos + j] *= v;
                }
            }
            else
            {
                renderCurve (channels, numChannels, pos, count, p, q, h, offset, step);
            }

            pos += count;
        }
    }

    // On a four-point shape envelope: the times between its breakpoints, in seconds.
    double getAttackTime() const noexcept requires (N >= 4) { return points[1].time; }
    double getHoldTime() const noexcept requires (N >= 4) { return points[2].time - points[1].time; }
    double getDecayTime() const noexcept requires (N >= 4) { return points[3].time - points[2].time; }

private:
    // The integer part of a sample count, where a count that rounding left a hair below a
    // whole number (a breakpoint on a sample time) counts as that whole number.
    static std::uint64_t truncatedCount (double samples) noexcept
    {
        return samples > 0.0 ? (std::uint64_t) (samples + 1e-7) : 0;
    }

    static void multiply (float* const* channels, int numChannels, std::uint64_t from, std::uint64_t count, float value) noexcept
    {
        if (value == 1.0f)
            return;

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channels[c] + from, value, (int) count);
    }

    enum class Law { linear, square, cube, root, general };

    template <Law law>
    static VectorMath::Float4 power (VectorMath::Float4 base, VectorMath::Float4 exponent) noexcept
    {
        using namespace VectorMath;

        if constexpr (law == Law::linear)
            return base;
        else if constexpr (law == Law::square)
            return base * base;
        else if constexpr (law == Law::cube)
            return base * base * base;
        else if constexpr (law == Law::root)
            return squareRoot (base);
        else
            return select (base <= splat (0.0f), splat (0.0f), exp (exponent * log (base)));
    }

    // A linear or power-law segment, four samples at a time. The positions are stepped in
    // double precision as in segmentValue; only the law itself runs in single precision, with
    // the common exponents (the shape's square root, the make-up's cube) as plain arithmetic.
    static void renderCurve (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count,
                             const Point& p, const Point& q, double h, double offset, double step) noexcept
    {
        const double c = p.curve;

        if (approximatelyEqual (c, 1.0))
            renderLaw<Law::linear> (channels, numChannels, pos, count, p, q, h, offset, step);
        else if (approximatelyEqual (c, 2.0))
            renderLaw<Law::square> (channels, numChannels, pos, count, p, q, h, offset, step);
        else if (approximatelyEqual (c, 3.0))
            renderLaw<Law::cube> (channels, numChannels, pos, count, p, q, h, offset, step);
        else if (approximatelyEqual (c, 0.5))
            renderLaw<Law::root> (channels, numChannels, pos, count, p, q, h, offset, step);
        else
            renderLaw<Law::general> (channels, numChannels, pos, count, p, q, h, offset, step);
    }

    template <Law law>
    static void renderLaw (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count,
                           const Point& p, const Point& q, double h, double offset, double step) noexcept
    {
        using namespace VectorMath;
        typedef double Double2 __attribute__ ((vector_size (16)));

        const bool rising = q.value > p.value;
        const Float4 exponent = splat ((float) std::max (p.curve, 1e-6));
        const Float4 start = splat (rising ? p.value : q.value);
        const Float4 span = splat (rising ? q.value - p.value : p.value - q.value);

        // base = t / h rising, 1 - t / h falling, with t clamped to the segment: rounding in the
        // sample positions may step a hair outside it.
        const double perSecond = 1.0 / h;
        const Double2 scale = rising ? Double2 { perSecond, perSecond } : Double2 { -perSecond, -perSecond };
        const Double2 origin = rising ? Double2 { 0.0, 0.0 } : Double2 { 1.0, 1.0 };
        const Double2 lowest = { 0.0, 0.0 }, highest = { h, h };
        const Double2 offset2 = { offset, offset }, step2 = { step, step }, four = { 4.0, 4.0 };
        Double2 index0 = { 0.0, 1.0 }, index1 = { 2.0, 3.0 };

        for (std::uint64_t j = 0; j < count; j += 4)
        {
            Double2 t0 = offset2 + index0 * step2, t1 = offset2 + index1 * step2;
            t0 = t0 < lowest ? lowest : (t0 > highest ? highest : t0);
            t1 = t1 < lowest ? lowest : (t1 > highest ? highest : t1);
            const auto b0 = __builtin_convertvector (origin + t0 * scale, Float2);
            const auto b1 = __builtin_convertvector (origin + t1 * scale, Float2);
            index0 += four;
            index1 += four;
            const Float4 v = start + span * power<law> (Float4 { b0[0], b0[1], b1[0], b1[1] }, exponent);

            if (j + 4 <= count)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    float* out = channels[ch] + pos + j;
                    Float4 x;
                    std::memcpy (&x, out, sizeof x);
                    x *= v;
                    std::memcpy (out, &x, sizeof x);
                }
            }
            else
            {
                const int n = (int) (count - j);

                for (int ch = 0; ch < numChannels; ++ch)
                    for (int k = 0; k < n; ++k)
                        channels[ch][pos + j + (std::uint64_t) k] *= v[k];
            }
        }
    }

    static double segmentValue (const Point& p, const Point& q, double h, double t) noexcept
    {
        // Rounding in the sample positions may step a hair outside the segment; the
        // power law has no value there (the log of a negative number).
        t = std::clamp (t, 0.0, h);
        const double from = p.value;
        const double to = q.value;

        if (approximatelyEqual (p.curve, 1.0))
            return from + t * (to - from) / h;

        const double c = std::max (p.curve, 1e-6);

        if (to > from)
            return from + (to - from) * std::exp (c * std::log (t / h));

        return to + (from - to) * std::exp (c * std::log (1.0 - t / h));
    }
};

// One allocation holding the reference counts and the points.
template <std::size_t N>
std::shared_ptr<MSEGEnvelope<N>> makeSharedEnvelope (const std::array<typename MSEGEnvelope<N>::Point, N>& points)
{
    return std::make_shared<MSEGEnvelope<N>> (MSEGEnvelope<N> { points });
}
