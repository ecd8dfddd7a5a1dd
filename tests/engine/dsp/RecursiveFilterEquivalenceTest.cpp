// The voice's recursive filters compute several samples per step; these tests hold the
// recursions sample by sample and check that the fast forms agree within floating-point
// tolerance, across coefficient changes, odd call lengths and both channel layouts.

#include "engine/dsp/RealtimeResampler.h"
#include "engine/dsp/TptFilter.h"
#include "engine/dsp/VectorMath.h"
#include "platform/dspfilters/BandShelfFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr float peakLevel = 0.5f;

// Noise with loud and quiet stretches, silence at the end (a decaying tail); both channels
// alike for the first part, as a mono sample's voice.
juce::AudioBuffer<float> testSignal (int length, int monoUpTo)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (17);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, i >= length - 2000 ? 0.0f : 2.0f * peakLevel * (random.nextFloat() - 0.5f) * (i % 3000 < 1500 ? 1.0f : 1.0e-3f));
    b.copyFrom (1, 0, b, 0, 0, monoUpTo);
    return b;
}

// Whole blocks, tails, single samples and empty calls; coefficients change at every call.
constexpr std::size_t callCount = 12;
constexpr int callLengths[callCount] = { 48, 1, 0, 3, 37, 64, 5, 0, 2, 44, 48, 7 };

template <typename Fn>
void forEachCall (int total, Fn&& fn)
{
    std::size_t call = 0;

    for (int start = 0; start < total; ++call)
    {
        const int n = std::min (callLengths[call % callCount], total - start);
        fn (start, n, (float) start / (float) total);
        start += n;
    }
}

void expectClose (const juce::AudioBuffer<float>& actual, const std::vector<std::vector<float>>& expected, int channels, const std::string& what)
{
    // Relative to the signal: the quiet stretches need no more than the loud ones.
    const float tolerance = 1e-5f * peakLevel;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (c, i), expected[(std::size_t) c][(std::size_t) i], tolerance) << what << ", channel " << c << " at " << i;
}

// The state-variable filter one sample at a time, with its single-precision coefficients but
// the arithmetic in double: near half the rate the recursion in float is itself some 1e-5 off.
struct SteppedTpt
{
    TptFilter::Type type;
    TptFilter::Coefficients c {};
    double s1 = 0.0, s2 = 0.0;

    double tick (double x)
    {
        const double g = c.g, h = c.h;
        const double high = (x - s1 * c.R2 - s1 * g - s2) * h;
        const double band = high * g + s1;
        s1 = high * g + band;
        const double low = band * g + s2;
        s2 = band * g + low;
        return type == TptFilter::Type::lowPass ? low : type == TptFilter::Type::bandPass ? band : high;
    }
};
} // namespace

TEST (RenderPathEquivalence, TptFiltersMatchTheRecursionSampleBySample)
{
    using Type = TptFilter::Type;
    const struct
    {
        double rate;
        Type firstType, secondType;
        float firstFrom, firstTo, secondFrom, secondTo;
    } cases[] = {
        { 48000.0, Type::lowPass, Type::highPass, 20000.0f, 3000.0f, 30.0f, 330.0f },  // the tone chain gliding
        { 44100.0, Type::lowPass, Type::highPass, 40.0f, 200.0f, 1.0f, 1.0f },         // a closed low-pass, the high-pass at rest
        { 96000.0, Type::lowPass, Type::highPass, 21560.0f, 21560.0f, 10000.0f, 20.0f }, // low-pass at its limit
        { 48000.0, Type::lowPass, Type::highPass, 23520.0f, 23000.0f, 20.0f, 23520.0f }, // both near half the rate
        { 48000.0, Type::bandPass, Type::lowPass, 500.0f, 5000.0f, 12000.0f, 100.0f },
        { 22050.0, Type::highPass, Type::bandPass, 5.0f, 9000.0f, 2000.0f, 2000.0f },
    };

    const int total = 12000;
    const auto input = testSignal (total, 5000);

    for (const auto& t : cases)
    {
        const std::string name = std::to_string ((int) t.rate) + " Hz, " + std::to_string ((int) t.firstFrom) + " to " + std::to_string ((int) t.firstTo);
        const auto frequencies = [&t] (float u) { return std::pair { t.firstFrom + (t.firstTo - t.firstFrom) * u, t.secondFrom + (t.secondTo - t.secondFrom) * u }; };

        std::vector<std::vector<float>> expected (2, std::vector<float> ((std::size_t) total));
        for (int c = 0; c < 2; ++c)
        {
            SteppedTpt first { t.firstType }, second { t.secondType };
            forEachCall (total, [&] (int start, int n, float u) {
                first.c = TptFilter::design (t.rate, frequencies (u).first);
                second.c = TptFilter::design (t.rate, frequencies (u).second);
                for (int i = start; i < start + n; ++i)
                    expected[(std::size_t) c][(std::size_t) i] = (float) second.tick (first.tick (input.getSample (c, i)));
            });
        }

        // Both channels through the pair, each channel alone through each filter in turn.
        TptFilter first, second, firstAlone[2], secondAlone[2];
        for (auto* f : { &first, &firstAlone[0], &firstAlone[1] })
            f->setType (t.firstType);
        for (auto* f : { &second, &secondAlone[0], &secondAlone[1] })
            f->setType (t.secondType);

        auto pair = input, alone = input;
        forEachCall (total, [&] (int start, int n, float u) {
            const auto [a, b] = frequencies (u);
            for (auto* f : { &first, &firstAlone[0], &firstAlone[1] })
                f->setCutOffFrequency (t.rate, a);
            for (auto* f : { &second, &secondAlone[0], &secondAlone[1] })
                f->setCutOffFrequency (t.rate, b);

            TptFilter::processPair (first, second, pair.getArrayOfWritePointers(), 2, start, n);
            for (int c = 0; c < 2; ++c)
            {
                float* channel[] = { alone.getWritePointer (c) };
                firstAlone[c].process (channel, 1, start, n);
                secondAlone[c].process (channel, 1, start, n);
            }
        });

        expectClose (pair, expected, 2, name + ", pair");
        expectClose (alone, expected, 2, name + ", alone");

        // The alike stretch is filtered once: both channels the same bit for bit.
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ (pair.getSample (0, i), pair.getSample (1, i)) << name << " at " << i;
    }
}

// Where the processor runs AVX2 the tone's pair of filters runs eight lanes at a time: the same
// samples and states as four at a time, bit for bit, over random types, cutoffs that change at
// every call, call lengths from empty to a few hundred, and mono, stereo and alike channels.
TEST (RenderPathEquivalence, TptPairInEightLanesMatchesFour)
{
    if (! VectorMath::runsEightLanes())
        GTEST_SKIP() << "this processor has no AVX2";

    using Type = TptFilter::Type;
    juce::Random random (43);
    const Type types[] = { Type::lowPass, Type::bandPass, Type::highPass };

    for (int round = 0; round < 60; ++round)
    {
        const double rate = round % 3 == 0 ? 44100.0 : round % 3 == 1 ? 48000.0 : 96000.0;
        const int channels = 1 + round % 2;
        const int total = 3000;
        auto eight = testSignal (total, round % 4 == 1 ? total : 1000);
        auto four = eight;
        TptFilter wide[2], narrow[2];

        for (int f = 0; f < 2; ++f)
        {
            const Type type = types[random.nextInt (3)];
            wide[f].setType (type);
            narrow[f].setType (type);
        }

        for (int start = 0; start < total;)
        {
            const int n = std::min (random.nextInt (3) == 0 ? random.nextInt (9) : random.nextInt (300), total - start);

            for (int f = 0; f < 2; ++f)
            {
                const float frequency = (float) (5.0 * std::pow (0.49 * rate / 5.0, random.nextDouble()));
                wide[f].setCutOffFrequency (rate, frequency);
                narrow[f].setCutOffFrequency (rate, frequency);
            }

            TptFilter::processPair (wide[0], wide[1], eight.getArrayOfWritePointers(), channels, start, n, true);
            TptFilter::processPair (narrow[0], narrow[1], four.getArrayOfWritePointers(), channels, start, n, false);
            start += n;
        }

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (eight.getSample (c, i), four.getSample (c, i)) << "round " << round << ", channel " << c << " at " << i;
    }
}

// A filter's four-sample blocks are prepared in AVX2 where the pair runs eight lanes, in double
// by the plain form otherwise: the same blocks bit for bit. Each round a random design (cutoffs
// from a hair above 0 Hz to near half the rate, every type) and three blocks and a tail of noise
// from rest, which brings out the outputs from the input and then from the state.
TEST (RenderPathEquivalence, TptBlocksPreparedInAvx2MatchThePlainForm)
{
    if (! VectorMath::runsEightLanes())
        GTEST_SKIP() << "this processor has no AVX2";

    using Type = TptFilter::Type;
    juce::Random random (47);
    const Type types[] = { Type::lowPass, Type::bandPass, Type::highPass };
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    constexpr int length = 13;

    for (int round = 0; round < 20000; ++round)
    {
        const double rate = rates[random.nextInt (5)];
        TptFilter wide[2], plain[2];

        for (int f = 0; f < 2; ++f)
        {
            const Type type = types[random.nextInt (3)];
            const double top = 0.4999 * rate;
            const float frequency = random.nextInt (10) == 0 ? (float) (top * (1.0 - 1e-3 * random.nextDouble()))
                                                             : (float) (1e-3 * std::pow (top / 1e-3, random.nextDouble()));

            for (auto* filter : { &wide[f], &plain[f] })
            {
                filter->setType (type);
                filter->setCutOffFrequency (rate, frequency);
            }
        }

        juce::AudioBuffer<float> a (1, length), b (1, length);
        for (int i = 0; i < length; ++i)
            a.setSample (0, i, random.nextFloat() - 0.5f);
        b.makeCopyOf (a);

        TptFilter::processPair (wide[0], wide[1], a.getArrayOfWritePointers(), 1, 0, length, true);
        TptFilter::processPair (plain[0], plain[1], b.getArrayOfWritePointers(), 1, 0, length, false);

        for (int i = 0; i < length; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (a.getSample (0, i)), std::bit_cast<std::uint32_t> (b.getSample (0, i)))
                << "round " << round << " at " << i << ": " << a.getSample (0, i) << ", not " << b.getSample (0, i);
    }
}

namespace
{
// The band shelf's design as first written, in double, and direct form II sample by sample.
BandShelfFilter::Coefficients straightforwardDesign (const BandShelfFilter::Parameters& p)
{
    const double frequency = BandShelfFilter::clampFrequency (p.frequency, p.sampleRate);
    const double A = std::pow (10.0, p.gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * frequency / p.sampleRate;
    const double alpha = std::sin (w0) * std::sinh (std::numbers::ln2 / 2.0 * p.bandwidth * w0 / std::sin (w0));
    const double a0 = 1.0 + alpha / A;
    return { (1.0 + alpha * A) / a0, -2.0 * std::cos (w0) / a0, (1.0 - alpha * A) / a0, -2.0 * std::cos (w0) / a0, (1.0 - alpha / A) / a0 };
}

struct SteppedShelf
{
    BandShelfFilter::Coefficients c;
    double w1 = 0.0, w2 = 0.0;

    float tick (float x)
    {
        const double w = x - c.a1 * w1 - c.a2 * w2;
        const double y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
        w2 = w1;
        w1 = w;
        return (float) y;
    }
};
} // namespace

TEST (RenderPathEquivalence, BandShelfMatchesTheDirectFormSampleBySample)
{
    const struct
    {
        BandShelfFilter::Parameters from, to;
    } cases[] = {
        { { 48000.0, 400.0, 0.0, 3.5 }, { 48000.0, 4000.0, 10.0, 1.5 } }, // the tone's notch opening
        { { 44100.0, 400.0, -17.0, 3.5 }, { 44100.0, 400.0, 0.0, 3.5 } },
        { { 96000.0, 25.0, 12.0, 0.4 }, { 96000.0, 60.0, -12.0, 0.05 } },  // poles close to 1
        { { 48000.0, 23000.0, 6.0, 1.0 }, { 48000.0, 30000.0, -6.0, 4.0 } }, // at and above the frequency limit
        { { 44100.0, 1000.0, 0.0, 0.0 }, { 44100.0, 1000.0, 0.0, 0.0 } },   // no width, no gain
    };

    const int total = 12000;
    const auto input = testSignal (total, 5000);
    const auto at = [] (const BandShelfFilter::Parameters& a, const BandShelfFilter::Parameters& b, double u) {
        return BandShelfFilter::Parameters { a.sampleRate, a.frequency + (b.frequency - a.frequency) * u, a.gainDb + (b.gainDb - a.gainDb) * u,
                                             a.bandwidth + (b.bandwidth - a.bandwidth) * u };
    };

    for (const auto& t : cases)
    {
        const std::string name = std::to_string ((int) t.from.frequency) + " Hz at " + std::to_string ((int) t.from.sampleRate);

        for (double u : { 0.0, 0.3, 1.0 })
        {
            const auto p = at (t.from, t.to, u);
            const auto fast = BandShelfFilter::design (p), reference = straightforwardDesign (p);
            for (auto [x, y] : { std::pair { fast.b0, reference.b0 }, { fast.b1, reference.b1 }, { fast.b2, reference.b2 }, { fast.a1, reference.a1 }, { fast.a2, reference.a2 } })
                ASSERT_NEAR (x, y, 1e-13 * std::max (1.0, std::abs (y))) << name << ", design at " << u;
        }

        std::vector<std::vector<float>> expected (2, std::vector<float> ((std::size_t) total));
        for (int c = 0; c < 2; ++c)
        {
            SteppedShelf reference;
            forEachCall (total, [&] (int start, int n, float u) {
                reference.c = straightforwardDesign (at (t.from, t.to, u));
                for (int i = start; i < start + n; ++i)
                    expected[(std::size_t) c][(std::size_t) i] = reference.tick (input.getSample (c, i));
            });
        }

        // No smoothing: every call's parameters take effect at once.
        BandShelfFilter both, alone[2];
        both.prepare (2, 0);
        for (auto& f : alone)
            f.prepare (1, 0);

        auto stereo = input, mono = input;
        forEachCall (total, [&] (int start, int n, float u) {
            const auto p = at (t.from, t.to, u);
            float* s[] = { stereo.getWritePointer (0, start), stereo.getWritePointer (1, start) };
            both.setParameters (p);
            both.process (n, s, 2);
            for (int c = 0; c < 2; ++c)
            {
                float* m[] = { mono.getWritePointer (c, start) };
                alone[c].setParameters (p);
                alone[c].process (n, m, 1);
            }
        });

        expectClose (stereo, expected, 2, name + ", stereo");
        expectClose (mono, expected, 2, name + ", mono");
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ (stereo.getSample (0, i), stereo.getSample (1, i)) << name << " at " << i;
    }
}

namespace
{
// Repeats a buffer, one channel per channel.
struct LoopSource : juce::AudioSource
{
    explicit LoopSource (const juce::AudioBuffer<float>& b) : buffer (b) {}
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
            for (int i = 0; i < info.numSamples; ++i)
                info.buffer->setSample (c, info.startSample + i, buffer.getSample (c, (int) ((position + i) % buffer.getNumSamples())));
        position += info.numSamples;
    }

    const juce::AudioBuffer<float>& buffer;
    juce::int64 position = 0;
};

// The resampler's two-pole low-pass, direct form I sample by sample.
struct SteppedLowPass
{
    float b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    explicit SteppedLowPass (double cutoff)
    {
        const double n = 1.0 / std::tan (std::numbers::pi * std::max (0.001, cutoff));
        const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * n + n * n);
        b0 = (float) norm;
        b1 = (float) (2.0 * norm);
        b2 = (float) norm;
        a1 = (float) (2.0 * norm * (1.0 - n * n));
        a2 = (float) (norm * (1.0 - std::numbers::sqrt2 * n + n * n));
    }

    float tick (float x)
    {
        const double y = b0 * (double) x + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return (float) y;
    }
};
} // namespace

// The resampler's filter before (faster) or after (slower) interpolating, against the filter
// sample by sample over the whole input or output and interpolation along a stepped position.
TEST (RenderPathEquivalence, ResamplerFilterMatchesTheRecursionSampleBySample)
{
    const auto input = testSignal (30000, 14000);

    // The fused multiply-add form where the processor has it, and the portable form.
    struct AllowFusedAfter
    {
        ~AllowFusedAfter() { RealtimeResampler::allowFusedMultiplyAdd (true); }
    } restore;

    for (bool fused : { true, false })
    {
        if (RealtimeResampler::allowFusedMultiplyAdd (fused) != fused)
            continue;

        for (double ratio : { 0.5, 0.87, 48000.0 / 44100.0, 1.26, 2.5, 3.7 })
            for (int block : { 1, 32, 64, 333, 700 })
            {
                LoopSource source (input);
                RealtimeResampler resampler (&source, 2);
                resampler.prepareToPlay (256, 48000.0);
                resampler.setResamplingRatio (ratio);
                const int total = 6000;
                juce::AudioBuffer<float> out (2, total);

                for (int start = 0; start < total; start += block)
                    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, std::min (block, total - start)));

                std::vector<std::vector<float>> expected (2, std::vector<float> ((std::size_t) total));
                for (int c = 0; c < 2; ++c)
                {
                    SteppedLowPass filter (ratio > 1.0 ? 0.5 / ratio : 0.5 * ratio);
                    std::vector<float> in ((std::size_t) (total * ratio) + 2);
                    for (std::size_t i = 0; i < in.size(); ++i)
                        in[i] = ratio > 1.0 ? filter.tick (input.getSample (c, (int) i)) : input.getSample (c, (int) i);

                    for (int i = 0; i < total; ++i)
                    {
                        const double position = (double) i * ratio;
                        const auto index = (std::size_t) position;
                        const float a = in[index], b = in[index + 1];
                        const float y = a + (float) (position - (double) index) * (b - a);
                        expected[(std::size_t) c][(std::size_t) i] = ratio > 1.0 ? y : filter.tick (y);
                    }
                }

                expectClose (out, expected, 2, "ratio " + std::to_string (ratio) + ", block " + std::to_string (block) + (fused ? ", fused" : ""));
                for (int i = 0; i < total * 14000 / 30000 / 2; ++i)
                    ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "ratio " << ratio << " at " << i;
            }
    }
}
