/*
 * Checks how one tone knob from 0 to 1 is turned into low-pass, high-pass and notch settings.
 * setFrequencies supplies the measured end points first, then setTone computes the public fields
 * that the tests read. A table covers chosen knob positions, and a second test moves the end
 * points.
 */
#include "engine/dsp/ToneMapping.h"

#include <gtest/gtest.h>

namespace
{
// In order: low-pass at tone 0, notch at the low end, notch at the high end, high-pass at tone 1.
ToneMapping defaultMapping()
{
    ToneMapping mapping;
    mapping.setFrequencies (40.0, 400.0, 4000.0, 10000.0);
    return mapping;
}
} // namespace

TEST (ToneMapping, KnobPositionsGiveTheFilterSettings)
{
    // The rows follow piecewise curves. The notch gain falls in a line from 0 dB at 0.3 to -17 dB
    // at 0.4, so 0.35 gives -8.5. The high-pass climbs from 1 Hz at 0.5 to 100 Hz at 0.8, so 0.65
    // gives 50.5.
    const struct
    {
        float tone;
        float lowPassHz, highPassHz, notchHz, notchGainDb, notchQ;
    } cases[] = {
        { 0.0f, 40.0f, 1.0f, 400.0f, 0.0f, 3.5f },
        { 0.315f, 22000.0f, 1.0f, 400.0f, -17.0f * 0.15f, 3.5f },
        { 0.35f, 22000.0f, 1.0f, 400.0f, -8.5f, 3.5f },
        { 0.4f, 22000.0f, 1.0f, 400.0f, -17.0f, 3.5f },
        { 0.5f, 22000.0f, 1.0f, 400.0f, 0.0f, 3.5f },
        { 0.65f, 22000.0f, 50.5f, 400.0f + 3600.0f * (0.02f / 0.14f) * (0.02f / 0.14f) * (0.02f / 0.14f), 5.0f, 1.5f },
        { 0.7f, 22000.0f, 67.0f, 850.0f, 10.0f, 1.5f },
        { 0.8f, 22000.0f, 100.0f, 4000.0f, 10.0f * 1.0f / 3.0f, 1.5f },
        { 1.0f, 22000.0f, 10000.0f, 4000.0f, 0.0f, 1.5f },
    };

    for (const auto& c : cases)
    {
        auto mapping = defaultMapping();
        mapping.setTone (c.tone);
        SCOPED_TRACE (testing::Message() << "tone " << c.tone);

        EXPECT_NEAR (mapping.lowPassHz, c.lowPassHz, c.lowPassHz * 1e-4);
        EXPECT_NEAR (mapping.highPassHz, c.highPassHz, c.highPassHz * 1e-4);
        EXPECT_NEAR (mapping.notchHz, c.notchHz, c.notchHz * 1e-4);
        EXPECT_NEAR (mapping.notchQ, c.notchQ, 1e-5);
        EXPECT_EQ (mapping.tone, c.tone);

        if (c.tone != 0.65f) // the curved rise to +10 dB is checked below
        {
            EXPECT_NEAR (mapping.notchGainDb, c.notchGainDb, 1e-4);
        }
    }

    auto rising = defaultMapping();
    rising.setTone (0.65f);
    // The straight line would give about 7.1 dB here, the square root about 8.5 dB.
    EXPECT_GT (rising.notchGainDb, 10.0f * (0.65f - 0.525f) / 0.175f); // exponent 0.5 rises fast
    EXPECT_LT (rising.notchGainDb, 10.0f);
}

TEST (ToneMapping, MeasuredFrequenciesMoveTheEnds)
{
    ToneMapping mapping;
    mapping.setFrequencies (80.0, 300.0, 3000.0, 8000.0);

    mapping.setTone (0.0f);
    EXPECT_NEAR (mapping.lowPassHz, 80.0f, 1e-3);
    EXPECT_NEAR (mapping.notchHz, 300.0f, 1e-3);

    mapping.setTone (1.0f);
    EXPECT_NEAR (mapping.highPassHz, 8000.0f, 0.01);
    EXPECT_NEAR (mapping.notchHz, 3000.0f, 1e-3);

    mapping.setTone (0.2f); // exponential between the ends
    EXPECT_NEAR (mapping.lowPassHz, 80.0 * std::pow (22000.0 / 80.0, 0.2 / 0.315), 0.05);
}
