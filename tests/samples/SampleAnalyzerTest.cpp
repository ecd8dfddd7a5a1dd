#include <gtest/gtest.h>

#include <cmath>

#include "samples/CompressionMakeupAnalyzer.h"
#include "samples/CompressionThresholdAnalyzer.h"
#include "samples/ShapeMakeupAnalyzer.h"
#include "samples/ToneParametersAnalyzer.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::pumpUntil;
using vantor::test::WavFixtures;

namespace
{
juce::AudioBuffer<float> constant (int frames, float value)
{
    juce::AudioBuffer<float> b (1, frames);
    b.clear();
    juce::FloatVectorOperations::fill (b.getWritePointer (0), value, frames);
    return b;
}

AnalysisRange all (const juce::AudioBuffer<float>& b)
{
    return { &b, 0, b.getNumSamples() };
}

template <typename Analyzer>
bool waitFor (Analyzer& analyzer, int& finishedCount)
{
    return pumpUntil ([&] { return finishedCount > 0; }, 20000);
}

MSEGEnvelope<2> line (float from, float to)
{
    MSEGEnvelope<2> e;
    e.points[0] = { 0.0, from, 1.0 };
    e.points[1] = { 1.0, to, 1.0 };
    return e;
}
} // namespace

TEST (CompressionThresholdAnalyzer, ThresholdSitsTwentyDecibelsBelowTheEnvelopePeak)
{
    juce::ThreadPool pool (2);
    struct Case
    {
        float level;
        float expected;
    };
    for (auto c : { Case { 1.0f, -20.0f }, Case { 0.1f, -40.0f }, Case { 0.0f, -120.0f } })
    {
        const auto samples = constant (48000, c.level);
        CompressionThresholdAnalyzer analyzer (&pool);
        int finished = 0;
        analyzer.finished.connect ([&] { ++finished; });
        EXPECT_FLOAT_EQ (analyzer.getThreshold(), -20.0f);
        analyzer.analyse (all (samples), 48000.0);
        ASSERT_TRUE (waitFor (analyzer, finished));
        EXPECT_NEAR (analyzer.getThreshold(), c.expected, 0.01f) << c.level;
        EXPECT_TRUE (analyzer.isFinished());
        EXPECT_EQ (finished, 1);
    }
}

TEST (CompressionThresholdAnalyzer, OnlyTheLatestAnalysisStoresItsResult)
{
    juce::ThreadPool pool (1);
    const auto loud = constant (48000 * 20, 1.0f);
    const auto quiet = constant (48000, 0.1f);
    CompressionThresholdAnalyzer analyzer (&pool);
    int finished = 0;
    analyzer.finished.connect ([&] { ++finished; });
    analyzer.analyse (all (loud), 48000.0);
    analyzer.analyse (all (quiet), 48000.0);
    ASSERT_TRUE (waitFor (analyzer, finished));
    vantor::test::pumpFor (50);
    EXPECT_EQ (finished, 1);
    EXPECT_NEAR (analyzer.getThreshold(), -40.0f, 0.01f);
}

TEST (CompressionMakeupAnalyzer, TenPointsAndUnityWhereTheCompressorDoesNothing)
{
    juce::ThreadPool pool (4);
    const auto samples = WavFixtures::sine (1, 48000, 220.0, 48000.0, 0.01f); // about -40 dB
    CompressionMakeupAnalyzer analyzer (&pool);
    int finished = 0;
    analyzer.finished.connect ([&] { ++finished; });
    analyzer.analyse (all (samples), 48000.0, line (-10.0f, -20.0f), line (1.0f, 8.0f));
    EXPECT_FALSE (analyzer.isFinished());
    ASSERT_TRUE (waitFor (analyzer, finished));

    const auto curve = analyzer.getMakeupCurve();
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_FLOAT_EQ ((float) curve.points[(size_t) k].time, (float) k / 9.0f);
        EXPECT_NEAR (curve.points[(size_t) k].value, 1.0f, 0.01f) << k;
        EXPECT_DOUBLE_EQ (curve.points[(size_t) k].curve, 1.0);
    }
}

TEST (CompressionMakeupAnalyzer, CompressedLoudSignalNeedsMakeupAndSilenceStaysFinite)
{
    juce::ThreadPool pool (4);
    const auto loud = WavFixtures::sine (1, 48000, 220.0, 48000.0, 0.9f);
    const auto silent = WavFixtures::silence (1, 48000);
    for (auto* samples : { &loud, &silent })
    {
        CompressionMakeupAnalyzer analyzer (&pool);
        int finished = 0;
        analyzer.finished.connect ([&] { ++finished; });
        analyzer.analyse (all (*samples), 48000.0, line (-10.0f, -30.0f), line (2.0f, 10.0f));
        ASSERT_TRUE (waitFor (analyzer, finished));
        const auto curve = analyzer.getMakeupCurve();
        for (int k = 0; k < 10; ++k)
            EXPECT_TRUE (std::isfinite (curve.points[(size_t) k].value));
        if (samples == &loud)
            EXPECT_GT (curve.points[9].value, curve.points[1].value);
        else
            EXPECT_FLOAT_EQ (curve.points[9].value, 1.0f);
    }
}

TEST (ShapeMakeupAnalyzer, CurveRulesForCurrentAndLegacyShapes)
{
    std::array<ShapeMakeupAnalyzer::Point, 10> points;
    for (int k = 0; k < 10; ++k)
        points[(size_t) k] = { (float) k / 10.0f, 0.1, 0.5f }; // shaped four times quieter than dry

    // A 10 s sample: the lower five amounts are held at 1; the others at the peak limit a / 0.5.
    const auto current = ShapeMakeupAnalyzer::buildCurve (points, 0.4f, 10.0, false);
    const auto legacy = ShapeMakeupAnalyzer::buildCurve (points, 0.4f, 10.0, true);
    const float peakLimit = std::pow (10.0f, 0.25f) / 0.5f;
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_FLOAT_EQ ((float) current.points[(size_t) k].time, (float) k / 10.0f);
        EXPECT_FLOAT_EQ (current.points[(size_t) k].value, k <= 4 ? 1.0f : std::min (peakLimit, 4.0f)) << k;
        EXPECT_FLOAT_EQ (legacy.points[(size_t) k].value, 4.0f);
    }
    EXPECT_FLOAT_EQ ((float) current.points[9].time, 0.9f); // no breakpoint at 1

    // A sample of no length allows up to 2 on the lower amounts.
    const auto shortSample = ShapeMakeupAnalyzer::buildCurve (points, 0.4f, 0.0, false);
    EXPECT_FLOAT_EQ (shortSample.points[0].value, 2.0f);

    // Silent measurements never give an infinite or zero gain.
    std::array<ShapeMakeupAnalyzer::Point, 10> silent;
    const auto quiet = ShapeMakeupAnalyzer::buildCurve (silent, 0.0f, 1.0, false);
    for (auto& p : quiet.points)
        EXPECT_FLOAT_EQ (p.value, 1.0f);
}

TEST (ShapeMakeupAnalyzer, MeasuresTenAmountsOnThePool)
{
    juce::ThreadPool pool (4);
    const auto samples = WavFixtures::sine (1, 96000, 110.0, 48000.0, 0.5f);
    ShapeMakeupAnalyzer analyzer (&pool);
    int finished = 0;
    analyzer.finished.connect ([&] { ++finished; });
    analyzer.analyse (all (samples), 48000.0);
    ASSERT_TRUE (waitFor (analyzer, finished));
    const auto curve = analyzer.getMakeupCurve();
    // Shorter shapes lose loudness and get more make-up, within the 2 s sample's limit of 1.5.
    for (auto& p : curve.points)
        EXPECT_TRUE (std::isfinite (p.value) && p.value >= 1.0f - 1e-3f && p.value <= 1.5f + 1e-4f);
    EXPECT_GT (curve.points[0].value, curve.points[9].value);
}

TEST (ToneParametersAnalyzer, FramesDefaultsAndASine)
{
    using Frames = std::vector<std::pair<int, int>>;
    EXPECT_EQ (ToneParametersAnalyzerJob::frames (1000), (Frames { { 0, 1000 } }));
    EXPECT_EQ (ToneParametersAnalyzerJob::frames (2049), (Frames { { 0, 2049 }, { 1024, 1025 } }));
    EXPECT_EQ (ToneParametersAnalyzerJob::frames (0), Frames {});

    juce::ThreadPool pool (1);
    ToneParametersAnalyzer analyzer (&pool);
    const auto before = analyzer.getResult();
    EXPECT_EQ (before.lowFrequency, 40.0);
    EXPECT_EQ (before.lowMidFrequency, 400.0);
    EXPECT_EQ (before.highMidFrequency, 4000.0);
    EXPECT_EQ (before.highFrequency, 10000.0);

    int finished = 0;
    analyzer.finished.connect ([&] { ++finished; });
    const auto sine = WavFixtures::sine (1, 44100, 1000.0, 44100.0, 0.5f);
    analyzer.analyse (all (sine), 44100.0);
    ASSERT_TRUE (waitFor (analyzer, finished));
    const auto r = analyzer.getResult();
    EXPECT_NEAR (r.lowFrequency, 1000.0, 50.0);
    EXPECT_GT (r.highFrequency, 1000.0);
    EXPECT_LT (r.highFrequency, 10000.0);
    EXPECT_EQ (r.lowMidFrequency, std::max (400.0, r.lowFrequency));
    EXPECT_EQ (r.highMidFrequency, 16000.0);

    // Silence keeps the previous low and high frequencies.
    finished = 0;
    const auto silence = WavFixtures::silence (1, 44100);
    analyzer.analyse (all (silence), 44100.0);
    ASSERT_TRUE (waitFor (analyzer, finished));
    EXPECT_EQ (analyzer.getResult().lowFrequency, r.lowFrequency);
    EXPECT_EQ (analyzer.getResult().highFrequency, r.highFrequency);
}
