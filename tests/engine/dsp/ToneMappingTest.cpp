#include "engine/dsp/ToneMapping.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
ToneMapping defaultMapping()
{
    ToneMapping mapping;
    mapping.setFrequencies (40.0, 400.0, 4000.0, 10000.0);
    return mapping;
}

// The mapping as first written: every setting straight from its breakpoint curve.
struct CurvesMapping
{
    float lowPassMinHz = 40.0f, lowPassOctaves = std::log2 (22000.0f / 40.0f), highPassOctaves = 0.0f;
    float lowPassHz = 0.0f, highPassHz = 0.0f, notchHz = 0.0f, notchGainDb = 0.0f, notchQ = 0.0f;

    MSEGEnvelope<3> highPassCurve { { { { 0.5, 1.0f, 1.0 }, { 0.8, 100.0f, 2.8 }, { 1.0, 10000.0f, 1.0 } } } };
    MSEGEnvelope<2> notchFrequencyCurve { { { { 0.63, 400.0f, 3.0 }, { 0.77, 4000.0f, 1.0 } } } };
    MSEGEnvelope<6> notchGainCurve { { { { 0.3, 0.0f, 1.0 }, { 0.4, -17.0f, 1.0 }, { 0.475, 0.0f, 1.0 },
                                         { 0.525, 0.0f, 0.5 }, { 0.7, 10.0f, 1.0 }, { 0.85, 0.0f, 1.0 } } } };
    MSEGEnvelope<2> notchQCurve { { { { 0.5, 3.5f, 1.0 }, { 0.53, 1.5f, 1.0 } } } };

    void setFrequencies (double newLowPassMinHz, double notchLowHz, double notchHighHz, double newHighPassMaxHz)
    {
        lowPassMinHz = (float) newLowPassMinHz;
        lowPassOctaves = std::log2 (22000.0f / lowPassMinHz);
        highPassOctaves = (float) std::log2 (newHighPassMaxHz / 100.0);
        notchFrequencyCurve.points[0].value = (float) notchLowHz;
        notchFrequencyCurve.points[1].value = (float) notchHighHz;
    }

    void setTone (float x)
    {
        const double amount = x;
        lowPassHz = amount < 0.315 ? (float) std::exp2 (amount / 0.315 * lowPassOctaves) * lowPassMinHz : 22000.0f;
        highPassHz = amount > 0.8 ? (float) (100.0 * std::exp2 ((1.0 - (1.0f - x) / (1.0 - 0.8)) * highPassOctaves)) : highPassCurve.valueAt (amount);
        notchHz = notchFrequencyCurve.valueAt (amount);
        notchGainDb = notchGainCurve.valueAt (amount);
        notchQ = notchQCurve.valueAt (amount);
    }
};

bool sameBits (float a, float b) { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); }

// A random curve of N points: times rising, now and then two at one time; values now and then
// repeated; exponents among the ones the lookup tells apart (1 and a hair off it, the square,
// cube and root, none at all, any other).
template <std::size_t N>
MSEGEnvelope<N> randomCurve (juce::Random& random)
{
    const double exponents[] = { 1.0, std::nextafter (1.0, 2.0), 2.0, 3.0, 0.5, 0.0, -1.0, 2.8, 0.3 };
    MSEGEnvelope<N> curve;
    double time = random.nextDouble() - 0.5;

    for (std::size_t i = 0; i < N; ++i)
    {
        auto& point = curve.points[i];
        time += random.nextInt (5) == 0 ? 0.0 : 0.01 + random.nextDouble();
        point.time = time;
        point.value = i > 0 && random.nextInt (4) == 0 ? curve.points[i - 1].value : (float) (200.0 * random.nextDouble() - 100.0);
        point.curve = random.nextInt (3) == 0 ? 0.1 + 4.0 * random.nextDouble() : exponents[random.nextInt ((int) std::size (exponents))];
    }

    // Now and then a first segment too short to tell from none, which valueAt gives as 1.
    if (random.nextInt (8) == 0)
    {
        curve.points[0].time = 0.0;
        curve.points[1].time = std::numeric_limits<double>::denorm_min();
    }

    return curve;
}

// Random places on a curve and around it, and every breakpoint with its neighbours.
template <std::size_t N>
std::vector<double> placesOn (const MSEGEnvelope<N>& curve, juce::Random& random)
{
    std::vector<double> places;
    const double from = curve.points[0].time - 0.2, to = curve.points[N - 1].time + 0.2;

    for (int i = 0; i < 200; ++i)
        places.push_back (from + (to - from) * random.nextDouble());

    for (const auto& point : curve.points)
        for (const double t : { point.time, std::nextafter (point.time, -1e9), std::nextafter (point.time, 1e9) })
            places.push_back (t);

    return places;
}

template <std::size_t N>
void expectLookupIsItsCurve (juce::Random& random, int curves)
{
    for (int c = 0; c < curves; ++c)
    {
        const auto curve = randomCurve<N> (random);
        const auto lookup = ToneMapping::lookupOf (curve);

        for (const double x : placesOn (curve, random))
        {
            const float expected = curve.valueAt (x), actual = ToneMapping::valueOf (lookup, x);
            ASSERT_TRUE (sameBits (actual, expected)) << N << " points, curve " << c << " at " << x << ": " << actual << ", not " << expected;
        }
    }
}
} // namespace

// setTone reads its curves through lookups built from their points: the same values as the
// curves' own valueAt, bit for bit, over random curves of every length the mapping uses.
TEST (ToneMapping, LookupsGiveTheirCurvesValuesBitForBit)
{
    juce::Random random (61);
    expectLookupIsItsCurve<2> (random, 400);
    expectLookupIsItsCurve<3> (random, 400);
    expectLookupIsItsCurve<4> (random, 200);
    expectLookupIsItsCurve<6> (random, 200);
}

// The whole mapping against its curves as first written, bit for bit, over random tones and
// measured frequencies (the notch's falling too), each set on the same mapping in turn.
TEST (ToneMapping, SettingsAreTheCurvesValuesBitForBit)
{
    juce::Random random (67);
    ToneMapping mapping;
    CurvesMapping curves;

    for (int round = 0; round < 200; ++round)
    {
        const double lowPassMin = 20.0 + 200.0 * random.nextDouble();
        const double notchLow = 100.0 + 2000.0 * random.nextDouble();
        const double notchHigh = round % 5 == 0 ? notchLow : 500.0 + 8000.0 * random.nextDouble();
        const double highPassMax = 2000.0 + 18000.0 * random.nextDouble();
        mapping.setFrequencies (lowPassMin, notchLow, notchHigh, highPassMax);
        curves.setFrequencies (lowPassMin, notchLow, notchHigh, highPassMax);

        std::vector<float> tones;
        for (int i = 0; i < 100; ++i)
            tones.push_back (random.nextFloat());
        for (const float t : { 0.0f, 0.3f, 0.315f, 0.4f, 0.475f, 0.5f, 0.525f, 0.53f, 0.63f, 0.7f, 0.77f, 0.8f, 0.85f, 1.0f })
            for (const float x : { t, std::nextafter (t, -1.0f), std::nextafter (t, 2.0f) })
                tones.push_back (x);

        for (const float x : tones)
        {
            mapping.setTone (x);
            curves.setTone (x);
            SCOPED_TRACE (testing::Message() << "round " << round << ", tone " << x);
            ASSERT_TRUE (sameBits (mapping.lowPassHz, curves.lowPassHz));
            ASSERT_TRUE (sameBits (mapping.highPassHz, curves.highPassHz));
            ASSERT_TRUE (sameBits (mapping.notchHz, curves.notchHz)) << mapping.notchHz << ", not " << curves.notchHz;
            ASSERT_TRUE (sameBits (mapping.notchGainDb, curves.notchGainDb)) << mapping.notchGainDb << ", not " << curves.notchGainDb;
            ASSERT_TRUE (sameBits (mapping.notchQ, curves.notchQ));
        }
    }
}

TEST (ToneMapping, KnobPositionsGiveTheFilterSettings)
{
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
