#include "engine/dsp/MSEGEnvelope.h"

#include "engine/core/ApproximatelyEqual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <juce_core/juce_core.h>

namespace
{
using Env3 = MSEGEnvelope<3>;

// 0 -> 1 linear over [1, 2), then 1 -> 0.5 falling with curve 2 over [2, 4).
const Env3 rampAndFall { { { { 1.0, 0.0f, 1.0 }, { 2.0, 1.0f, 2.0 }, { 4.0, 0.5f, 1.0 } } } };

std::vector<float> render (const auto& envelope, std::size_t n, double t0, double t1)
{
    std::vector<float> values (n, 1.0f);
    envelope.renderRange (values.data(), n, t0, t1);
    return values;
}
} // namespace

TEST (MSEGEnvelope, FindSegmentCoversBeforeInsideAndAfter)
{
    const MSEGEnvelope<4> withRepeatedTime { { { { 0.0, 0.0f, 1.0 }, { 1.0, 1.0f, 1.0 }, { 1.0, 0.5f, 1.0 }, { 2.0, 0.0f, 1.0 } } } };

    const struct { double x; int segment; } cases[] = {
        { -0.5, -1 }, { 0.0, 0 }, { 0.99, 0 }, { 1.0, 2 }, { 1.5, 2 }, { 2.0, 3 }, { 7.0, 3 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (withRepeatedTime.findSegment (c.x), c.segment) << "x = " << c.x;
}

TEST (MSEGEnvelope, ValueAtFollowsSegmentsAndHoldsOutsideThem)
{
    const struct { double x; double expected; } cases[] = {
        { -3.0, 0.0 },                              // before the first point: point 0's value
        { 1.0, 0.0 }, { 1.25, 0.25 }, { 1.5, 0.5 }, // linear ramp
        { 2.0, 1.0 },
        { 3.0, 0.5 + 0.5 * std::pow (0.5, 2.0) },   // a fall with curve 2 starts fast
        { 4.0, 0.5 }, { 100.0, 0.5 },               // past the last point: the last value is held
    };

    for (const auto& c : cases)
        EXPECT_NEAR (rampAndFall.valueAt (c.x), c.expected, 1e-6) << "x = " << c.x;

    const MSEGEnvelope<2> rise { { { { 0.0, 0.0f, 3.0 }, { 1.0, 1.0f, 1.0 } } } };
    EXPECT_NEAR (rise.valueAt (0.5), 0.125, 1e-6); // a rise with curve 3 starts slowly
}

// valueAt tells a linear segment and a segment of no length by the engine's approximate
// equality, by shorter tests of its own: exponents and lengths at the edges of each, against
// the rule written out with approximatelyEqual, bit for bit.
TEST (MSEGEnvelope, ValueAtDecidesAsApproximateEqualityDoes)
{
    const auto reference = [] (const MSEGEnvelope<3>& e, double x) {
        const int s = e.findSegment (x);
        if (s == -1)
            return e.points[0].value;
        if (s == 2)
            return e.points[2].value;
        const auto& p = e.points[(std::size_t) s];
        const auto& q = e.points[(std::size_t) s + 1];
        const double h = q.time - p.time;
        if (approximatelyEqual (h, 0.0))
            return 1.0f;
        if (p.value == q.value)
            return p.value;
        const double t = std::clamp (std::max (x, p.time) - p.time, 0.0, h), from = p.value, to = q.value;
        if (approximatelyEqual (p.curve, 1.0))
            return (float) (from + t * (to - from) / h);
        const double c = std::max (p.curve, 1e-6);
        const auto power = [c] (double b) { return c == 2.0 ? b * b : c == 3.0 ? b * b * b : c == 0.5 ? std::sqrt (b) : std::exp (c * std::log (b)); };
        return (float) (to > from ? from + (to - from) * power (t / h) : to + (from - to) * power (1.0 - t / h));
    };

    const double one = 1.0, denormal = std::numeric_limits<double>::denorm_min(), smallest = std::numeric_limits<double>::min();
    const double exponents[] = { 1.0, std::nextafter (one, 2.0), std::nextafter (one, 0.0), 1.0 + 4.0e-16, 1.0 - 4.0e-16, 1.0 + 1.0e-9,
                                 1.0 + 2.0e-6, 0.999999, 2.0, 2.0 + 4.0e-16, 3.0 - 8.0e-16, 3.0 + 1.0e-7, 0.5, 0.5 + 1.0e-16, 2.8, 0.0 };
    const double lengths[] = { 0.0, denormal, 1.0e-310, smallest, std::nextafter (smallest, 1.0), 1.0e-300, 1.0e-9, 0.25 };

    // The shorter tests themselves, where a float result would hide a last bit of difference.
    for (const double c : exponents)
        for (const double target : { 1.0, 2.0, 3.0, 0.5 })
            ASSERT_EQ (MSEGEnvelope<3>::isNear (c, target), approximatelyEqual (c, target)) << c << " near " << target;
    for (const double h : { lengths[0], lengths[1], lengths[2], lengths[3], lengths[4], lengths[5], lengths[6], lengths[7],
                            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        for (const double signedLength : { h, -h })
            ASSERT_EQ (MSEGEnvelope<3>::isZeroLength (signedLength), approximatelyEqual (signedLength, 0.0)) << signedLength;

    for (const double c : exponents)
        for (const double h : lengths)
            for (const bool rising : { true, false })
            {
                const MSEGEnvelope<3> e { { { { 0.0, rising ? 0.1f : 0.9f, c }, { h, rising ? 0.9f : 0.1f, 1.0 }, { 0.9, 0.5f, 1.0 } } } };

                for (const double x : { -0.1, 0.0, 0.5 * h, h, std::nextafter (h, 1.0), 0.45, 0.9, 1.0 })
                {
                    const float got = e.valueAt (x), expected = reference (e, x);
                    ASSERT_EQ (std::memcmp (&got, &expected, sizeof got), 0) << "curve " << c << ", length " << h << " at " << x;
                }
            }
}

TEST (MSEGEnvelope, RenderRangeMultipliesAlongTheRange)
{
    const MSEGEnvelope<2> ramp { { { { 0.0, 0.0f, 1.0 }, { 1.0, 1.0f, 1.0 } } } };

    std::vector<float> values (4, 2.0f);
    ramp.renderRange (values.data(), values.size(), 0.0, 1.0);
    EXPECT_EQ (values, (std::vector<float> { 0.0f, 0.5f, 1.0f, 1.5f })); // multiplied, not overwritten

    // One sample evaluates at the start time; none leaves the buffer alone.
    EXPECT_FLOAT_EQ (render (ramp, 1, 0.25, 0.9)[0], 0.25f);
    float untouched = 3.0f;
    ramp.renderRange (&untouched, 0, 0.0, 1.0);
    EXPECT_EQ (untouched, 3.0f);
}

TEST (MSEGEnvelope, RenderRangeAcrossBreakpointsKeepsEverySampleInPlace)
{
    // A zero-length segment between times 1 and 1 produces nothing and does not shift the rest.
    const MSEGEnvelope<4> step { { { { 0.0, 0.0f, 1.0 }, { 1.0, 0.0f, 1.0 }, { 1.0, 1.0f, 1.0 }, { 2.0, 1.0f, 1.0 } } } };
    EXPECT_EQ (render (step, 4, 0.5, 1.5), (std::vector<float> { 0.0f, 0.0f, 1.0f, 1.0f }));

    // Entirely before, entirely after the points.
    EXPECT_EQ (render (rampAndFall, 3, -2.0, -1.0), (std::vector<float> (3, 0.0f)));
    EXPECT_EQ (render (rampAndFall, 3, 5.0, 6.0), (std::vector<float> (3, 0.5f)));

    // The range ends less than a step after a breakpoint: the last segment takes what is left.
    const auto tail = render (rampAndFall, 4, 1.0, 2.1);
    EXPECT_FLOAT_EQ (tail[0], 0.0f);
    EXPECT_FLOAT_EQ (tail[1], 0.275f);
    EXPECT_FLOAT_EQ (tail[2], 0.55f);
    EXPECT_FLOAT_EQ (tail[3], 1.0f);
}

TEST (MSEGEnvelope, RoundingInTheSamplePositionsNeverLeavesACurvedSegment)
{
    // With these times the truncated sample counts push the last segment's evaluation a hair
    // past its end; a falling power-law segment has no value there.
    const MSEGEnvelope<5> envelope { { { { 0.0, 1.0f, 1.0 }, { 0.001, 0.5f, 1.0 }, { 0.0013, 0.3f, 2.0 },
                                         { 0.002, 0.25f, 1.0 }, { 0.01, 0.0f, 1.0 } } } };

    for (const double end : { 0.001775, 0.0018, 0.001825 })
        for (float v : render (envelope, 5, 0.0, end))
        {
            EXPECT_TRUE (std::isfinite (v)) << "end " << end;
            EXPECT_GE (v, 0.25f);
            EXPECT_LE (v, 1.0f);
        }
}

TEST (MSEGEnvelope, SharedEnvelopeCopiesThePoints)
{
    std::array<MSEGEnvelope<10>::Point, 10> points {};
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = { (double) i, (float) i * 0.1f, 1.0 };

    const auto shared = makeSharedEnvelope<10> (points);
    points[3].value = 42.0f;

    ASSERT_NE (shared, nullptr);
    EXPECT_FLOAT_EQ (shared->valueAt (3.5), 0.35f);
}

// The sample times of a curved run taken four to a vector give the gains of two to a vector,
// bit for bit: every law with its own arithmetic, rising and falling, runs of any length and
// offset that start and end inside segments or before and after them, mono and stereo.
TEST (MSEGEnvelope, RunsInWideVectorsGiveTheSameGains)
{
    if (! VectorMath::runsEightLanes())
        GTEST_SKIP() << "this processor has no AVX2";

    juce::Random random (4242);
    constexpr std::array<double, 6> curves { 1.0, 2.0, 3.0, 0.5, 1.7, 0.3 };

    for (int run = 0; run < 3000; ++run)
    {
        MSEGEnvelope<4> envelope;
        double t = random.nextDouble() * 0.01;
        for (auto& point : envelope.points)
        {
            point = { t, random.nextFloat() * 2.0f, curves[(std::size_t) random.nextInt ((int) curves.size())] };
            t += random.nextInt (6) == 0 ? 0.0 : random.nextDouble() * 0.05;
        }

        const int channels = 1 + random.nextInt (2);
        const auto n = (std::uint64_t) random.nextInt (300);
        const double start = -0.01 + random.nextDouble() * (t + 0.02), end = start + random.nextDouble() * 0.03;

        std::vector<std::vector<float>> wide ((std::size_t) channels), narrow ((std::size_t) channels);
        std::array<float*, 2> widePointers {}, narrowPointers {};
        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
        {
            for (std::uint64_t i = 0; i < n; ++i)
                wide[c].push_back (random.nextFloat() - 0.5f);
            narrow[c] = wide[c];
            widePointers[c] = wide[c].data();
            narrowPointers[c] = narrow[c].data();
        }

        envelope.renderRange (widePointers.data(), channels, n, start, end, true);
        envelope.renderRange (narrowPointers.data(), channels, n, start, end, false);

        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
            ASSERT_TRUE (n == 0 || std::memcmp (wide[c].data(), narrow[c].data(), sizeof (float) * (std::size_t) n) == 0) << "run " << run << " channel " << c;
    }
}

// Whole envelopes rendered block by block as a fade renders them, the fast forms against the
// four-lane ones bit for bit: every law with its own arithmetic and the series, flat and
// zero-length segments, blocks of random sizes (the wide steps' tails included) into one to
// five channels that start at random offsets. The buffers are compared whole, so a block that
// writes past its end, or a channel written for another, shows.
TEST (MSEGEnvelope, WideBlocksMatchTheFourLanePathBitForBit)
{
    if (! VectorMath::runsEightLanes())
        GTEST_SKIP() << "this processor has no AVX2";

    juce::Random random (9017);
    constexpr std::array<double, 8> curves { 1.0, 2.0, 3.0, 0.5, 2.5, 3.35, 0.8, 0.3 };
    constexpr std::array<double, 3> rates { 44100.0, 48000.0, 96000.0 };
    constexpr int margin = 16;

    for (int run = 0; run < 600; ++run)
    {
        // Segments falling to 0 with their ends on sample times take bases within a rounding of
        // 0, where a time off by its last bit changes the gain.
        const double rate = rates[(std::size_t) random.nextInt ((int) rates.size())];
        const bool onSamples = random.nextBool();
        MSEGEnvelope<5> envelope;
        double t = random.nextDouble() * 0.002;
        for (auto& point : envelope.points)
        {
            const float value = random.nextInt (4) == 0 ? 0.7f : random.nextInt (3) == 0 ? 0.0f : random.nextFloat() * 2.0f;
            point = { onSamples ? std::round (t * rate) / rate : t, value, curves[(std::size_t) random.nextInt ((int) curves.size())] };
            t += random.nextInt (6) == 0 ? 0.0 : random.nextDouble() * 0.02;
        }

        const int channels = 1 + random.nextInt (5);
        const int total = (int) ((t + 0.004) * rate);

        std::vector<std::vector<float>> wide ((std::size_t) channels), narrow ((std::size_t) channels);
        std::vector<float*> widePointers, narrowPointers;
        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
        {
            for (int i = 0; i < total + 2 * margin; ++i)
                wide[c].push_back (random.nextFloat() - 0.5f);
            narrow[c] = wide[c];
            const int offset = 1 + random.nextInt (margin - 1);
            widePointers.push_back (wide[c].data() + offset);
            narrowPointers.push_back (narrow[c].data() + offset);
        }

        for (int start = 0; start < total;)
        {
            const int n = std::min (total - start, random.nextInt (8) == 0 ? random.nextInt (2000) : random.nextInt (80));
            std::vector<float*> wideAt, narrowAt;
            for (std::size_t c = 0; c < (std::size_t) channels; ++c)
            {
                wideAt.push_back (widePointers[c] + start);
                narrowAt.push_back (narrowPointers[c] + start);
            }

            envelope.renderRange (wideAt.data(), channels, (std::uint64_t) n, start / rate, (start + n) / rate, true);
            envelope.renderRange (narrowAt.data(), channels, (std::uint64_t) n, start / rate, (start + n) / rate, false);
            start += n;
        }

        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
            ASSERT_EQ (std::memcmp (wide[c].data(), narrow[c].data(), sizeof (float) * wide[c].size()), 0)
                << "run " << run << ", " << channels << " channels, channel " << c;
    }
}

// The flat stretches' eight-lane products against juce's, bit for bit, values of 1 (left alone),
// zero, negative, subnormal and infinite included, at any offset and count.
TEST (MSEGEnvelope, WideFlatProductsMatchJuce)
{
    if (! VectorMath::runsEightLanes())
        GTEST_SKIP() << "this processor has no AVX2";

    juce::Random random (311);
    constexpr std::array<float, 7> values { 1.0f, 0.0f, -0.0f, 0.8f, -2.5f, 1.0e-39f, std::numeric_limits<float>::infinity() };

    for (int run = 0; run < 2000; ++run)
    {
        const int channels = 1 + random.nextInt (3);
        const auto count = (std::uint64_t) random.nextInt (100);
        const auto from = (std::uint64_t) random.nextInt (9);
        const float value = random.nextInt (3) == 0 ? random.nextFloat() * 4.0f - 2.0f : values[(std::size_t) random.nextInt ((int) values.size())];

        std::vector<std::vector<float>> wide ((std::size_t) channels), plain ((std::size_t) channels);
        std::vector<float*> widePointers, plainPointers;
        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
        {
            for (std::uint64_t i = 0; i < from + count + 9; ++i)
                wide[c].push_back (random.nextInt (10) == 0 ? 1.0e-40f : random.nextFloat() * 2.0f - 1.0f);
            plain[c] = wide[c];
            widePointers.push_back (wide[c].data());
            plainPointers.push_back (plain[c].data());
        }

        MSEGEnvelope<2>::multiply (widePointers.data(), channels, from, count, value, true);
        MSEGEnvelope<2>::multiply (plainPointers.data(), channels, from, count, value, false);

        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
            ASSERT_EQ (std::memcmp (wide[c].data(), plain[c].data(), sizeof (float) * wide[c].size()), 0)
                << "run " << run << ", value " << value << ", " << count << " from " << from << ", channel " << c;
    }
}
