/*
 * Measures the exponential, sine and cosine of LaneMath against the standard library's, in units
 * of the last place. Points are taken in pairs, one for each lane; both lanes must equal the
 * scalar call bit for bit, and the scalar result is then measured against the library. The worst
 * error is kept over a whole range and judged after its loop. Overflow, underflow and NaN are
 * checked separately at the end.
 */
#include "platform/dspfilters/LaneMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{
// |actual - expected| in units of the last place of expected.
double ulpsApart (double actual, double expected)
{
    const double magnitude = std::abs (expected);
    // The unit is the gap from |expected| to the next double above, 2^-52 for 1.0. Expected must
    // be finite, since infinity makes the gap NaN.
    const double ulp = std::nextafter (magnitude, std::numeric_limits<double>::infinity()) - magnitude;
    return std::abs (actual - expected) / ulp;
}

bool sameBits (double a, double b)
{
    // Comparing bytes tells 0.0 from -0.0, which == would call equal.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Random points of [low, high], its ends and the given points.
std::vector<double> pointsOf (double low, double high, std::initializer_list<double> extra, unsigned seed)
{
    // A fixed seed gives the same points on each run, so a failure can be repeated.
    std::mt19937_64 random (seed);
    std::vector<double> points { low, high };
    points.insert (points.end(), extra);
    for (int i = 0; i < 200000; ++i)
        points.push_back (std::uniform_real_distribution<double> (low, high) (random));
    return points;
}
} // namespace

// Within a unit in the last place of the library's functions over the ranges the designs take:
// the gain's exponent (+-60 dB and past it), the width's (up to about 100) and angles over
// (0, pi], with the quadrant edges; and two lanes give the scalar's bits.
TEST (LaneMath, ExponentialsSinesAndCosinesMatchTheLibrary)
{
    const struct
    {
        const char* name;
        double low, high;
        // These may lie outside low to high: 700 and -700 extend the width's range to where e^x
        // and e^-x are still finite and normal.
        std::initializer_list<double> extra;
    } ranges[] = {
        { "gain", -8.0, 8.0, { 0.0, -0.0, 1e-300, -1e-20, 0.5 * std::numbers::ln2, -0.5 * std::numbers::ln2 } },
        { "width", 1e-4, 120.0, { 1.0, 3.0 * std::numbers::ln2, 700.0, -700.0 } },
    };

    for (const auto& range : ranges)
    {
        double worst = 0.0, worstInverse = 0.0;
        const auto points = pointsOf (range.low, range.high, range.extra, 11);

        for (std::size_t i = 0; i + 1 < points.size(); i += 2)
        {
            const LaneMath::Double2 x { points[i], points[i + 1] };
            LaneMath::Double2 e, inverse;
            LaneMath::expBoth (x, e, inverse);

            for (int lane = 0; lane < 2; ++lane)
            {
                double scalarE, scalarInverse;
                LaneMath::expBoth (x[lane], scalarE, scalarInverse);
                ASSERT_TRUE (sameBits (e[lane], scalarE) && sameBits (inverse[lane], scalarInverse)) << range.name << " at " << x[lane];
                ASSERT_TRUE (sameBits (LaneMath::exp (x[lane]), scalarE));
                // Measuring the scalar alone is enough, because the lanes were just shown to have
                // the same bits.
                worst = std::max (worst, ulpsApart (scalarE, std::exp (x[lane])));
                // The reference is exp(-x) rather than 1 / exp(x), whose division would add a
                // rounding of its own.
                worstInverse = std::max (worstInverse, ulpsApart (scalarInverse, std::exp (-x[lane])));
            }
        }

        EXPECT_LE (worst, 1.0) << range.name;
        EXPECT_LE (worstInverse, 1.0) << range.name;
    }

    const double pi = std::numbers::pi;
    double worstSine = 0.0, worstCosine = 0.0;
    // Neighbouring doubles on both sides of a quadrant edge catch a wrong choice of quadrant. Near
    // pi / 2 the cosine is about 6e-17, so its last place is about 1e-32 and even a tiny error in
    // reducing the angle shows.
    const auto angles = pointsOf (1e-300, pi, { 1e-8, 0.25 * pi, std::nextafter (0.25 * pi, 0.0), 0.5 * pi, std::nextafter (0.5 * pi, 0.0),
                                               0.75 * pi, std::nextafter (0.75 * pi, 4.0), 0.98 * pi, 2.0 * pi * 25.0 / 96000.0 },
                                  13);

    for (std::size_t i = 0; i + 1 < angles.size(); i += 2)
    {
        const LaneMath::Double2 w { angles[i], angles[i + 1] };
        LaneMath::Double2 sine, cosine;
        LaneMath::sinCos (w, sine, cosine);

        for (int lane = 0; lane < 2; ++lane)
        {
            double s, c;
            LaneMath::sinCos (w[lane], s, c);
            ASSERT_TRUE (sameBits (sine[lane], s) && sameBits (cosine[lane], c)) << "at " << w[lane];
            worstSine = std::max (worstSine, ulpsApart (s, std::sin (w[lane])));
            worstCosine = std::max (worstCosine, ulpsApart (c, std::cos (w[lane])));
        }
    }

    EXPECT_LE (worstSine, 1.0);
    EXPECT_LE (worstCosine, 1.0);

    // The ends of the exponential's range, and what it does not take.
    const double inf = std::numeric_limits<double>::infinity();
    // Results here are exact. The largest double is about e^709.78, so 710 gives infinity; e^-710
    // could still be held as a subnormal, but zero is expected.
    const struct
    {
        double x, e, inverse;
    } edges[] = { { 0.0, 1.0, 1.0 }, { 710.0, inf, 0.0 }, { -710.0, 0.0, inf }, { 1e300, inf, 0.0 }, { -1e300, 0.0, inf } };

    for (const auto& edge : edges)
    {
        double e, inverse;
        LaneMath::expBoth (edge.x, e, inverse);
        EXPECT_EQ (e, edge.e) << edge.x;
        EXPECT_EQ (inverse, edge.inverse) << edge.x;
    }

    double e, inverse;
    LaneMath::expBoth (std::nan (""), e, inverse);
    EXPECT_TRUE (std::isnan (e) && std::isnan (inverse));
    // Just inside the limits the values must still be accurate: e^709 is about 8e307, and e^-706,
    // about 2e-307, is still a normal double.
    EXPECT_NEAR (LaneMath::exp (709.0) / std::exp (709.0), 1.0, 1e-15);
    EXPECT_NEAR (LaneMath::exp (-706.0) / std::exp (-706.0), 1.0, 1e-15);
}
