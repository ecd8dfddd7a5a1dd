// Cost of rendering sixteen pad voices through the processor's audio block, with every effect
// on and with neutral settings, as a percentage of real time per voice.

#include "BenchEnvironment.h"
#include "engine/AudioProcessor.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceDispatcher.h"
#include "state/document/StateIdentifiers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace
{
// Fills sixteen pads with synthetic samples in memory, starts them all on one block and times the
// blocks that follow. The benchmark library calls renderSixteenVoices with a block size and an
// effects switch; makeProcessor builds a prepared processor for that pair, and the timed loop
// feeds it blocks without MIDI. Blocks that start notes are neither timed nor counted, so the
// reported figure covers sustained voices only.
constexpr double rate = 48000.0;
constexpr int numPads = 16;

void setUpOnce()
{
    vantor::bench::setUpEnvironment();
}

void setParameter (AudioProcessor& p, int pad, const char* id, float value)
{
    auto* parameter = p.getParameterState().getParameter (makePadParameterId (pad, id));
    // Values come in the parameter's own units, while the host side takes 0 to 1. The id must
    // exist, since getParameter gives null for an unknown one.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A processor whose sixteen pads hold 4 s stereo noise-like tones.
std::unique_ptr<AudioProcessor> makeProcessor (int blockSize, bool effects)
{
    auto processor = std::make_unique<AudioProcessor> (false, false);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    auto sounds = processor->getState().getChildWithName (StateIdentifiers::sounds);

    for (int pad = 0; pad < numPads; ++pad)
    {
        auto element = SampledSound::makeSoundTree (pad, {});
        element.removeAllChildren (nullptr); // no self-choke: every voice keeps playing
        sounds.appendChild (element, nullptr);

        // The cast applies to the rate alone: 48000 * 4 = 192000 frames per channel.
        auto sample = std::make_shared<juce::AudioBuffer<float>> (2, (int) rate * 4);
        // The pad number sets the pitch, from 0.01 radians a frame on pad 0 (about 76 Hz) to 0.16
        // on pad 15 (about 1.2 kHz). Adding c shifts the phase, so the two channels differ.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < sample->getNumSamples(); ++i)
                sample->setSample (c, i, 0.5f * (float) std::sin (0.01 * (pad + 1) * i + c) * (float) std::sin (0.0003 * i));

        processor->getVoiceDispatcher().getSound (pad)->completeLoad (SampledSound::LoadedSample { sample, rate, 24, {}, 0, {}, false });

        if (effects)
        {
            setParameter (*processor, pad, "compression", 0.7f);
            setParameter (*processor, pad, "reserved1", pad % 2 == 0 ? 0.2f : 0.8f);
            setParameter (*processor, pad, "shape", 0.3f);
            setParameter (*processor, pad, "tuning", 100.0f);
            setParameter (*processor, pad, "reserved0", 20.0f);
            setParameter (*processor, pad, "volume", -3.0f);
        }
    }

    return processor;
}

void renderSixteenVoices (benchmark::State& state)
{
    setUpOnce();
    const int blockSize = (int) state.range (0);
    const bool effects = state.range (1) != 0;
    auto processor = makeProcessor (blockSize, effects);
    auto& dispatcher = processor->getVoiceDispatcher();

    juce::AudioBuffer<float> out (processor->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer hits, empty;
    // Space is reserved before the loop so that the timed blocks need not grow a buffer.
    hits.ensureSize (1024);
    empty.ensureSize (1024);

    auto retrigger = [&] {
        juce::MidiBuffer notes;
        for (int pad = 0; pad < numPads; ++pad)
            notes.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 110), 0);
        processor->processBlock (out, notes);
    };

    retrigger();
    juce::int64 blocks = 0;

    for (auto _ : state)
    {
        empty.clear();
        processor->processBlock (out, empty);
        benchmark::DoNotOptimize (out.getReadPointer (0));

        // Keep sixteen voices busy: start them again when they come to their ends (untimed).
        if (! dispatcher.getVoices().back()->isBusy())
        {
            // This block is left out of the block count as well as the time, which keeps the two
            // in step.
            state.PauseTiming();
            retrigger();
            state.ResumeTiming();
        }

        ++blocks;
    }

    // Timed seconds per rendered second, in percent, per voice.
    const double audioSeconds = (double) blocks * blockSize / rate;
    // kIsRate divides by the elapsed time and kInvert flips the result. With 3000 blocks of 128, 8
    // s of audio gives 8 * 16 / 100 = 1.28; if they took 0.16 s, the counter shows 0.16 / 1.28 =
    // 0.125 percent.
    state.counters["percentOfRealtimePerVoice"] =
        benchmark::Counter (audioSeconds * numPads / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// Three block sizes by two effect settings give six runs; the order inside each pair matches range
// (0) and range (1).
BENCHMARK (renderSixteenVoices)
    ->ArgsProduct ({ { 64, 128, 512 }, { 1, 0 } })
    ->ArgNames ({ "block", "effects" })
    ->Unit (benchmark::kMicrosecond);
