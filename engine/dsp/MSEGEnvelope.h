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
#include <limits>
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
    // approximatelyEqual (c, target), which holds only within a few units in the last place of
    // the target: a value outside 1e-6 of it (the other settings' 2.5 and 3.35) skips the test,
    // and the exact constant needs none. Asked at every block and every settings lookup.
    static bool isNear (double c, double target) noexcept
    {
        return c == target || (std::abs (c - target) < 1.0e-6 && approximatelyEqual (c, target));
    }

    // approximatelyEqual (h, 0.0): only zero and the subnormals are within two epsilons of 0.
    static bool isZeroLength (double h) noexcept { return std::abs (h) < std::numeric_limits<double>::min(); }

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
        return p.value == q.value && ! isZeroLength (q.time - p.time);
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

        if (isZeroLength (h))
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
            multiply (channels, numChannels, 0, numSamples, value, eightLanes);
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

                multiply (channels, numChannels, 0, count, points[0].value, eightLanes);
                pos = count;
                continue;
            }

            if (s == numPoints - 1)
            {
                multiply (channels, numChannels, pos, numSamples - pos, points[N - 1].value, eightLanes);
                return;
            }

            const Point& p = points[(std::size_t) s];
            const Point& q = points[(std::size_t) s + 1];
            const double h = q.time - p.time;

            if (isZeroLength (h))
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
                multiply (channels, numChannels, pos, count, p.value, eightLanes);
                pos += count;
                continue;
            }

            const double offset = u - p.time;

            // Single values (the lookups of settings) keep the double-precision power law.
            if (count < 4)
                renderSingles (channels, numChannels, pos, count, p, q, h, offset, step);
            else
            {
                Curve curve (p, q, h);
                renderCurve (channels, numChannels, pos, count, curve, offset, step, eightLanes);
            }

            pos += count;
        }
    }

    struct Curve;

    // Segment s's constants for renderInside, when it is curved: two values some time apart.
    bool findCurve (int s, Curve& curve) const noexcept
    {
        if (s < 0 || s >= numPoints - 1)
            return false;

        const Point& p = points[(std::size_t) s];
        const Point& q = points[(std::size_t) s + 1];
        const double h = q.time - p.time;

        if (p.value == q.value || isZeroLength (h))
            return false;

        curve = Curve (p, q, h);
        return true;
    }

    // What renderRange does over a range whose start and end both lie inside the curve's segment,
    // with the segment's constants worked out already (the run's position is left in the curve).
    VANTOR_LANES_INLINE static void renderInside (float* const* channels, int numChannels, std::uint64_t numSamples, double startTime,
                                                  double endTime, Curve& curve, bool eightLanes = true) noexcept
    {
        if (numSamples == 0 || numChannels <= 0)
            return;

        const double step = (endTime - startTime) / (double) numSamples;
        const double offset = std::max (startTime, curve.p.time) - curve.p.time;

        if (numSamples < 4)
            renderSingles (channels, numChannels, 0, numSamples, curve.p, curve.q, curve.segment.h, offset, step);
        else
            renderCurve (channels, numChannels, 0, numSamples, curve, offset, step, eightLanes);
    }

    // Multiplies count samples from `from` in every channel by value, as juce's multiply does;
    // eight at a time where the processor runs AVX2 and eightLanes is set. A value of 1 leaves
    // them alone.
    VANTOR_LANES_INLINE static void multiply (float* const* channels, int numChannels, std::uint64_t from, std::uint64_t count, float value,
                                              bool eightLanes = true) noexcept
    {
        if (value == 1.0f || count == 0)
            return;

#if defined(__x86_64__) && defined(__GNUC__)
        if (eightLanes && VectorMath::runsEightLanes())
        {
            multiplyWide (channels, numChannels, from, count, value);
            return;
        }
#endif
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channels[c] + from, value, (int) count);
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
        Segment() = default;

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

        double h = 0.0, offset = 0.0, step = 0.0;
        float exponent = 1.0f, start = 0.0f, span = 0.0f;
        double origin = 0.0, scale = 0.0;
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

    // The law of an exponent, as approximatelyEqual to 1, 2, 3 or 0.5 picks it.
    static Law lawOf (double c) noexcept
    {
        if (isNear (c, 1.0))
            return Law::linear;
        if (isNear (c, 2.0))
            return Law::square;
        if (isNear (c, 3.0))
            return Law::cube;
        if (isNear (c, 0.5))
            return Law::root;
        return Law::general;
    }

    // count (fewer than four) samples from pos by the double-precision power law.
    static void renderSingles (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count, const Point& p,
                               const Point& q, double h, double offset, double step) noexcept
    {
        for (std::uint64_t j = 0; j < count; ++j)
        {
            const float v = (float) segmentValue (p, q, h, offset + (double) j * step);

            for (int c = 0; c < numChannels; ++c)
                channels[c][pos + j] *= v;
        }
    }

    // A linear or power-law segment, four samples at a time: the laws in single precision, the
    // common exponents (the shape's square root, the make-up's cube) as plain arithmetic.
    // The run's position and step go into the curve, where the laws read them.
    static void renderCurve (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count, Curve& curve,
                             double offset, double step, bool eightLanes) noexcept
    {
        const Segment& segment = curve.segment;
        curve.segment.offset = offset;
        curve.segment.step = step;

        switch (curve.law)
        {
            case Law::linear: renderWhole<Law::linear> (channels, numChannels, pos, count, segment, eightLanes); return;
            case Law::square: renderWhole<Law::square> (channels, numChannels, pos, count, segment, eightLanes); return;
            case Law::cube: renderWhole<Law::cube> (channels, numChannels, pos, count, segment, eightLanes); return;
            case Law::root: renderWhole<Law::root> (channels, numChannels, pos, count, segment, eightLanes); return;
            case Law::general:
                curve.series.halfWidth = Series::halfWidthOf (segment);
                renderSeries (channels, numChannels, pos, count, segment, curve.series, eightLanes);
                return;
        }
    }

    template <Law law>
    static void renderWhole (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count, const Segment& segment,
                             bool eightLanes) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        if (eightLanes && VectorMath::runsEightLanes())
        {
            // A voice's one or two channels without a loop over them.
            if (numChannels == 1)
                renderLawWide<law, 1> (channels, 1, pos, count, segment);
            else if (numChannels == 2)
                renderLawWide<law, 2> (channels, 2, pos, count, segment);
            else
                renderLawWide<law, 0> (channels, numChannels, pos, count, segment);
            return;
        }
#endif
        renderLaw<law> (channels, numChannels, pos, 0, count, segment);
    }

#if defined(__x86_64__) && defined(__GNUC__)
    // The wide forms of renderLaw and renderSeries: eight gains to a vector, each lane by the
    // operations of its lane in the four-lane form, in the same order (no fused multiply-add), so
    // the same gains bit for bit. Built for the channel count knownChannels, or any count for 0.
    template <int knownChannels>
    VANTOR_EIGHT_LANES VANTOR_LANES_INLINE static void multiplyEight (float* const* channels, int numChannels, std::uint64_t at, __m256 v) noexcept
    {
        const int count = knownChannels > 0 ? knownChannels : numChannels;

        for (int ch = 0; ch < count; ++ch)
        {
            float* out = channels[ch] + at;
            _mm256_storeu_ps (out, _mm256_mul_ps (_mm256_loadu_ps (out), v));
        }
    }

    // The first n (fewer than eight) lanes of v into n samples from `at` in every channel, the
    // samples after them neither read nor written.
    VANTOR_EIGHT_LANES VANTOR_LANES_INLINE static void multiplyTail (float* const* channels, int numChannels, std::uint64_t at, __m256 v,
                                                                   std::uint64_t n) noexcept
    {
        const __m256i lanes = _mm256_cmpgt_epi32 (_mm256_set1_epi32 ((int) n), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* out = channels[ch] + at;
            _mm256_maskstore_ps (out, lanes, _mm256_mul_ps (_mm256_maskload_ps (out, lanes), v));
        }
    }

    VANTOR_EIGHT_LANES static void multiplyWide (float* const* channels, int numChannels, std::uint64_t from, std::uint64_t count, float value) noexcept
    {
        const __m256 v = _mm256_set1_ps (value);

        for (int c = 0; c < numChannels; ++c)
        {
            float* out = channels[c] + from;
            std::uint64_t k = 0;

            for (; k + 8 <= count; k += 8)
                _mm256_storeu_ps (out + k, _mm256_mul_ps (_mm256_loadu_ps (out + k), v));

            if (k < count)
                multiplyTail (&out, 1, k, v, count - k);
        }
    }

    // The channels' pointers, in locals where their count is known: the vector stores may alias
    // anything, and would have them read again at every step.
    template <int knownChannels>
    struct Outputs
    {
        explicit Outputs (float* const* channels) noexcept
        {
            if constexpr (knownChannels > 0)
                std::copy (channels, channels + knownChannels, kept);
            else
                given = channels;
        }

        float* const* get() const noexcept
        {
            if constexpr (knownChannels > 0)
                return kept;
            else
                return given;
        }

        float* kept[(std::size_t) (knownChannels > 0 ? knownChannels : 1)] {};
        float* const* given = nullptr;
    };

    // The bases of the four samples numbered k, as basesFrom computes them: the products, sums
    // and clamps in its order, with the clamp as std::clamp, a NaN included (min and max give
    // their second operand where the comparison fails).
    VANTOR_EIGHT_LANES VANTOR_LANES_INLINE static __m128 basesOf (__m256d k, __m256d offset, __m256d step, __m256d highest, __m256d origin,
                                                                __m256d scale) noexcept
    {
        const __m256d t = _mm256_add_pd (offset, _mm256_mul_pd (k, step));
        const __m256d clamped = _mm256_min_pd (highest, _mm256_max_pd (_mm256_setzero_pd(), t));
        return _mm256_cvtpd_ps (_mm256_add_pd (origin, _mm256_mul_pd (clamped, scale)));
    }

    // start + span * base ^ exponent for the laws of plain arithmetic, as power gives them.
    template <Law law>
    VANTOR_EIGHT_LANES VANTOR_LANES_INLINE static __m256 gainsOf (__m256 base, __m256 start, __m256 span) noexcept
    {
        static_assert (law != Law::general, "the general law runs as a series");
        __m256 raised = base;

        if constexpr (law == Law::square)
            raised = _mm256_mul_ps (base, base);
        else if constexpr (law == Law::cube)
            raised = _mm256_mul_ps (_mm256_mul_ps (base, base), base);
        else if constexpr (law == Law::root)
            raised = _mm256_sqrt_ps (base);

        return _mm256_add_ps (start, _mm256_mul_ps (span, raised));
    }

    // renderLaw eight samples at a time. The sample numbers go up by 8 in two vectors of doubles:
    // whole numbers, so the same doubles as (double) j + 1.0 and so on; the times themselves are
    // computed afresh as offset + k * step, which stepping them would round differently.
    template <Law law, int knownChannels>
    VANTOR_EIGHT_LANES static void renderLawWide (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count,
                                                  const Segment& segment) noexcept
    {
        const __m256d offset = _mm256_set1_pd (segment.offset), step = _mm256_set1_pd (segment.step), highest = _mm256_set1_pd (segment.h);
        const __m256d origin = _mm256_set1_pd (segment.origin), scale = _mm256_set1_pd (segment.scale), eight = _mm256_set1_pd (8.0);
        const __m256 start = _mm256_set1_ps (segment.start), span = _mm256_set1_ps (segment.span);
        __m256d low = _mm256_setr_pd (0.0, 1.0, 2.0, 3.0), high = _mm256_setr_pd (4.0, 5.0, 6.0, 7.0);
        const Outputs<knownChannels> outputs (channels);
        float* const* outs = outputs.get();
        std::uint64_t j = 0;

        for (; j + 8 <= count; j += 8)
        {
            const __m256 base = _mm256_set_m128 (basesOf (high, offset, step, highest, origin, scale), basesOf (low, offset, step, highest, origin, scale));
            multiplyEight<knownChannels> (outs, numChannels, pos + j, gainsOf<law> (base, start, span));
            low = _mm256_add_pd (low, eight);
            high = _mm256_add_pd (high, eight);
        }

        if (j < count)
        {
            const __m256 base = _mm256_set_m128 (basesOf (high, offset, step, highest, origin, scale), basesOf (low, offset, step, highest, origin, scale));
            multiplyTail (outs, knownChannels > 0 ? knownChannels : numChannels, pos + j, gainsOf<law> (base, start, span), count - j);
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

    // The binomial series of renderSeries for a segment's exponent: its terms to x^4 and the
    // radius within which the next one stays below 1e-8.
    struct Series
    {
        static constexpr int run = 16;

        Series() = default;

        // The terms, which depend on the exponent alone; the half width is the run's.
        explicit Series (float exponent) noexcept
        {
            const double c = exponent;
            a1 = c;
            a2 = a1 * (c - 1.0) / 2.0;
            a3 = a2 * (c - 2.0) / 3.0;
            a4 = a3 * (c - 3.0) / 4.0;
            const double a5 = std::abs (a4 * (c - 4.0) / 5.0);
            radius = std::min (1.0 / 16.0, a5 > 0.0 ? std::pow (1.0e-8 / a5, 0.2) : 1.0);
        }

        // Half the width of a run in bases, for the samples of a segment as stepped.
        static double halfWidthOf (const Segment& segment) noexcept { return 0.5 * run * std::abs (segment.scale * segment.step); }

        // Whether the run around the base m keeps within the radius.
        bool fits (double m) const noexcept { return m > 0.0 && halfWidth <= radius * m; }

        double a1 = 0.0, a2 = 0.0, a3 = 0.0, a4 = 0.0, radius = 0.0, halfWidth = 0.0;
    };

    // Any other exponent. Logarithms and exponentials for every sample would cost more than
    // the rest of the voice, so each run of 16 samples takes the power once, at its middle m,
    // and around it the binomial series (m + d) ^ c = m ^ c (1 + x) ^ c, x = d / m, to the x^4
    // term. That is exact to about 1e-8 where |x| stays within the radius; runs near a base
    // of 0, where x grows, take the power for every sample.
    static void renderSeries (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count,
                              const Segment& segment, const Series& series, bool eightLanes) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        if (eightLanes && VectorMath::runsEightLanes())
        {
            if (numChannels == 1)
                renderSeriesWide<1> (channels, 1, pos, count, segment, series);
            else if (numChannels == 2)
                renderSeriesWide<2> (channels, 2, pos, count, segment, series);
            else
                renderSeriesWide<0> (channels, numChannels, pos, count, segment, series);
            return;
        }
#endif
        using namespace VectorMath;
        constexpr int run = Series::run;

        const Float4 k1 = splat ((float) series.a1), k2 = splat ((float) series.a2), k3 = splat ((float) series.a3), k4 = splat ((float) series.a4);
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

                if (! series.fits (m))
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
                    const Float4 terms = one + x * (k1 + x * (k2 + x * (k3 + x * k4)));
                    multiplyFour (channels, numChannels, pos + first + k, start + scaled * terms, n - k);
                }
            }
        }
    }

#if defined(__x86_64__) && defined(__GNUC__)
    // renderSeries with the runs' samples eight to a vector: 0 to 7 and 8 to 15 from each run's
    // first, each lane as in the four-lane steps.
    template <int knownChannels>
    VANTOR_EIGHT_LANES static void renderSeriesWide (float* const* channels, int numChannels, std::uint64_t pos, std::uint64_t count,
                                                     const Segment& segment, const Series& series) noexcept
    {
        using namespace VectorMath;
        constexpr int run = Series::run;

        const __m256 k1 = _mm256_set1_ps ((float) series.a1), k2 = _mm256_set1_ps ((float) series.a2);
        const __m256 k3 = _mm256_set1_ps ((float) series.a3), k4 = _mm256_set1_ps ((float) series.a4);
        const __m256 one = _mm256_set1_ps (1.0f), start = _mm256_set1_ps (segment.start);
        const __m256 ramp = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
        const Outputs<knownChannels> outputs (channels);
        float* const* outs = outputs.get();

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

                if (! series.fits (m))
                {
                    renderLaw<Law::general> (channels, numChannels, pos, first, n, segment);
                    continue;
                }

                const double perBase = 1.0 / m;
                const double x0 = (segment.origin + segment.scale * (segment.offset + (double) first * segment.step) - m) * perBase;
                const __m256 x0s = _mm256_set1_ps ((float) x0), dx = _mm256_set1_ps ((float) (segment.scale * segment.step * perBase));
                const __m256 highest = _mm256_set1_ps ((float) (perBase - 1.0));
                const __m256 scaled = _mm256_set1_ps (powers[r] * segment.span);

                for (std::uint64_t k = 0; k < n; k += 8)
                {
                    __m256 x = _mm256_add_ps (x0s, _mm256_mul_ps (_mm256_add_ps (_mm256_set1_ps ((float) k), ramp), dx));
                    x = _mm256_min_ps (highest, x);
                    __m256 terms = _mm256_add_ps (k3, _mm256_mul_ps (x, k4));
                    terms = _mm256_add_ps (k2, _mm256_mul_ps (x, terms));
                    terms = _mm256_add_ps (k1, _mm256_mul_ps (x, terms));
                    terms = _mm256_add_ps (one, _mm256_mul_ps (x, terms));
                    const __m256 gains = _mm256_add_ps (start, _mm256_mul_ps (scaled, terms));

                    if (n - k >= 8)
                        multiplyEight<knownChannels> (outs, numChannels, pos + first + k, gains);
                    else
                        multiplyTail (outs, knownChannels > 0 ? knownChannels : numChannels, pos + first + k, gains, n - k);
                }
            }
        }
    }
#endif

    static double segmentValue (const Point& p, const Point& q, double h, double t) noexcept
    {
        // Rounding in the sample positions may step a hair outside the segment; the
        // power law has no value there (the log of a negative number).
        t = std::clamp (t, 0.0, h);
        const double from = p.value;
        const double to = q.value;

        if (isNear (p.curve, 1.0))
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

public:
    // A curved segment's constants: its law, its rendering's constants but for the run's
    // position and step, and for a general exponent the series' terms.
    struct Curve
    {
        Curve() = default;

        Curve (const Point& from, const Point& to, double h) noexcept
            : p (from), q (to), segment (from, to, h, 0.0, 0.0), law (lawOf (from.curve))
        {
            if (law == Law::general)
                series = Series (segment.exponent);
        }

        Point p, q;
        Segment segment;
        Law law = Law::linear;
        Series series;
    };
};

// One allocation holding the reference counts and the points.
template <std::size_t N>
std::shared_ptr<MSEGEnvelope<N>> makeSharedEnvelope (const std::array<typename MSEGEnvelope<N>::Point, N>& points)
{
    return std::make_shared<MSEGEnvelope<N>> (MSEGEnvelope<N> { points });
}
