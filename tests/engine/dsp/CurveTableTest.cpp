/*
 * Checks table lookup against known curve values, then block lookup against single lookups, and
 * last the pan gains built on such tables.
 */
#include "engine/dsp/CurveTable.h"
#include "engine/dsp/PanLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (CurveTable, LookupInterpolatesAndHoldsTheEnds)
{
    CurveTable table;
    buildCurveTable (table, [] (float v) { return v * v; }, -1.0f, 3.0f);

    // The range of 4 is spread over 511 steps, so v * scale + offset takes -1 to 0 and 3 to 511.
    EXPECT_FLOAT_EQ (table.scale, 511.0f / 4.0f);
    EXPECT_FLOAT_EQ (table.offset, 511.0f / 4.0f);
    // The extra entry repeats the last one, so interpolating at position 511 has a right-hand
    // neighbour to read.
    EXPECT_EQ (table.entries[512], table.entries[511]);

    const struct { float v; float expected; } cases[] = {
        { -1.0f, 1.0f },
        { -5.0f, 1.0f },  // below the range: the value at the minimum
        { 3.0f, 9.0f },   // at the maximum: the guard entry
        { 40.0f, 9.0f },  // above the range: the value at the maximum
        { 1.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (table.lookup (c.v), c.expected, 1e-4) << "v = " << c.v;

    // Halfway between two entries the result is their mean.
    const float between = -1.0f + 4.0f * 10.5f / 511.0f;
    // This input lands at position 10.5.
    EXPECT_FLOAT_EQ (table.lookup (between), 0.5f * (table.entries[10] + table.entries[11]));
}

TEST (CurveTable, BlockLookupMatchesSingleLookupsInPlace)
{
    std::vector<float> positions (11);
    fillRamp (-0.1f, 0.12f, positions.data(), (int) positions.size());
    // The ramp runs from -0.1 to 1.1, past both sides of the pan range.
    EXPECT_FLOAT_EQ (positions[10], -0.1f + 10 * 0.12f);

    std::vector<float> expected;
    for (float p : positions)
        expected.push_back (PanLaw::left.lookup (p));

    // Source and destination are the same array, so the single lookups had to be taken first.
    PanLaw::left.lookup (positions.data(), positions.data(), positions.size());
    EXPECT_EQ (positions, expected);
}

TEST (PanLaw, GainsAtTheCentreAndTheSides)
{
    // The left gain is 1.1 - 1.1 * p^2.9 and the right one mirrors it with 1 - p. At 0.5 both give
    // 1.1 - 0.14737 = 0.95263.
    const struct { float p; float left, right; } cases[] = {
        { 0.0f, 1.1f, 0.0f },
        { 0.5f, 0.952630f, 0.952630f },
        { 1.0f, 0.0f, 1.1f },
        { 0.25f, (float) (1.1 - 1.1 * std::pow (0.25, 2.9)), (float) (1.1 - 1.1 * std::pow (0.75, 2.9)) },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (PanLaw::left.lookup (c.p), c.left, 2e-5) << "p = " << c.p;
        EXPECT_NEAR (PanLaw::right.lookup (c.p), c.right, 2e-5) << "p = " << c.p;
    }
}
