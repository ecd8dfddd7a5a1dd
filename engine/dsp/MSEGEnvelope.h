#pragma once

#include "engine/core/ApproximatelyEqual.h"
#include "engine/dsp/VectorMath.h"

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
#endif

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

    // What renderRange gives for one sample at x, without its walk over the segments: settings
    // are looked up every block.
    // True when segment s (as findSegment numbers them) holds one value throughout: before the
    // first point, after the last, or between two equal values some time apart.
    bool isFlat (int s, float& value) const noexcept
    {
        if (s == -1 || s == numPoints - 1)
        {
            value = points[s == -1 ? 0 : N - 1].value;
            return true;
        }

        const Point& p = points[(std::size_t) s];
        const Point& q = points[(std::size_t) s + 1];
        value = p.value;
        return p.value == q.value && ! approximatelyEqual (q.time - p.time, 0.0);
    }

    float valueAt (double x) const noexcept
    {
        const int s = findSegment (x);

        if (s == -1)
            return points[0].value;

        if (s == numPoints - 1)
            return points[N - 1].value;

        const Point& p = points[(std::size_t) s];
        const Point& q = points[(std::size_t) s + 1];
        const double h = q.time - p.time;

        if (approximatelyEqual (h, 0.0))
            return 1.0f;

        if (p.value == q.value)
            return p.value;

        return (float) segmentValue (p, q, h, std::max (x, p.time) - p.time);
    }

    // Multiplies buffer[k] by the value at startTime + k * (endTime - startTime) / numSamples.
    void renderRange (float* buffer, std::uint64_t numSamples, double startTime, double endTime) const noexcept
    {
        renderRange (&buffer, 1, numSamples, startTime, endTime);
    }

    // The same for several channels at once: each value is computed once for all of them. The
    // sample times of a curved run four at a time in one vector where the processor runs AVX2 and
    // eightLanes is set, in two otherwise: the same values bit for bit.
    void renderRange (float* const* channels, int numChannels, std::uint64_t numSamples, double startTime, double endTime,
                      bool eightLanes = true) const noexcept
    {
        if (numSamples == 0 || numChannels <= 0)
            return;

        const int first = findSegment (startTime);
        const int last = findSegment (endTime);

        // Most blocks lie inside one flat stretch: one value throughout, no positions needed.
        if (float value; first == last && isFlat (first, value))
        {
            multiply (channels, numChannels, 0, numSamples, value);
            return;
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
                renderCurve (channels, numChannels, pos, count, p, q, h, offset, step, eightLanes);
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

    // A segment as rendered: value = start + span * base ^ exponent, where base runs from 0 to 1
    // towards the higher end, t / h rising and 1 - t / h falling, with t clamped to the segment
    // (rounding in the sample positions may step a hair outside it). Sample k of the run lies
    // at t = offset + k * step, stepped in double precision as in segmentValue.
    struct Segment
    {
        Segment (const Point& p, const Point& q, double length, double offsetIn, double stepIn) noexcept
            : h (length), offset (offsetIn), step (stepIn),
              exponent ((float) std::max (p.curve, 1e-6)),
              start (q.value > p.value ? p.value : q.value),
              span (q.value > p.value ? q.value - p.value : p.value - q.value),
              origin (q.value > p.value ? 0.0 : 1.0),
              scale (q.value > p.value ? 1.0 / length : -1.0 / length)
        {
        }

        double baseAt (double k) const noexcept { return origin + scale * std::clamp (offset + k * step, 0.0, h); }

        // The bases of samples k to k + 3.
        VectorMath::Float4 basesFrom (double k) const noexcept
        {
            using VectorMath::Double2;
            const Double2 lowest = { 0.0, 0.0 }, highest = { h, h };
            const Double2 t0 = Double2 { offset, offset } + Double2 { k, k + 1.0 } * step;
            const Double2 t1 = Double2 { offset, offset } + Double2 { k + 2.0, k + 3.0 } * step;

            // As std::clamp, a NaN included: min and max give their second operand where the
            // comparison fails.
            const auto clamp = [&] (Double2 t) { return VectorMath::min (highest, VectorMath::max (lowest, t)); };
            const auto b0 = __builtin_convertvector (origin + clamp (t0) * scale, VectorMath::Float2);
            const auto b1 = __builtin_convertvector (origin + clamp (t1) * scale, VectorMath::Float2);
            return VectorMath::Float4 { b0[0], b0[1], b1[0], b1[1] };
        }

        double h, offset, step;
        float exponent, start, span;
        double origin, scale;
    };

    // Multiplies n (at most 4) samples from `at` in every channel by v.
    static void multiplyFour (float* const* channels, int numChannels, std::uint64_t at, VectorMath::Float4 v, std::uint64_t n) noexcept
    {
        if (n >= 4)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float* out = channels[ch] + at;
                VectorMath::Float4 x;
                std::memcpy (&x, out, sizeof x);
                x *= v;
                std::memcpy (out, &x, sizeof x);
            }
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (std::uint64_t k = 0; k < n; ++k)
                    channels[ch][at + k] *= v[k];
        }
    }

    // A linear or power-law segment, four samples at a time: the laws in single precision, the
    // common exponents (the shape's square root, the make-up's cube) as plain arithmetic.
    static void renderCurve (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count,
                             const Point& p, const Point& q, double h, double offset, double step, bool eightLanes) noexcept
    {
        const Segment segment (p, q, h, offset, step);
        const double c = p.curve;

        if (approximatelyEqual (c, 1.0))
            renderWhole<Law::linear> (channels, numChannels, pos, count, segment, eightLanes);
        else if (approximatelyEqual (c, 2.0))
            renderWhole<Law::square> (channels, numChannels, pos, count, segment, eightLanes);
        else if (approximatelyEqual (c, 3.0))
            renderWhole<Law::cube> (channels, numChannels, pos, count, segment, eightLanes);
        else if (approximatelyEqual (c, 0.5))
            renderWhole<Law::root> (channels, numChannels, pos, count, segment, eightLanes);
        else
            renderSeries (channels, numChannels, pos, count, segment);
    }

    template <Law law>
    static void renderWhole (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count, const Segment& segment,
                             bool eightLanes) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        if (eightLanes && VectorMath::runsEightLanes())
        {
            renderLawWide<law> (channels, numChannels, pos, count, segment);
            return;
        }
#endif
        renderLaw<law> (channels, numChannels, pos, 0, count, segment);
    }

#if defined(__x86_64__) && defined(__GNUC__)
    // renderLaw with a step's four sample times in one vector of doubles: per lane the products,
    // sums and clamps of basesFrom in its order, so the same bases bit for bit.
    template <Law law>
    VANTOR_EIGHT_LANES static void renderLawWide (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count,
                                                  const Segment& segment) noexcept
    {
        using namespace VectorMath;
        const Float4 exponent = splat (segment.exponent), start = splat (segment.start), span = splat (segment.span);
        const __m256d offset = _mm256_set1_pd (segment.offset), step = _mm256_set1_pd (segment.step);
        const __m256d lowest = _mm256_setzero_pd(), highest = _mm256_set1_pd (segment.h);
        const __m256d origin = _mm256_set1_pd (segment.origin), scale = _mm256_set1_pd (segment.scale);

        for (std::uint64_t j = 0; j < count; j += 4)
        {
            const double k = (double) j;
            const __m256d t = _mm256_add_pd (offset, _mm256_mul_pd (_mm256_setr_pd (k, k + 1.0, k + 2.0, k + 3.0), step));
            // As std::clamp, a NaN included: min and max give their second operand where the
            // comparison fails.
            const __m256d clamped = _mm256_min_pd (highest, _mm256_max_pd (lowest, t));
            const Float4 base = (Float4) _mm256_cvtpd_ps (_mm256_add_pd (origin, _mm256_mul_pd (clamped, scale)));
            multiplyFour (channels, numChannels, pos + j, start + span * power<law> (base, exponent), count - j);
        }
    }
#endif

    // Samples first to first + count - 1 of the segment, written from pos + first.
    template <Law law>
    static void renderLaw (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t first, std::uint64_t count,
                           const Segment& segment) noexcept
    {
        using namespace VectorMath;
        const Float4 exponent = splat (segment.exponent), start = splat (segment.start), span = splat (segment.span);

        for (std::uint64_t j = 0; j < count; j += 4)
        {
            const Float4 base = segment.basesFrom ((double) (first + j));
            multiplyFour (channels, numChannels, pos + first + j, start + span * power<law> (base, exponent), count - j);
        }
    }

    // Any other exponent. Logarithms and exponentials for every sample would cost more than
    // the rest of the voice, so each run of 16 samples takes the power once, at its middle m,
    // and around it the binomial series (m + d) ^ c = m ^ c (1 + x) ^ c, x = d / m, to the x^4
    // term. That is exact to about 1e-8 where |x| stays within the radius below; runs near a
    // base of 0, where x grows, take the power for every sample.
    static void renderSeries (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count,
                              const Segment& segment) noexcept
    {
        using namespace VectorMath;
        constexpr int run = 16;

        const double c = segment.exponent;
        const double a1 = c, a2 = a1 * (c - 1.0) / 2.0, a3 = a2 * (c - 2.0) / 3.0, a4 = a3 * (c - 3.0) / 4.0;
        const double a5 = std::abs (a4 * (c - 4.0) / 5.0);
        const double radius = std::min (1.0 / 16.0, a5 > 0.0 ? std::pow (1.0e-8 / a5, 0.2) : 1.0);
        const double halfWidth = 0.5 * run * std::abs (segment.scale * segment.step);

        const Float4 k1 = splat ((float) a1), k2 = splat ((float) a2), k3 = splat ((float) a3), k4 = splat ((float) a4);
        const Float4 one = splat (1.0f), start = splat (segment.start), ramp = { 0.0f, 1.0f, 2.0f, 3.0f };

        for (std::uint64_t j = 0; j < count; j += 4 * run)
        {
            const double middle = (double) j + 0.5 * (run - 1);
            const Float4 middles = { (float) segment.baseAt (middle), (float) segment.baseAt (middle + run),
                                     (float) segment.baseAt (middle + 2 * run), (float) segment.baseAt (middle + 3 * run) };
            const Float4 powers = power<Law::general> (middles, splat (segment.exponent));

            for (int r = 0; r < 4; ++r)
            {
                const std::uint64_t first = j + (std::uint64_t) (r * run);

                if (first >= count)
                    return;

                const std::uint64_t n = std::min<std::uint64_t> (run, count - first);
                const double m = middles[r];

                if (! (m > 0.0 && halfWidth <= radius * m))
                {
                    renderLaw<Law::general> (channels, numChannels, pos, first, n, segment);
                    continue;
                }

                // x along the run, held where the base would pass 1.
                const double perBase = 1.0 / m;
                const double x0 = (segment.origin + segment.scale * (segment.offset + (double) first * segment.step) - m) * perBase;
                const Float4 x0s = splat ((float) x0), dx = splat ((float) (segment.scale * segment.step * perBase));
                const Float4 highest = splat ((float) (perBase - 1.0));
                const Float4 scaled = splat (powers[r] * segment.span);

                for (std::uint64_t k = 0; k < n; k += 4)
                {
                    Float4 x = x0s + (splat ((float) k) + ramp) * dx;
                    x = min (highest, x);
                    const Float4 series = one + x * (k1 + x * (k2 + x * (k3 + x * k4)));
                    multiplyFour (channels, numChannels, pos + first + k, start + scaled * series, n - k);
                }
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
            return from + (to - from) * powerOf (t / h, c);

        return to + (from - to) * powerOf (1.0 - t / h, c);
    }

    // base ^ c for a base in [0, 1]; the common exponents (the settings' squares, cubes and
    // roots) without the logarithm.
    static double powerOf (double base, double c) noexcept
    {
        if (c == 2.0)
            return base * base;
        if (c == 3.0)
            return base * base * base;
        if (c == 0.5)
            return std::sqrt (base);
        return std::exp (c * std::log (base));
    }
};

// One allocation holding the reference counts and the points.
template <std::size_t N>
std::shared_ptr<MSEGEnvelope<N>> makeSharedEnvelope (const std::array<typename MSEGEnvelope<N>::Point, N>& points)
{
    return std::make_shared<MSEGEnvelope<N>> (MSEGEnvelope<N> { points });
}
