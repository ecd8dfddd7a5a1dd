/*
 * Checks the analyzers that measure a sample in the background, and the jobs that do their
 * measuring. The first tests go through an analyzer: connect to its finished signal, call
 * analyse() with a range, pump messages until the callback has counted, then read the result. The
 * later ones call a job's measure() directly on random samples and compare it with a plain
 * computation written out here. Each random generator has a fixed seed and is carried from run to
 * run, so a run's sample depends on all the draws before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <juce_dsp/juce_dsp.h>

#include "engine/dsp/PadCompressor.h"
#include "engine/dsp/ShapeEnvelope.h"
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

// The range refers to the buffer by pointer, so the buffer has to stay alive until the analysis is
// over.
AnalysisRange all (const juce::AudioBuffer<float>& b)
{
    return { &b, 0, b.getNumSamples() };
}

template <typename Analyzer>
bool waitFor (Analyzer& analyzer, int& finishedCount)
{
    // The finished callback is run by the message loop, so waiting without pumping would never see
    // it. The count must be 0 on entry, or this returns before the new result is there.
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
    // A constant level makes the envelope peak known: 1.0 is 0 dB and gives -20, 0.1 is -20 dB and
    // gives -40. Silence has no finite level in decibels; it must count as -100 dB and give -120.
    for (auto c : { Case { 1.0f, -20.0f }, Case { 0.1f, -40.0f }, Case { 0.0f, -120.0f } })
    {
        const auto samples = constant (48000, c.level);
        CompressionThresholdAnalyzer analyzer (&pool);
        int finished = 0;
        analyzer.finished.connect ([&] { ++finished; });
        // The threshold an analyzer reports before its first analysis.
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
    // One thread, so the two jobs cannot run side by side. The first has 20 s of audio to go
    // through, which makes it likely to be unfinished when the second request arrives.
    juce::ThreadPool pool (1);
    const auto loud = constant (48000 * 20, 1.0f);
    const auto quiet = constant (48000, 0.1f);
    CompressionThresholdAnalyzer analyzer (&pool);
    int finished = 0;
    analyzer.finished.connect ([&] { ++finished; });
    analyzer.analyse (all (loud), 48000.0);
    analyzer.analyse (all (quiet), 48000.0);
    ASSERT_TRUE (waitFor (analyzer, finished));
    // Leaves time for a late result of the first analysis, which would raise the count to 2 or put
    // the threshold back to -20.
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
    // The signal peaks at -40 dB and the lowest threshold is -20 dB, so no point of the curve
    // compresses anything, whatever its ratio, and each make-up gain must be 1.
    analyzer.analyse (all (samples), 48000.0, line (-10.0f, -20.0f), line (1.0f, 8.0f));
    EXPECT_FALSE (analyzer.isFinished());
    ASSERT_TRUE (waitFor (analyzer, finished));

    const auto curve = analyzer.getMakeupCurve();
    for (int k = 0; k < 10; ++k)
    {
        // Ten points at steps of 1/9 cover 0 to 1 with both ends included. The shape curve further
        // down uses steps of 1/10 and stops at 0.9.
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
        // Along the curve the threshold falls from -10 to -30 dB while the ratio rises from 2 to
        // 10, so the loud sine is reduced more and more, and point 9 needs more make-up than point
        // 1.
        analyzer.analyse (all (*samples), 48000.0, line (-10.0f, -30.0f), line (2.0f, 10.0f));
        ASSERT_TRUE (waitFor (analyzer, finished));
        const auto curve = analyzer.getMakeupCurve();
        for (int k = 0; k < 10; ++k)
            EXPECT_TRUE (std::isfinite (curve.points[(size_t) k].value));
        // For silence both the dry and the compressed level are 0. Their quotient would not be a
        // number, so the gain has to fall back to 1.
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
    // The most gain that keeps the shaped peak of 0.5 within 10^0.25, about 1.778 or 5 dB over
    // full scale: 1.778 / 0.5 = 3.557. The loudness ratio 0.4 / 0.1 asks for 4, so the upper
    // amounts get 3.557.
    const float peakLimit = std::pow (10.0f, 0.25f) / 0.5f;
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_FLOAT_EQ ((float) current.points[(size_t) k].time, (float) k / 10.0f);
        EXPECT_FLOAT_EQ (current.points[(size_t) k].value, k <= 4 ? 1.0f : std::min (peakLimit, 4.0f)) << k;
        // Legacy shapes have neither limit and get the full loudness ratio of 4 at each amount.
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
    // Point 0 belongs to the shortest shape, which loses the most loudness.
    EXPECT_GT (curve.points[0].value, curve.points[9].value);
}

TEST (ToneParametersAnalyzer, FramesDefaultsAndASine)
{
    using Frames = std::vector<std::pair<int, int>>;
    // Each pair is a start and a length, with starts 1024 apart. A frame can be longer than 2048,
    // as 2049 samples show, and the one sample left from 2048 on gets no frame of its own. An
    // empty range has no frames.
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
    // A bin is 44100 / 4096, about 10.8 Hz, wide. The window spreads the sine over several bins
    // and the lowest loud one is reported, hence the wide tolerance.
    EXPECT_NEAR (r.lowFrequency, 1000.0, 50.0);
    EXPECT_GT (r.highFrequency, 1000.0);
    EXPECT_LT (r.highFrequency, 10000.0);
    // The low-mid frequency is pushed up so that it does not lie under the low one: here it
    // follows the sine instead of staying at 400.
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

namespace
{
// Random drum-like content: decaying noise and tones over silence, at a random level, sometimes
// a cleared buffer; with a random range inside it.
struct RandomSample
{
    juce::AudioBuffer<float> buffer;
    AnalysisRange range;
    double rate = 48000.0;
};

RandomSample makeRandomSample (juce::Random& random)
{
    // The rate of 0 is included on purpose: the jobs have to get through it without dividing by
    // it.
    static constexpr double rates[] = { 0.0, 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    RandomSample s;
    s.rate = rates[random.nextInt ((int) std::size (rates))];
    // One sample in six is very short, 0 to 599 frames, to reach empty ranges and ranges below one
    // block; the others have 1 to 200000 frames.
    const int frames = random.nextInt (6) == 0 ? random.nextInt (600) : 1 + random.nextInt (200000);
    s.buffer.setSize (1 + random.nextInt (2), frames);
    s.buffer.clear();
    // One buffer in eight stays as clear() left it, which JUCE also records in the buffer as a
    // flag.
    if (random.nextInt (8) != 0)
    {
        // From 1 down to 0.001, that is 0 to -60 dB.
        const float level = std::pow (10.0f, -3.0f * random.nextFloat());
        // The + 1 keeps the bound of nextInt() above zero when there are fewer than four frames.
        const int onset = random.nextInt (frames / 4 + 1);
        const double decay = 1.0 / (1.0 + random.nextInt (48000));
        const double frequency = 20.0 + random.nextFloat() * 8000.0;
        const float noise = random.nextFloat();
        for (int c = 0; c < s.buffer.getNumChannels(); ++c)
            for (int i = onset; i < frames; ++i)
            {
                const double t = i - onset;
                // The factor turns the number into radians per frame, 0.002 to about 0.8,
                // independent of the sample rate.
                const float tone = (float) std::sin (t * frequency * 0.0001);
                const float hiss = random.nextFloat() * 2.0f - 1.0f;
                s.buffer.setSample (c, i, level * (float) std::exp (-t * decay) * ((1.0f - noise) * tone + noise * hiss));
            }
    }
    const int start = random.nextInt (frames / 3 + 1);
    // The count is drawn up to one frame more than is left after the start, so clipped() has
    // something to cut off.
    s.range = AnalysisRange { &s.buffer, start, random.nextInt (frames - start + 2) }.clipped();
    return s;
}

// The measurement the make-up job replaced: one compressor run through the range per curve.
double plainCompressedRms (const AnalysisRange& range, double rate, float threshold, float ratio)
{
    PadCompressor compressor;
    compressor.setParameters (PadCompressor::Settings {});
    compressor.prepare (rate);
    compressor.setThreshold (threshold);
    compressor.setRatio (ratio);
    juce::AudioBuffer<float> scratch (1, 256);
    double sum = 0.0;
    // Blocks of 256 with a shorter last one: 600 frames go as 256, 256 and 88. The same compressor
    // takes them all, so its state carries over from block to block.
    for (int offset = 0; offset < range.count; offset += 256)
    {
        const int n = std::min (256, range.count - offset);
        range.read (scratch.getWritePointer (0), offset, n);
        compressor.process (juce::AudioSourceChannelInfo (&scratch, 0, n));
        for (int i = 0; i < n; ++i)
            sum += (double) scratch.getSample (0, i) * scratch.getSample (0, i);
    }
    // The root is rounded to float before it is returned, since the test compares for exact
    // equality. An empty range gives 0 instead of 0 / 0.
    return range.count > 0 ? (float) std::sqrt (sum / range.count) : 0.0f;
}

// The measurement the shape job replaced: each amount's envelope multiplied out over every block.
std::pair<double, float> plainShapedLevel (const AnalysisRange& range, double sampleRate, float amount)
{
    // Without a valid rate each frame counts as one second, which keeps the envelope's length and
    // the block times finite.
    const double rate = sampleRate > 0.0 ? sampleRate : 1.0;
    const auto envelope = makeShapeEnvelope (amount, (float) (range.count / rate));
    float block[256];
    double sum = 0.0, t = 0.0;
    float highest = 0.0f;
    for (int offset = 0; offset < range.count; offset += 256)
    {
        const int n = std::min (256, range.count - offset);
        range.read (block, offset, n);
        const double span = n / rate;
        envelope.renderRange (block, (std::uint64_t) n, t, t + span);
        // Time is summed up block by block. Computing it from the offset could round differently
        // and change a peak, and the peaks are compared exactly.
        t += span;
        for (int i = 0; i < n; ++i)
        {
            // std::max keeps its first argument when the second is not a number, so such a sample
            // leaves the peak as it was, while an infinite one makes it infinite.
            highest = std::max (highest, std::abs (block[i]));
            sum += (double) block[i] * block[i];
        }
    }
    const float level = range.count > 0 ? (float) std::sqrt (sum / range.count) : 0.0f;
    // A level of zero, a subnormal one, infinity and NaN are all replaced by 1. An empty or silent
    // range therefore gives a level of 1 and a peak of 0.
    return { std::isnormal (level) ? level : 1.0, highest };
}
// The measurement the tone job replaced: every frame transformed as complex, at 4096 points. The
// job's real transform rounds differently (about 1e-7 of the largest bin), which could move a
// result only where a bin lies that close to a threshold: none of these cases has one.
ToneParametersAnalyzerJob::Result plainToneResult (const AnalysisRange& range, double sampleRate)
{
    ToneParametersAnalyzerJob::Result result;
    // JUCE's frequency-only transform works in place and needs twice its size in floats: 2 x 4096
    // = 8192.
    std::vector<float> spectrum (2048, 0.0f), transform (8192, 0.0f);
    juce::dsp::WindowingFunction<float> window (2048, juce::dsp::WindowingFunction<float>::blackman, true);
    juce::dsp::FFT fft (12);
    const auto list = ToneParametersAnalyzerJob::frames (range.count);
    for (size_t f = 0; f < list.size(); ++f)
    {
        // Clears the previous frame's output and pads a frame shorter than 4096 with zeros.
        std::fill (transform.begin(), transform.end(), 0.0f);
        range.read (transform.data(), list[f].first, list[f].second);
        // The table covers the first 2048 values only; whatever a longer frame holds beyond them
        // is transformed as read.
        window.multiplyWithWindowingTable (transform.data(), 2048);
        fft.performFrequencyOnlyForwardTransform (transform.data());
        for (size_t i = 0; i < 2048; ++i)
        {
            if (f > 0)
                spectrum[i] *= 0.99f;
            // Each bin keeps its largest value so far, reduced by 1 % per frame: a peak from 100
            // frames ago still counts with about 0.37 of its height.
            spectrum[i] = std::max (spectrum[i], transform[i] / 2048.0f);
        }
    }
    const float largest = *std::max_element (spectrum.begin(), spectrum.end());
    // Silence has no largest bin to divide by, so the low and high frequencies keep their
    // defaults.
    if (largest > 0.0f && sampleRate > 0.0)
    {
        for (auto& v : spectrum)
            v /= largest;
        const double width = sampleRate / 4096.0;
        // The first bin at or above 30 Hz: at 44100 Hz, 30 / 10.77 = 2.79 gives bin 3, and at 8000
        // Hz it is bin 16.
        const int k0 = (int) std::ceil (30.0 / width);
        if (k0 < 1024)
        {
            int low = -1;
            // The lowest bin within 12 dB of the largest. Bin 3 at 44100 Hz is 32 Hz and would be
            // raised to 40.
            for (int b = k0; b <= 1023 && low < 0; ++b)
                if (spectrum[(size_t) b] > 0.2511886f)
                    low = b;
            if (low >= 0)
                result.lowFrequency = std::max (40.0, low * width);
            // Goes down from a quarter of the sample rate to the highest bin within 45 dB of the
            // largest, stopping above the low bin so that the two cannot coincide.
            for (int b = 1024; b >= (low >= 0 ? low : k0) + 1; --b)
                if (spectrum[(size_t) b] > 0.0056234f)
                {
                    result.highFrequency = std::min (10000.0, b * width);
                    break;
                }
        }
    }
    result.lowMidFrequency = std::max (400.0, result.lowFrequency);
    result.highMidFrequency = 16000.0;
    return result;
}
} // namespace

TEST (ToneParametersAnalyzerJob, RealTransformAndFramesLeftOutGiveThePlainResult)
{
    // The remark above on bins close to a threshold holds for the samples this seed gives. Another
    // seed, or another order of draws in makeRandomSample(), makes different samples.
    juce::Random random (4096);
    int skipped = 0;
    for (int run = 0; run < 40; ++run)
    {
        const auto s = makeRandomSample (random);
        ToneParametersAnalyzerJob job (s.range, s.rate, {});
        ASSERT_TRUE (job.measure ({}));
        skipped += job.skippedFrames;
        const auto plain = plainToneResult (s.range, s.rate);
        // Both sides are a bin number times the same width, or a fixed limit, so equality means
        // that the same bin was chosen.
        EXPECT_EQ (job.result.lowFrequency, plain.lowFrequency) << "run " << run << " frames " << s.range.count << " rate " << s.rate;
        EXPECT_EQ (job.result.highFrequency, plain.highFrequency) << "run " << run;
        EXPECT_EQ (job.result.lowMidFrequency, plain.lowMidFrequency) << "run " << run;
    }
    EXPECT_GT (skipped, 0); // the decaying tails are left out
}

TEST (CompressionMakeupAnalyzerJob, SharedFollowerGivesEachCurvesPlainCompressorLevel)
{
    juce::Random random (20261216);
    for (int run = 0; run < 40; ++run)
    {
        const auto s = makeRandomSample (random);
        std::array<CompressionMakeupAnalyzerJob::Curve, CompressionMakeupAnalyzerJob::numPoints> curves;
        // Thresholds from -60 to 0 dB and ratios from 1 to 20, unordered, so the curves have
        // nothing in common but the signal.
        for (auto& c : curves)
            c = { -60.0f * random.nextFloat(), 1.0f + 19.0f * random.nextFloat() };

        CompressionMakeupAnalyzerJob job (s.range, s.rate, curves);
        ASSERT_TRUE (job.measure ({}));
        EXPECT_EQ (job.dryRms, s.range.getRms()) << run;
        for (size_t k = 0; k < curves.size(); ++k)
            EXPECT_EQ (job.rms[k], plainCompressedRms (s.range, s.rate, curves[k].threshold, curves[k].ratio))
                << "run " << run << " curve " << k << " frames " << s.range.count << " rate " << s.rate;
    }
}

TEST (ShapeMakeupAnalyzerJob, SharedBlockLevelsMatchEachEnvelopeMultipliedOut)
{
    juce::Random random (1612);
    for (int run = 0; run < 40; ++run)
    {
        auto s = makeRandomSample (random);
        // Now and then a sample that is not a number or infinite somewhere.
        if (run % 7 == 3 && s.range.count > 0)
            s.buffer.setSample (0, s.range.start + random.nextInt (s.range.count),
                                run % 2 == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN());

        ShapeMakeupAnalyzerJob job (s.range, s.rate);
        ASSERT_TRUE (job.measure ({}));
        for (int k = 0; k < ShapeMakeupAnalyzerJob::numPoints; ++k)
        {
            const auto [rms, peak] = plainShapedLevel (s.range, s.rate, ShapeMakeupAnalyzerJob::amountOf (k));
            // Block sums are added as wholes: the order of the additions differs.
            EXPECT_NEAR (job.rms[(size_t) k], rms, 1e-6 * rms) << "run " << run << " amount " << k << " frames " << s.range.count;
            // A maximum does not depend on the order in which blocks are visited, so it must match
            // exactly.
            EXPECT_EQ (job.peak[(size_t) k], peak) << "run " << run << " amount " << k;
        }
    }
}

TEST (AnalysisJobs, StopWhenAsked)
{
    const auto samples = constant (48000, 0.5f);
    CompressionMakeupAnalyzerJob compression (all (samples), 48000.0, {});
    ShapeMakeupAnalyzerJob shape (all (samples), 48000.0);
    ToneParametersAnalyzerJob tone (all (samples), 48000.0, {});
    // Called directly on this thread, with no pool. A job told to stop must return false, which
    // tells its caller that the results are incomplete.
    EXPECT_FALSE (compression.measure ([] { return true; }));
    EXPECT_FALSE (shape.measure ([] { return true; }));
    EXPECT_FALSE (tone.measure ([] { return true; }));
}
