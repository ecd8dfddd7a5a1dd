// Cost per sample of the pad DSP blocks a voice runs every audio block.

#include "engine/dsp/CurveTable.h"
#include "engine/dsp/FadeAudioSource.h"
#include "engine/dsp/PadCompressor.h"
#include "engine/dsp/PanLaw.h"
#include "engine/dsp/RealtimeResampler.h"
#include "engine/dsp/ShapeEnvelope.h"
#include "engine/dsp/ToneProcessor.h"
#include "engine/dsp/VoiceMix.h"
#include "engine/voices/SampledAudioSource.h"
#include "platform/dspfilters/BandShelfFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (1);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
}

struct Noise : juce::AudioSource
{
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
        {
            float* out = info.buffer->getWritePointer (c, info.startSample);
            for (int i = 0; i < info.numSamples; ++i)
                out[i] = (float) ((state = state * 1664525u + 1013904223u) >> 8) * 5.96e-8f - 0.5f;
        }
    }

    juce::uint32 state = 1;
};

void perSample (benchmark::State& state, int samplesPerIteration)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * samplesPerIteration);
    state.counters["ns/sample"] = benchmark::Counter ((double) state.iterations() * samplesPerIteration,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                      benchmark::Counter::kIs1000);
}
} // namespace

// The shape envelope over a block: a hold and a curved decay (amount 0.2, 0.6 s).
static void ShapeEnvelopeBlock (benchmark::State& state)
{
    const auto envelope = makeShapeEnvelope (0.2, 0.6f);
    std::vector<float> gains ((std::size_t) blockSize);
    double t = 0.0;
    const double step = blockSize / sampleRate;

    for (auto _ : state)
    {
        std::fill (gains.begin(), gains.end(), 1.0f);
        envelope.renderRange (gains.data(), (std::uint64_t) blockSize, t, t + step);
        benchmark::DoNotOptimize (gains.data());
        t = t + step > 0.6 ? 0.0 : t + step;
    }

    perSample (state, blockSize);
}
BENCHMARK (ShapeEnvelopeBlock);

// The compressor on a stereo block at the default settings.
static void CompressorBlock (benchmark::State& state)
{
    PadCompressor compressor;
    compressor.prepare (sampleRate);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        compressor.process (juce::AudioSourceChannelInfo (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    perSample (state, blockSize);
}
BENCHMARK (CompressorBlock);

// The tone chain on a stereo block while it glides between two tones (1 ms updates, notch
// smoothing running); with argument 1 on a mono sample's voice, both channels alike.
static void ToneChainGliding (benchmark::State& state)
{
    ToneProcessor tone;
    tone.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    tone.getMapping().setFrequencies (40.0, 400.0, 4000.0, 10000.0);
    tone.getState().tone = 0.2f;
    tone.reset();

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);
    if (state.range (0) != 0)
        source.copyFrom (1, 0, source, 0, 0, blockSize);
    int block = 0;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        // A new target every 20 ms keeps the glide running.
        tone.process (buffer, 2, blockSize, (block++ / 2) % 2 == 0 ? 0.2f : 0.75f);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    perSample (state, blockSize);
}
BENCHMARK (ToneChainGliding)->Arg (0)->Arg (1)->ArgName ("mono");

// The resampler on a stereo block at a ratio of input per output samples.
static void ResamplerBlock (benchmark::State& state)
{
    const double ratio = (double) state.range (0) / 100.0;
    Noise input;
    RealtimeResampler resampler (&input, 2);
    resampler.prepareToPlay (blockSize, sampleRate);
    resampler.setResamplingRatio (ratio);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel ("ratio " + std::to_string (ratio).substr (0, 3));
    perSample (state, blockSize);
}
BENCHMARK (ResamplerBlock)->Arg (50)->Arg (100)->Arg (200);

// The pan law over a block of a 5 ms pan ramp, both sides mixed in, as a voice mixes a mono
// sample while the pan moves (a slow move within a table cell, and a full swing).
static void PanRampBlock (benchmark::State& state)
{
    const float step = state.range (0) == 0 ? 2.0e-5f : 1.0f / 240.0f;
    std::vector<float> source ((std::size_t) blockSize, 0.25f), left ((std::size_t) blockSize, 0.5f), right ((std::size_t) blockSize, 0.5f);
    float position = 0.0f;

    for (auto _ : state)
    {
        PanLaw::addRamped (left.data(), right.data(), source.data(), source.data(), position, step, 0.8f, blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        position = position > 0.9f ? 0.0f : position + 0.01f;
    }

    state.SetLabel (state.range (0) == 0 ? "slow" : "full swing");
    perSample (state, blockSize);
}
BENCHMARK (PanRampBlock)->Arg (0)->Arg (1);


// Mixing one voice's stereo block into the output: JUCE's addWithMultiply once per channel
// against the one-pass pair kernel, from a stereo sample and from a mono one spread to both
// sides. The source starts one float past a boundary, as a read position inside a sample does.
static void MixKernel (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const bool mono = state.range (1) != 0;
    const bool juceKernel = state.range (2) == 0;
    juce::AudioBuffer<float> source (2, n + 1), output (2, n);
    fillNoise (source);
    output.clear();
    const float* srcLeft = source.getReadPointer (0, 1);
    const float* srcRight = mono ? srcLeft : source.getReadPointer (1, 1);
    float* left = output.getWritePointer (0);
    float* right = output.getWritePointer (1);
    const float gainLeft = 0.4f, gainRight = 0.3f;

    for (auto _ : state)
    {
        if (juceKernel)
        {
            juce::FloatVectorOperations::addWithMultiply (left, srcLeft, gainLeft, n);
            juce::FloatVectorOperations::addWithMultiply (right, srcRight, gainRight, n);
        }
        else
        {
            VoiceMix::addScaledPair (left, right, srcLeft, srcRight, gainLeft, gainRight, n);
        }
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
        benchmark::ClobberMemory();
    }

    state.SetLabel (std::string (mono ? "mono" : "stereo") + (juceKernel ? ", JUCE" : ", VoiceMix"));
    state.counters["ns/call"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::kIs1000);
    perSample (state, n);
}
BENCHMARK (MixKernel)->ArgsProduct ({ { 32, 64, 512 }, { 0, 1 }, { 0, 1 } })->ArgNames ({ "n", "mono", "vantor" });

// The resampler as a voice pulls a 48 kHz sample through it: source, a flat fade, then the
// resampler in 32-sample blocks, at the ratio of a 44.1 kHz (filter before interpolating) or
// a 96 kHz output (filter after), mono or stereo.
static void ResamplerVoiceChain (benchmark::State& state)
{
    const double outputRate = (double) state.range (0);
    const int channels = (int) state.range (1);
    const int block = state.range (2) > 0 ? (int) state.range (2) : 32;
    auto sample = std::make_shared<juce::AudioBuffer<float>> (channels, 48000);
    fillNoise (*sample);

    SampledAudioSource source;
    source.setSample (sample, false);
    source.setRange (0, sample->getNumSamples());
    FadeAudioSource<4> fade;
    fade.input = &source;
    fade.sampleRate = 48000.0;
    fade.envelope.points = { { { 0.0, 1.0f, 1.0 }, { 0.0, 1.0f, 1.0 }, { 10.0, 1.0f, 1.0 }, { 10.0, 1.0f, 1.0 } } };
    RealtimeResampler resampler (&fade, channels);
    resampler.prepareToPlay (1024, outputRate);
    resampler.setActiveChannels (channels);
    resampler.setResamplingRatio (48000.0 / outputRate);
    juce::AudioBuffer<float> buffer (channels, block);

    for (auto _ : state)
    {
        if (source.getNextReadPosition() > sample->getNumSamples() - 4 * block)
        {
            source.setNextReadPosition (0);
            fade.position = 0;
        }

        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    perSample (state, block);
}
BENCHMARK (ResamplerVoiceChain)->ArgsProduct ({ { 44100, 96000 }, { 1, 2 }, { 32, 512 } })->ArgNames ({ "rate", "channels", "block" });

// The tone's notch on a voice's 64-sample block at 48 kHz, as the tone chain drives it: two
// calls (48 and 16 samples, the 1 ms updates), each designed ahead. Fixed: the same settings
// every call. Gliding: new settings every call, frequency, gain and width all moving, so the
// 150 ms glide restarts at each and the coefficients are designed every 32 samples. Gliding
// on two channels that differ.
static void NotchBlock (benchmark::State& state)
{
    const bool gliding = state.range (0) != 0;
    const int channels = (int) state.range (1);
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    BandShelfFilter notch;
    notch.prepare (channels, (int) (0.15 * rate));
    notch.setParameters ({ rate, 400.0, 0.0, 3.5 });

    juce::AudioBuffer<float> source (channels, block), buffer (channels, block);
    fillNoise (source);
    int update = 0;

    const auto call = [&] (int start, int n) {
        if (gliding)
        {
            const double u = (double) (update++ % 4000) / 4000.0;
            notch.setParameters ({ rate, 400.0 + 3600.0 * u, -17.0 + 27.0 * u, 3.5 - 2.0 * u });
        }

        float* pointers[2] { buffer.getWritePointer (0, start), buffer.getWritePointer (channels - 1, start) };
        notch.designAhead (n);
        notch.process (n, pointers, channels);
    };

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        call (0, 48);
        call (48, 16);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel (std::string (gliding ? "gliding" : "fixed") + (channels == 2 ? ", stereo" : ", mono"));
    state.counters["ns/block"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                     benchmark::Counter::kIs1000);
    perSample (state, block);
}
BENCHMARK (NotchBlock)->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 1, 2 })->ArgNames ({ "gliding", "channels" });
