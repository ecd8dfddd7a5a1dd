#include "platform/dspfilters/BandShelfFilter.h"

#include "engine/dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace
{
double responseDb (const BandShelfFilter::Parameters& p, double frequency)
{
    return 20.0 * std::log10 (std::abs (BandShelfFilter::response (BandShelfFilter::design (p), frequency, p.sampleRate)));
}

bool isStable (const BandShelfFilter::Coefficients& c)
{
    return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
}

// Peak amplitude of the last quarter of a filtered sine, in dB.
double measuredGainDb (BandShelfFilter& filter, double sampleRate, double frequency)
{
    std::vector<float> samples (8192);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) (0.25 * std::sin (2.0 * std::numbers::pi * frequency * (double) i / sampleRate));

    float* channels[] { samples.data() };
    filter.process ((int) samples.size(), channels, 1);

    float peak = 0.0f;
    for (std::size_t i = samples.size() * 3 / 4; i < samples.size(); ++i)
        peak = std::max (peak, std::abs (samples[i]));

    return 20.0 * std::log10 (peak / 0.25);
}
} // namespace

TEST (BandShelfFilter, ResponseAtTheCentreIsTheGain)
{
    const BandShelfFilter::Parameters cases[] = {
        { 44100.0, 400.0, -8.5, 3.5 },
        { 44100.0, 850.0, 10.0, 1.5 },
        { 48000.0, 4000.0, -17.0, 3.5 },
        { 96000.0, 100.0, 6.0, 0.4 },
        { 22050.0, 10000.0, 3.0, 1.0 },
    };

    for (const auto& p : cases)
        EXPECT_NEAR (responseDb (p, p.frequency), p.gainDb, 0.1) << p.frequency << " Hz at " << p.sampleRate;

    // Far from a narrow band the filter is flat.
    EXPECT_NEAR (responseDb ({ 44100.0, 4000.0, 10.0, 0.5 }, 20.0), 0.0, 0.05);

    // The processed signal agrees with the designed response.
    BandShelfFilter filter;
    filter.prepare (1, 0);
    filter.setParameters ({ 44100.0, 1000.0, -12.0, 1.0 });
    EXPECT_NEAR (measuredGainDb (filter, 44100.0, 1000.0), -12.0, 0.1);
}

TEST (BandShelfFilter, FrequenciesAtOrAboveHalfTheRateAreKeptBelowIt)
{
    for (const double frequency : { 22050.0, 30000.0, 1.0e6 })
    {
        const BandShelfFilter::Parameters p { 44100.0, frequency, 10.0, 1.5 };
        EXPECT_TRUE (isStable (BandShelfFilter::design (p))) << frequency;
        EXPECT_NEAR (responseDb (p, 0.49 * 44100.0), 10.0, 0.1) << "centred at the limit";
    }

    // No frequency or band width makes the design fall apart.
    for (const auto& p : { BandShelfFilter::Parameters { 44100.0, 0.0, 6.0, 1.0 },
                           BandShelfFilter::Parameters { 44100.0, -5.0, 6.0, 1.0 },
                           BandShelfFilter::Parameters { 44100.0, 1000.0, 6.0, 0.0 } })
    {
        const auto c = BandShelfFilter::design (p);
        EXPECT_TRUE (std::isfinite (c.b0) && std::isfinite (c.a1) && std::isfinite (c.a2));
    }
}

TEST (BandShelfFilter, ParametersGlideLinearlyOverTheSmoothingLength)
{
    // 138 chunks of 32 samples.
    BandShelfFilter filter;
    filter.prepare (2, 4416);
    EXPECT_EQ (filter.getNumChannels(), 2);

    const BandShelfFilter::Parameters from { 44100.0, 400.0, 0.0, 3.5 };
    const BandShelfFilter::Parameters to { 44100.0, 800.0, -10.0, 1.5 };

    filter.setParameters (from); // the first parameters take effect at once
    EXPECT_FALSE (filter.isSmoothing());
    filter.setParameters (to);
    EXPECT_TRUE (filter.isSmoothing());

    std::vector<float> left (2208, 0.0f), right (2208, 0.0f);
    float* channels[] { left.data(), right.data() };

    filter.process (2208, channels);
    EXPECT_NEAR (filter.getCurrentParameters().frequency, 600.0, 1e-9);
    EXPECT_NEAR (filter.getCurrentParameters().gainDb, -5.0, 1e-9);
    EXPECT_NEAR (filter.getCurrentParameters().bandwidth, 2.5, 1e-9);

    // A call that ends inside a chunk has the parameters of that chunk's end.
    filter.process (20, channels);
    EXPECT_NEAR (filter.getCurrentParameters().frequency, 600.0 + 400.0 * 32.0 / 4416.0, 1e-9);
    filter.process (2188, channels);
    EXPECT_FALSE (filter.isSmoothing());
    EXPECT_EQ (filter.getCurrentParameters(), to);
    EXPECT_EQ (filter.getCoefficients().a1, BandShelfFilter::design (to).a1);

    // After a reset the next parameters apply at once.
    filter.reset();
    filter.setParameters (from);
    EXPECT_FALSE (filter.isSmoothing());
    EXPECT_EQ (filter.getCoefficients().a1, BandShelfFilter::design (from).a1);
}

// A glide's chunks run on across calls: however the calls cut the samples, they come out the
// same bit for bit, and a new target takes effect where the chunk in progress ends.
TEST (BandShelfFilter, GlideChunksDoNotDependOnTheCalls)
{
    std::mt19937 random (71);
    std::vector<float> input (6000);
    for (auto& v : input)
        v = std::uniform_real_distribution<float> (-0.5f, 0.5f) (random);

    const BandShelfFilter::Parameters from { 48000.0, 400.0, 0.0, 3.5 };
    const BandShelfFilter::Parameters to { 48000.0, 900.0, 9.0, 1.5 };
    const BandShelfFilter::Parameters later { 48000.0, 300.0, -12.0, 2.0 };
    const auto prepared = [&] {
        BandShelfFilter f;
        f.prepare (1, 4000);
        f.setParameters (from);
        f.setParameters (to);
        return f;
    };
    const auto render = [&] (BandShelfFilter& f, std::vector<float>& samples, int start, int end, bool splits, bool ahead) {
        for (int at = start; at < end;)
        {
            const int n = splits ? std::min (end - at, 1 + (int) (random() % 70)) : end - at;
            float* channels[] { samples.data() + at };
            if (ahead)
                f.designAhead (n);
            f.process (n, channels, 1);
            at += n;
        }
    };

    auto whole = input;
    auto wholeFilter = prepared();
    render (wholeFilter, whole, 0, (int) input.size(), false, false);

    for (int run = 0; run < 20; ++run)
    {
        auto cut = input;
        auto f = prepared();
        render (f, cut, 0, (int) input.size(), true, run % 2 == 0);
        ASSERT_EQ (std::memcmp (cut.data(), whole.data(), whole.size() * sizeof (float)), 0) << "run " << run;
    }

    // A new target 1000 samples in, 8 samples into the chunk from 992: those 24 samples keep the
    // chunk's coefficients, the next chunk differs.
    auto changed = input;
    auto f = prepared();
    render (f, changed, 0, 1000, true, false);
    f.setParameters (later);
    render (f, changed, 1000, (int) input.size(), true, true);
    EXPECT_EQ (std::memcmp (changed.data(), whole.data(), 1024 * sizeof (float)), 0);
    EXPECT_NE (changed[1024], whole[1024]);
    EXPECT_EQ (f.getCurrentParameters(), later);
}

TEST (BandShelfFilter, ChannelsAreFilteredIndependently)
{
    BandShelfFilter filter;
    filter.prepare (2, 0);
    filter.setParameters ({ 44100.0, 1000.0, 12.0, 1.0 });

    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    left[0] = 1.0f;
    float* channels[] { left.data(), right.data() };
    filter.process (64, channels);

    EXPECT_NE (left[5], 0.0f);
    for (float v : right)
        EXPECT_EQ (v, 0.0f);

    BandShelfFilter mono;
    mono.prepare (1, 0);
    EXPECT_EQ (mono.getNumChannels(), 1);
}

// The design's own exponentials, sine and cosine give the coefficients the library's functions
// give, to a few units in the last place, over random settings: every quadrant of the angle,
// cuts and boosts, narrow and wide bands, and gains far past the tone's.
TEST (BandShelfFilter, DesignMatchesTheLibraryFunctions)
{
    const auto byLibrary = [] (const BandShelfFilter::Parameters& p) {
        const double frequency = BandShelfFilter::clampFrequency (p.frequency, p.sampleRate);
        const double A = std::pow (10.0, p.gainDb / 40.0);
        const double w0 = 2.0 * std::numbers::pi * frequency / p.sampleRate;
        const double alpha = std::sin (w0) * std::sinh (std::numbers::ln2 / 2.0 * p.bandwidth * w0 / std::sin (w0));
        const double a0 = 1.0 + alpha / A;
        return BandShelfFilter::Coefficients { (1.0 + alpha * A) / a0, -2.0 * std::cos (w0) / a0, (1.0 - alpha * A) / a0,
                                               -2.0 * std::cos (w0) / a0, (1.0 - alpha / A) / a0 };
    };

    std::mt19937 random (41);
    const auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };

    for (int trial = 0; trial < 2000; ++trial)
    {
        const double rate = std::array { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 }[(std::size_t) trial % 5];
        const BandShelfFilter::Parameters p { rate, std::exp (uniform (0.0, std::log (0.5 * rate))), uniform (-60.0, 60.0), uniform (0.0, 6.0) };
        const auto expected = byLibrary (p);
        const auto actual = BandShelfFilter::design (p);
        const auto close = [] (double a, double b) { return std::abs (a - b) <= 1e-13 * std::max (1.0, std::abs (b)); };

        ASSERT_TRUE (close (actual.b0, expected.b0) && close (actual.b1, expected.b1) && close (actual.b2, expected.b2)
                     && close (actual.a1, expected.a1) && close (actual.a2, expected.a2))
            << p.frequency << " Hz at " << rate << ", " << p.gainDb << " dB, " << p.bandwidth << " octaves: b0 " << actual.b0 << " against "
            << expected.b0 << ", a1 " << actual.a1 << " against " << expected.a1 << ", a2 " << actual.a2 << " against " << expected.a2;
    }
}

// The design's own exponentials, sine and cosine, and e^-x in place of the reciprocals 1 / e^x, give
// the coefficients of the same design made with the library's exp, sin and cos and with the
// divisions, to within a few units in the last place: over the tone's settings and past them,
// every rate, the frequency limit and the smallest widths where the series takes over.
TEST (BandShelfFilter, DesignMatchesTheSameDesignByTheLibrary)
{
    const auto byLibrary = [] (const BandShelfFilter::Parameters& p) {
        const double frequency = BandShelfFilter::clampFrequency (p.frequency, p.sampleRate);
        const double A = std::exp (p.gainDb * (std::numbers::ln10 / 40.0));
        const double w0 = 2.0 * std::numbers::pi * frequency / p.sampleRate;
        const double x = std::numbers::ln2 / 2.0 * p.bandwidth * w0 / std::sin (w0);
        const double e = std::exp (x);
        const double alpha = std::sin (w0) * (std::abs (x) < 1e-4 ? x * (1.0 + x * x * (1.0 / 6.0)) : 0.5 * (e - 1.0 / e));
        const double scale = 1.0 / (1.0 + alpha / A);
        const double b1 = -2.0 * std::cos (w0) * scale;
        return BandShelfFilter::Coefficients { (1.0 + alpha * A) * scale, b1, (1.0 - alpha * A) * scale, b1, (1.0 - alpha / A) * scale };
    };

    std::mt19937 random (43);
    const auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
    double worst = 0.0;

    for (int trial = 0; trial < 50000; ++trial)
    {
        const double rate = std::array { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 }[(std::size_t) trial % 5];
        const double width = std::array { uniform (0.0, 6.0), uniform (0.0, 1e-3), 0.0, 1.5, 3.5 }[(std::size_t) (trial / 5) % 5];
        const double frequency = trial % 97 == 0 ? 0.49 * rate : std::exp (uniform (0.0, std::log (0.5 * rate)));
        const BandShelfFilter::Parameters p { rate, frequency, uniform (-60.0, 60.0), width };
        const auto expected = byLibrary (p);
        const auto actual = BandShelfFilter::design (p);

        for (auto [a, b] : { std::pair { actual.b0, expected.b0 }, { actual.b1, expected.b1 }, { actual.b2, expected.b2 }, { actual.a1, expected.a1 },
                             { actual.a2, expected.a2 } })
        {
            const double error = std::abs (a - b) / std::max (1.0, std::abs (b));
            worst = std::max (worst, error);
            ASSERT_LE (error, 1e-14) << p.frequency << " Hz at " << rate << ", " << p.gainDb << " dB, " << p.bandwidth << " octaves: " << a << " against " << b;
        }
    }

    EXPECT_GT (worst, 0.0) << "the library's functions are not the design's";
}

// Where the processor runs AVX2 a lone channel's steps, and two channels' steps two at a time,
// take the lanes of one vector: the same samples as the scalar steps, bit for bit, while the
// filter glides between random settings (with and without the design's b1 = a1), over call
// lengths from empty to a few hundred samples and through silence.
TEST (BandShelfFilter, ChannelsInEightLanesMatchTheScalarSteps)
{
    if (! VectorMath::runsEightLanes())
        GTEST_SKIP() << "this processor has no AVX2";

    for (const int channels : { 1, 2 })
    {
        std::mt19937 random (channels == 1 ? 47u : 53u);
        const auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
        const int total = 20000;
        std::vector<std::vector<float>> eight ((std::size_t) channels, std::vector<float> ((std::size_t) total));

        for (auto& channel : eight)
            for (int i = 0; i < total; ++i)
                channel[(std::size_t) i] = i % 5000 > 4000 ? 0.0f : (float) uniform (-0.5, 0.5);

        auto scalar = eight;
        BandShelfFilter wide, narrow;
        narrow.setEightLanes (false);

        for (auto* f : { &wide, &narrow })
            f->prepare (channels, 2000);

        for (int start = 0; start < total;)
        {
            if (random() % 4 == 0)
            {
                const double rate = 48000.0;
                const BandShelfFilter::Parameters p { rate, std::exp (uniform (0.0, std::log (0.5 * rate))), uniform (-24.0, 24.0), uniform (0.0, 4.0) };
                wide.setParameters (p);
                narrow.setParameters (p);
            }

            const int n = std::min ((int) (random() % 4 == 0 ? random() % 9 : random() % 300), total - start);
            float* w[2] {};
            float* s[2] {};
            for (std::size_t c = 0; c < (std::size_t) channels; ++c)
            {
                w[c] = eight[c].data() + start;
                s[c] = scalar[c].data() + start;
            }
            wide.process (n, w, channels);
            narrow.process (n, s, channels);
            start += n;
        }

        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (std::memcmp (&eight[c][(std::size_t) i], &scalar[c][(std::size_t) i], sizeof (float)), 0)
                    << channels << " channels, channel " << c << " at " << i << ": " << eight[c][(std::size_t) i] << " against " << scalar[c][(std::size_t) i];
    }
}

// A call's chunks designed ahead run one after another in the eight lanes, their state kept
// between them: the samples of the scalar steps run chunk by chunk, bit for bit, with new
// settings at most calls (as the tone's 1 ms updates give), call lengths that end inside
// chunks and past the glide's end, and silence.
TEST (BandShelfFilter, ChunksRunTogetherMatchTheScalarStepsChunkByChunk)
{
    if (! VectorMath::runsEightLanes())
        GTEST_SKIP() << "this processor has no AVX2";

    for (const int channels : { 1, 2 })
    {
        std::mt19937 random (channels == 1 ? 59u : 61u);
        const auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
        const int total = 20000;
        std::vector<float> together ((std::size_t) (2 * total));
        for (std::size_t i = 0; i < together.size(); ++i)
            together[i] = i % 7000 > 6000 ? 0.0f : (float) uniform (-0.5, 0.5);

        auto apart = together;
        BandShelfFilter wide, narrow;
        narrow.setEightLanes (false);
        for (auto* f : { &wide, &narrow })
            f->prepare (channels, 600);

        for (int start = 0; start < total;)
        {
            if (random() % 5 != 0)
            {
                const BandShelfFilter::Parameters p { 48000.0, std::exp (uniform (0.0, std::log (24000.0))), uniform (-24.0, 24.0), uniform (0.0, 4.0) };
                wide.setParameters (p);
                narrow.setParameters (p);
            }

            const int n = std::min ((int) (random() % 131), total - start);
            float* w[] = { together.data() + start, together.data() + total + start };
            float* s[] = { apart.data() + start, apart.data() + total + start };
            wide.designAhead (n);
            wide.process (n, w, channels);
            narrow.process (n, s, channels);
            start += n;
        }

        for (std::size_t i = 0; i < together.size(); ++i)
            ASSERT_EQ (std::memcmp (&together[i], &apart[i], sizeof (float)), 0) << channels << " channels, at " << i;
    }
}

// Designs made ahead of a process give the samples, coefficients and glide the process would
// design itself, bit for bit: over random settings and call lengths (glides of more chunks
// than are kept ahead among them, empty calls, a reset), with parameters changed between the
// designs and the process that they must not outlive, and designs made for another length.
TEST (BandShelfFilter, DesignsMadeAheadAreThoseOfTheProcess)
{
    std::mt19937 random (53);
    const auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
    const int total = 30000;
    std::vector<float> ahead ((std::size_t) 2 * total);

    for (auto& v : ahead)
        v = (float) uniform (-0.5, 0.5);

    auto plain = ahead;
    BandShelfFilter early, late;

    for (auto* f : { &early, &late })
        f->prepare (2, 1500);

    const auto someParameters = [&] {
        const double rate = random() % 2 == 0 ? 44100.0 : 48000.0;
        return BandShelfFilter::Parameters { rate, std::exp (uniform (0.0, std::log (0.5 * rate))), uniform (-24.0, 24.0), uniform (0.0, 4.0) };
    };

    for (int start = 0; start < total;)
    {
        if (random() % 3 == 0)
        {
            const auto p = someParameters();
            early.setParameters (p);
            late.setParameters (p);
        }

        const int n = std::min ((int) (random() % 4 == 0 ? random() % 9 : random() % 200), total - start);
        const int kind = (int) (random() % 8);

        if (kind == 0)
        {
            early.designAhead (n + 1 + (int) (random() % 5)); // made for another length: not taken
        }
        else if (kind == 1)
        {
            early.designAhead (n);
            const auto p = someParameters(); // a change after the designs: they are dropped
            early.setParameters (p);
            late.setParameters (p);
        }
        else if (kind == 2 && random() % 10 == 0)
        {
            early.designAhead (n);
            early.reset();
            late.reset();
        }
        else
        {
            early.designAhead (n);
        }

        float* e[] = { ahead.data() + start, ahead.data() + total + start };
        float* l[] = { plain.data() + start, plain.data() + total + start };
        const int channels = 1 + (int) (random() % 2);
        early.process (n, e, channels);
        late.process (n, l, channels);
        start += n;

        ASSERT_EQ (std::memcmp (&early.getCoefficients(), &late.getCoefficients(), sizeof (BandShelfFilter::Coefficients)), 0) << "at " << start;
        ASSERT_EQ (early.getCurrentParameters(), late.getCurrentParameters()) << "at " << start;
        ASSERT_EQ (early.isSmoothing(), late.isSmoothing()) << "at " << start;
    }

    ASSERT_EQ (std::memcmp (ahead.data(), plain.data(), ahead.size() * sizeof (float)), 0);
}

// The steps a design keeps for inputs that did not change give the coefficients of a design made
// afresh, bit for bit: random parameters where each draw moves some of them (a glide moves one,
// the tone's travel often none), with zero and negative-zero gains, frequencies that clamp alike
// and invalid settings between; and a filter gliding between such targets.
TEST (BandShelfFilter, DesignStepsKeptGiveTheDesignsMadeAfresh)
{
    std::mt19937 random (67);
    const auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
    const auto same = [] (const BandShelfFilter::Coefficients& a, const BandShelfFilter::Coefficients& b) {
        return std::memcmp (&a, &b, sizeof a) == 0;
    };

    BandShelfFilter::Parameters p { 48000.0, 400.0, 0.0, 3.5 };
    const auto move = [&] {
        const int which = (int) (random() % 16);
        if (which & 1)
            p.sampleRate = std::array { 44100.0, 48000.0, 96000.0 }[random() % 3];
        if (which & 2)
            p.frequency = random() % 4 == 0 ? uniform (0.49, 1.0) * 1.0e6 : std::exp (uniform (-1.0, std::log (20000.0)));
        if (which & 4)
            p.gainDb = std::array { 0.0, -0.0, uniform (-24.0, 24.0), -17.0 }[random() % 4];
        if (which & 8)
            p.bandwidth = std::array { 0.0, 3.5, 1.5, uniform (0.0, 4.0) }[random() % 4];
    };

    BandShelfFilter::DesignSteps steps;

    for (int trial = 0; trial < 20000; ++trial)
    {
        move();
        auto given = p;
        if (random() % 50 == 0)
            given = std::array { BandShelfFilter::Parameters { 2.0, 400.0, 0.0, 1.0 },
                                 BandShelfFilter::Parameters { 48000.0, std::nan (""), 0.0, 1.0 },
                                 BandShelfFilter::Parameters { 48000.0, 400.0, INFINITY, 1.0 } }[random() % 3];

        ASSERT_TRUE (same (BandShelfFilter::design (given, steps), BandShelfFilter::design (given)))
            << "trial " << trial << ": " << given.frequency << " Hz at " << given.sampleRate << ", " << given.gainDb << " dB, " << given.bandwidth;
    }

    BandShelfFilter filter;
    filter.prepare (1, 1500);
    std::vector<float> samples (256);

    for (int block = 0; block < 3000; ++block)
    {
        if (random() % 8 == 0)
        {
            move();
            filter.setParameters (p);
        }

        for (auto& v : samples)
            v = (float) uniform (-0.5, 0.5);

        float* channels[] { samples.data() };
        filter.process (1 + (int) (random() % 100), channels, 1);

        ASSERT_TRUE (same (filter.getCoefficients(), BandShelfFilter::design (filter.getCurrentParameters()))) << "block " << block;
    }
}
