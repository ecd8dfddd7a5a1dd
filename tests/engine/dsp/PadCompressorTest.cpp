#include "engine/dsp/PadCompressor.h"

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
double toDb (float gain)
{
    return 20.0 * std::log10 ((double) gain);
}

PadCompressor preparedDefaults()
{
    PadCompressor compressor;
    compressor.prepare (44100.0);
    return compressor;
}
} // namespace

TEST (PadCompressor, KneeLimitsFollowTheSettingsOnlyOnceUpdated)
{
    PadCompressor fresh;
    EXPECT_EQ (fresh.getKneeLower(), 1.0f);
    EXPECT_EQ (fresh.getKneeUpper(), 1.0f);

    const auto compressor = preparedDefaults();
    EXPECT_FLOAT_EQ (compressor.getKneeLower(), (float) std::pow (10.0, -20.5 / 20.0));
    EXPECT_FLOAT_EQ (compressor.getKneeUpper(), (float) std::pow (10.0, -14.5 / 20.0));

    PadCompressor silentKnee;
    silentKnee.setThreshold (-120.0f);
    EXPECT_EQ (silentKnee.getKneeLower(), 0.0f);
    EXPECT_EQ (silentKnee.getKneeUpper(), 0.0f);
}

TEST (PadCompressor, StaticGainCurve)
{
    const auto compressor = preparedDefaults();

    const struct { float level; double gainDb; } cases[] = {
        { 1.0f, -14.583333 },  // above the knee: (0 + 17.5) / 6 - 17.5
        { 0.25f, -4.549 },
        { 0.15f, -1.123 },     // inside the soft knee
        { 0.05f, 0.0 },        // below the knee
        { 0.0f, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (toDb (compressor.gainForLevel (c.level)), c.gainDb, 1e-3) << "level " << c.level;

    // Both formulas meet at the upper knee limit.
    const float upper = compressor.getKneeUpper();
    const float justBelow = std::nextafter (upper, 0.0f);
    EXPECT_NEAR (compressor.gainForLevel (upper), compressor.gainForLevel (justBelow), 1e-5);
}

TEST (PadCompressor, HardKneeFollowsTheRatioAboveTheThreshold)
{
    PadCompressor compressor;
    compressor.setParameters ({ -20.0f, 4.0f, 0.002f, 0.01f, 1.0f, 0.0f });

    EXPECT_EQ (compressor.gainForLevel (0.09f), 1.0f); // about -21 dB
    EXPECT_NEAR (toDb (compressor.gainForLevel (1.0f)), 20.0 / 4.0 - 20.0, 1e-4);
}

TEST (PadCompressor, ProcessDetectsOnChannelZeroAndGainsEveryChannel)
{
    auto compressor = preparedDefaults();
    juce::AudioBuffer<float> buffer (2, 4096); // long enough for the 2 ms attack to settle

    // Loud right channel alone: nothing is compressed.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, 0.01f);
        buffer.setSample (1, i, 1.0f);
    }

    compressor.process (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (buffer.getSample (1, 4095), 1.0f);
    EXPECT_EQ (compressor.getMaxGainReduction(), 0.0f);
    EXPECT_EQ (compressor.getMaxGain(), 1.0f);

    // A loud left channel settles on the static gain, applied with the make-up to both.
    auto settings = compressor.getSettings();
    settings.makeup = 2.0f;
    compressor.setParameters (settings);
    buffer.clear();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, i % 2 == 0 ? 1.0f : -1.0f);
        buffer.setSample (1, i, 0.5f);
    }

    compressor.process (juce::AudioSourceChannelInfo (buffer));
    const float settled = compressor.gainForLevel (1.0f);
    EXPECT_NEAR (std::abs (buffer.getSample (0, 4095)), 2.0f * settled, 1e-5);
    EXPECT_NEAR (buffer.getSample (1, 4095), 0.5f * 2.0f * settled, 1e-5);
    EXPECT_NEAR (compressor.getMaxGainReduction(), 1.0f - settled, 1e-5);
}

TEST (PadCompressor, EmptyRegionTouchesNothingAndResetsTheResults)
{
    auto compressor = preparedDefaults();
    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    for (int i = 0; i < 32; ++i)
        buffer.setSample (0, i, 1.0f);
    compressor.process (juce::AudioSourceChannelInfo (buffer));
    ASSERT_GT (compressor.getMaxGainReduction(), 0.0f);

    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.9f);
    compressor.process (juce::AudioSourceChannelInfo (&buffer, 0, 0));

    EXPECT_EQ (buffer.getSample (0, 0), 0.9f);
    EXPECT_EQ (compressor.getMaxGainReduction(), 0.0f);
    EXPECT_EQ (compressor.getMaxGain(), 0.0f);
}

// The gains from decibels taken once for several curves are the plain gains, bit for bit:
// random levels around and inside each knee, levels that are not numbers, and every length's tail.
TEST (PadCompressor, GainsFromSharedDecibelsAreThePlainGains)
{
    juce::Random random (3141);
    for (int run = 0; run < 60; ++run)
    {
        PadCompressor compressor;
        PadCompressor::Settings settings;
        settings.threshold = -60.0f * random.nextFloat();
        settings.ratio = 1.0f + 19.0f * random.nextFloat();
        settings.knee = run % 3 == 0 ? 0.0f : 12.0f * random.nextFloat();
        compressor.setParameters (settings);
        compressor.prepare (48000.0);

        const int n = random.nextInt (70);
        std::vector<float> levels ((size_t) n), decibels ((size_t) n), plain ((size_t) n), shared ((size_t) n);
        for (auto& level : levels)
            level = random.nextInt (25) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                             : std::pow (10.0f, (settings.threshold + 30.0f * (random.nextFloat() - 0.5f)) / 20.0f);
        // Whole stretches below the knee skip the logarithms.
        if (run % 4 == 1)
            std::fill (levels.begin(), levels.begin() + n / 2, 0.0f);

        compressor.gainsForLevels (levels.data(), plain.data(), n);
        PadCompressor::decibelsOfLevels (levels.data(), decibels.data(), n);
        compressor.gainsForLevels (levels.data(), decibels.data(), shared.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const float a = shared[(size_t) i], b = plain[(size_t) i];
            ASSERT_TRUE (a == b || (std::isnan (a) && std::isnan (b)))
                << "run " << run << " level " << i << " of " << n << ": " << a << " against " << b;
        }
    }
}

// A compressor whose settings change between calls gives the gains of one set up afresh with the
// settings it has, bit for bit: the curve's kept values follow the ratio and the knee, whichever
// setter changed them, and stay through changes of the rest.
TEST (PadCompressor, CurveKeptThroughSettingChangesIsThatOfAFreshCompressor)
{
    juce::Random random (83);
    PadCompressor kept = preparedDefaults();
    std::vector<float> levels (37), keptGains (levels.size()), freshGains (levels.size());

    for (int step = 0; step < 3000; ++step)
    {
        auto settings = kept.getSettings();
        switch (random.nextInt (5))
        {
            case 0: kept.setRatio (std::array { 1.0f, 2.5f, 6.0f, 20.0f }[(size_t) random.nextInt (4)]); break;
            case 1: kept.setThreshold (-60.0f + 60.0f * random.nextFloat()); break;
            case 2: settings.knee = std::array { 0.0f, 1e-6f, 6.0f, 12.0f }[(size_t) random.nextInt (4)]; kept.setParameters (settings); break;
            case 3: settings.makeup = 0.5f + random.nextFloat(); settings.attack = 0.001f + 0.01f * random.nextFloat(); kept.setParameters (settings); break;
            default: break; // unchanged
        }

        for (auto& level : levels)
            level = random.nextFloat() * 1.5f;

        PadCompressor fresh = preparedDefaults();
        fresh.setParameters (kept.getSettings());
        kept.gainsForLevels (levels.data(), keptGains.data(), (int) levels.size());
        fresh.gainsForLevels (levels.data(), freshGains.data(), (int) levels.size());

        ASSERT_EQ (keptGains, freshGains) << "step " << step << ", ratio " << kept.getSettings().ratio << ", knee " << kept.getSettings().knee;
        // Bit for bit: a knee of 0 at a ratio of 1 makes the soft knee's scale NaN, which the hard knee never reads.
        const float keptValues[] { kept.getKneeScale(), kept.getPerRatio() }, freshValues[] { fresh.getKneeScale(), fresh.getPerRatio() };
        ASSERT_EQ (std::memcmp (keptValues, freshValues, sizeof keptValues), 0) << "step " << step;
    }
}

// A gain taken as the compressor reads the region gives what multiplying the region by it first
// gives, bit for bit, in every form of the follower and the curve, over runs of any length and
// offset, stereo and mono, with levels on both sides of the knee.
TEST (PadCompressor, InputGainIsThatOfAPassBefore)
{
    juce::Random random (577);

    for (int run = 0; run < 400; ++run)
    {
        const bool eightLanes = run % 2 == 0, fused = run % 4 < 2;
        const int channels = 1 + random.nextInt (2), n = random.nextInt (200), start = random.nextInt (9);
        const float gain = std::array { 1.0f, 0.0f, 0.37f, 1.9f, 1e-20f }[(size_t) random.nextInt (5)];

        PadCompressor::Settings settings;
        settings.threshold = -40.0f * random.nextFloat();
        settings.ratio = 1.0f + 9.0f * random.nextFloat();
        settings.knee = run % 3 == 0 ? 0.0f : 10.0f * random.nextFloat();
        PadCompressor before, taken;
        for (auto* c : { &before, &taken })
        {
            c->setParameters (settings);
            c->prepare (48000.0);
        }

        juce::AudioBuffer<float> a (channels, start + n), b (channels, start + n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < start + n; ++i)
                a.setSample (c, i, (random.nextFloat() - 0.5f) * (i % 50 < 25 ? 2.0f : 0.01f));
        b.makeCopyOf (a);

        // As the voice's own pass does it: a gain of 0 leaves the signs of zeros.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::multiply (a.getWritePointer (c, start), gain, n);
        before.process (juce::AudioSourceChannelInfo (&a, start, n), eightLanes, fused);
        taken.process (juce::AudioSourceChannelInfo (&b, start, n), eightLanes, fused, gain);

        for (int c = 0; c < channels; ++c)
            ASSERT_TRUE (start + n == 0 || std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) (start + n)) == 0)
                << "run " << run << " channel " << c << " gain " << gain;
        ASSERT_EQ (before.getMaxGainReduction(), taken.getMaxGainReduction()) << "run " << run;
        ASSERT_EQ (before.getMaxGain(), taken.getMaxGain()) << "run " << run;
    }
}

// process() gives, bit for bit, what its two halves give apart: the follower's levels of channel
// 0, the curve's gains for them and the make-up, times every channel. In every form of the
// follower and the curve, over random settings, block lengths and offsets, with input gains.
TEST (PadCompressor, ProcessIsItsFollowerAndCurveApart)
{
    juce::Random random (991);

    for (int run = 0; run < 200; ++run)
    {
        const bool eightLanes = run % 2 == 0, fused = run % 4 < 2;
        PadCompressor::Settings settings;
        settings.threshold = -40.0f * random.nextFloat();
        settings.ratio = 1.0f + 9.0f * random.nextFloat();
        settings.knee = run % 3 == 0 ? 0.0f : 10.0f * random.nextFloat();
        settings.attack = 0.0005f + 0.01f * random.nextFloat();
        settings.release = 0.005f + 0.2f * random.nextFloat();
        settings.makeup = 0.5f + random.nextFloat();
        PadCompressor whole, apart;
        for (auto* c : { &whole, &apart })
        {
            c->setParameters (settings);
            c->prepare (48000.0);
        }

        const int channels = 1 + random.nextInt (2), total = 1500;
        juce::AudioBuffer<float> signal (channels, total);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < total; ++i)
                signal.setSample (c, i, (random.nextFloat() - 0.5f) * (i % 400 < 200 ? 3.0f : 0.01f));
        auto expected = signal;
        std::vector<float> levels ((size_t) total), gains ((size_t) total);

        for (int start = 0; start < total;)
        {
            const int n = std::min (random.nextInt (4) == 0 ? random.nextInt (9) : random.nextInt (200), total - start);
            const float gain = random.nextBool() ? 1.0f : 0.5f + random.nextFloat();
            whole.process (juce::AudioSourceChannelInfo (&signal, start, n), eightLanes, fused, gain);

            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::multiply (expected.getWritePointer (c, start), gain, n);
            apart.followLevels (expected.getReadPointer (0, start), levels.data(), n, fused);
            apart.gainsForLevels (levels.data(), gains.data(), n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    expected.setSample (c, start + i, expected.getSample (c, start + i) * (gains[(size_t) i] * settings.makeup));
            start += n;
        }

        for (int c = 0; c < channels; ++c)
            ASSERT_EQ (std::memcmp (signal.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) total), 0)
                << "run " << run << " channel " << c;
    }
}
