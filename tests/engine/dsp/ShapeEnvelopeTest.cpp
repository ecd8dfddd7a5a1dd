/*
 * Checks the four-point gain envelope that makeShapeEnvelope builds from an amount and a sound
 * length in seconds. Amount 0.5 leaves the gain flat, lower amounts end the sound early, and
 * higher ones fade it in while the end stays put. The tests build fresh envelopes and read them
 * through their points, the timing getters, valueAt or renderRange.
 */
#include "engine/dsp/ShapeEnvelope.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct ExpectedPoint
{
    double time;
    float value;
};

// Times get the tolerance, while values must match exactly. A tolerance of 0.0 makes the times
// exact too.
void expectPoints (const MSEGEnvelope<4>& envelope, const ExpectedPoint (&expected)[4], double tolerance)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (envelope.points[i].time, expected[i].time, tolerance) << "point " << i;
        EXPECT_EQ (envelope.points[i].value, expected[i].value) << "point " << i;
    }
}
} // namespace

TEST (ShapeEnvelope, MiddleAmountIsFlatOverTheWholeRange)
{
    const auto envelope = makeShapeEnvelope (0.5, 2.0f);
    expectPoints (envelope, { { 0.0, 0.0f }, { 0.0, 1.0f }, { 2.0, 1.0f }, { 2.0, 0.0f } }, 0.0);

    // Points 2 and 3 both sit at 2.0 with values 1 and 0, so sampling stops just before that step.
    for (const double t : { 0.0, 0.3, 1.0, 1.999 })
        EXPECT_FLOAT_EQ (envelope.valueAt (t), 1.0f) << "t = " << t;
}

TEST (ShapeEnvelope, LowAmountsShortenTheSound)
{
    // At amount 0 the lengths 1.0 and 0.6 give the same 20 ms hold and 1 ms fall, so the length
    // has no effect there.
    const struct
    {
        double amount;
        float length;
        double holdEnd, end, decayCurve;
    } cases[] = {
        { 0.0, 1.0f, 0.02, 0.021, 2.0 },
        { 0.0, 0.6f, 0.02, 0.021, 2.0 },
        { 0.25, 1.0f, 0.131034, 0.666611, 2.9375 },
    };

    for (const auto& c : cases)
    {
        const auto envelope = makeShapeEnvelope (c.amount, c.length);
        SCOPED_TRACE (testing::Message() << "amount " << c.amount << ", length " << c.length);

        EXPECT_EQ (envelope.getAttackTime(), 0.0);
        EXPECT_NEAR (envelope.points[2].time, c.holdEnd, 1e-6);
        EXPECT_NEAR (envelope.points[3].time, c.end, 1e-6);
        EXPECT_NEAR (envelope.points[2].curve, c.decayCurve, 1e-6);
        EXPECT_EQ (envelope.points[3].value, 0.0f);
    }

    const auto shortest = makeShapeEnvelope (0.0, 1.0f);
    EXPECT_NEAR (shortest.getHoldTime(), 0.02, 1e-7);
    EXPECT_NEAR (shortest.getDecayTime(), 0.001, 1e-7);
}

TEST (ShapeEnvelope, HighAmountsFadeInAndKeepTheLength)
{
    const auto threeQuarters = makeShapeEnvelope (0.75, 1.0f);
    EXPECT_NEAR (threeQuarters.getAttackTime(), 0.330075, 1e-6);
    EXPECT_NEAR (threeQuarters.points[3].time, 1.0, 1e-7);
    EXPECT_EQ (threeQuarters.getDecayTime(), 0.0);

    for (const float length : { 0.01f, 0.1f, 2.5f })
    {
        const auto full = makeShapeEnvelope (1.0, length);
        // At amount 1 the rise fills the full length, leaving no hold.
        EXPECT_FLOAT_EQ ((float) full.getAttackTime(), length) << "length " << length;
        EXPECT_FLOAT_EQ ((float) full.points[3].time, length) << "length " << length;
    }
}

TEST (ShapeEnvelope, VeryShortRangesStayInsideTheirLength)
{
    // Lengths around the 25 ms, 30 ms and 40 ms switches of the time curves.
    for (const float length : { 0.005f, 0.025f, 0.03f, 0.035f, 0.04f, 0.1f, 0.147f })
        for (const double amount : { 0.0, 0.1, 0.3, 0.49, 0.6, 0.9 })
        {
            const auto envelope = makeShapeEnvelope (amount, length);
            SCOPED_TRACE (testing::Message() << "amount " << amount << ", length " << length);

            EXPECT_GE (envelope.getAttackTime(), 0.0);
            EXPECT_GE (envelope.getHoldTime(), 0.0);

            std::vector<float> gains (64, 1.0f);
            envelope.renderRange (gains.data(), gains.size(), 0.0, length);
            // A NaN fails both comparisons, so it is caught as well.
            for (float g : gains)
                EXPECT_TRUE (g >= 0.0f && g <= 1.0f) << g;

            // There is no tolerance here: an end even slightly past the length fails.
            EXPECT_LE (envelope.points[3].time, (double) length);
        }
}
