/*
 * Feeds synthetic sines, harmonics, noise and silence to the spectral component and checks its
 * pitch estimate, its pitched flag and the values it gives near the edges of the spectrum. The
 * fixture's tests share one path: a sound is loaded into a pad, handed to the component, and the
 * spectrum is then computed by a direct call, so results can be read at once. The last two tests
 * skip sound loading and call the static voting and estimating functions with hand-made numbers.
 */
#include "ui/overview/OverviewFixture.h"

#include "ui/overview/viewers/OverviewSpectralComponent.h"

namespace ids = StateIdentifiers;
using vantor::test::OverviewFixture;
using vantor::test::WavFixtures;

namespace
{

juce::AudioBuffer<float> harmonics (int frames, double f0, double rate, std::initializer_list<float> gains)
{
    juce::AudioBuffer<float> b (1, frames);
    b.clear();
    int n = 1;
    for (float g : gains)
    {
        for (int i = 0; i < frames; ++i)
            b.addSample (0, i, g * (float) std::sin (juce::MathConstants<double>::twoPi * f0 * n * i / rate));
        ++n;
    }
    return b;
}

juce::AudioBuffer<float> noise (int frames)
{
    juce::AudioBuffer<float> b (1, frames);
    // The fixed seed gives the same noise on each run, so the pitched decision cannot vary between
    // runs. The samples span -0.8 to 0.8.
    juce::Random random (42);
    for (int i = 0; i < frames; ++i)
        b.setSample (0, i, random.nextFloat() * 1.6f - 0.8f);
    return b;
}

class SpectralTest : public OverviewFixture
{
protected:
    // Returns the fixture's one component, not a new one. References from earlier calls show the
    // latest sound, so a test must finish its checks on one sound before it binds the next.
    OverviewSpectralComponent& bound (std::shared_ptr<SampledSound> s)
    {
        spectral.setBounds (0, 0, 400, 100);
        EXPECT_TRUE (spectral.setSound (std::move (s)));
        spectral.computeSpectrum();
        return spectral;
    }

    OverviewSpectralComponent spectral;
};

TEST_F (SpectralTest, PitchOfSinesHarmonicsAndNoise)
{
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> audio;
        double fileRate;
        bool pitched;
        float pitch, tolerance;
    };
    const Case cases[] {
        { "440 Hz sine", WavFixtures::sine (1, 20000, 440.0, 44100.0), 44100.0, true, 440.0f, 1.0f },
        { "220 Hz with harmonics", harmonics (20000, 220.0, 44100.0, { 0.4f, 0.25f, 0.15f, 0.1f }), 44100.0, true, 220.0f, 3.0f },
        { "noise", noise (20000), 44100.0, false, 0.0f, 0.0f },
    };
    int pad = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& s = bound (loadPad (pad++, c.audio, 0, -1, c.fileRate));
        ASSERT_TRUE (s.hasSpectrum());
        EXPECT_EQ (s.isPitched(), c.pitched);
        // The noise case has no meaningful pitch; its zeros are fillers and are not compared.
        if (c.pitched)
            EXPECT_NEAR (s.estimatePitch(), c.pitch, c.tolerance);
    }
}

TEST_F (SpectralTest, LowRatesShortRangesAndSilenceStayInsideTheBins)
{
    // At 8 kHz the bins end at 4 kHz: every look-up above that is held to the last bin.
    auto& low = bound (loadPad (0, WavFixtures::sine (1, 9000, 1000.0, 8000.0), 0, -1, 8000.0));
    ASSERT_TRUE (low.hasSpectrum());
    EXPECT_GE (low.magnitudeAt (20000.0f), 0.0f);
    EXPECT_GE (low.bandMaximum (3000.0f, 20000.0f), 0.0f);
    EXPECT_NEAR (low.estimatePitch(), 1000.0f, 2.0f);
    EXPECT_FALSE (low.getCurve().isEmpty());

    // A range shorter than the window is padded with zeros.
    auto& shortRange = bound (loadPad (1, WavFixtures::sine (1, 48000, 880.0, 48000.0), 100, 3100));
    // The range holds 3000 samples, about 55 cycles of 880 Hz, so the tolerance is wider than for
    // the longer sines above.
    EXPECT_NEAR (shortRange.estimatePitch(), 880.0f, 6.0f);

    auto& silent = bound (loadPad (2, WavFixtures::silence (1, 10000)));
    EXPECT_TRUE (silent.getCurve().isEmpty());
    EXPECT_EQ (silent.estimatePitch(), 0.0f);
    EXPECT_FALSE (silent.isPitched());
}

TEST_F (SpectralTest, MovingTheStartTakesANewSpectrum)
{
    // 220 Hz for the first half, 880 Hz after.
    auto audio = WavFixtures::sine (1, 40000, 220.0, 48000.0);
    auto high = WavFixtures::sine (1, 40000, 880.0, 48000.0);
    // Source and destination use the same offset, so the pitch changes at exactly sample 20000.
    audio.copyFrom (0, 20000, high, 0, 20000, 20000);
    auto s = loadPad (0, audio);
    auto& spectrum = bound (s);
    EXPECT_NEAR (spectrum.estimatePitch(), 220.0f, 3.0f);
    s->getState().setProperty (ids::sampleStart, 21000, nullptr);
    // The new start lies 1000 samples past the change, so the range holds nothing but 880 Hz. The
    // spectrum is computed again here before the estimate is read.
    spectrum.computeSpectrum();
    EXPECT_NEAR (spectrum.estimatePitch(), 880.0f, 6.0f);
}

TEST (SpectralVote, GroupsByNote)
{
    using E = OverviewSpectralComponent::Estimates;
    struct Case
    {
        const char* what;
        E estimates;
        float expected;
    };
    // In the first case 440 and 441 fall on one note and win with their mean, 440.5. With three
    // single notes the middle one, 440, is expected, and with nothing in range the first estimate
    // comes back unchanged.
    const Case cases[] {
        { "two agree, two apart", { 440.0f, 441.0f, 700.0f, 1200.0f }, 440.5f },
        { "three notes and one out of range", { 300.0f, 440.0f, 700.0f, 6000.0f }, 440.0f },
        { "none in range", { 6000.0f, 0.0f, 7000.0f, 0.0f }, 6000.0f },
        { "ties go to the lower note", { 220.0f, 221.0f, 880.0f, 881.0f }, 220.5f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (OverviewSpectralComponent::vote (c.estimates), c.expected) << c.what;
}

TEST (SpectralBins, BandStartsAtBinSixAt48k)
{
    // A peak in bin 5 lies below the band at 48 kHz; one in bin 6 is inside it.
    std::vector<float> bins (8192, 0.0f);
    const double bw = 48000.0 / 16384.0;
    bins[5] = 1.0f;
    EXPECT_EQ (OverviewSpectralComponent::estimateAll (bins.data(), bw).peak, 0.0f);
    // Bin 5 keeps its value of 1.0, twice that of bin 6. The result near 6 * 2.93 = 17.6 Hz
    // therefore shows that bin 5, at 14.6 Hz, is left out even when it is the higher one.
    bins[6] = 0.5f;
    EXPECT_NEAR (OverviewSpectralComponent::estimateAll (bins.data(), bw).peak, 6 * bw, 0.5 * bw);
}

} // namespace
