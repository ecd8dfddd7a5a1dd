// The engine against the limit and against the baseline a JUCE developer would pick, all three
// playing the factory kit's samples to the same drum pattern: the limit mixes preloaded floats
// (the frames the pattern sounds, copied into the output), the baseline is juce::Synthesiser
// with juce::SamplerVoice, and Vantor is the processor's audio block, with neutral pads and
// with every effect on and moving. Every case reports the time per voice-sample, counted from the
// voices that engine actually sounds (the limit: the frames it mixes), the time per frame the
// limit mixes (the same count for all), the percent of real time the whole pattern takes on one
// core, and the worst block as a percent of a block's duration. Two patterns: the two-bar drum
// pattern over all sixteen pads, and the 32-bar song the renderer comparison plays.

#include "BenchEnvironment.h"
#include "bench/DrumPattern.h"
#include "bench/SongPattern.h"
#include "engine/AudioProcessor.h"
#include "engine/dsp/VoiceMix.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/registry/Registry.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int numPads = 16;

struct Setup
{
    Setup() { vantor::bench::setUpEnvironment(); }
    Registry::ScopedOverride install { vantor::bench::factoryInstallRegistry() };
};

bool padsReady (AudioProcessor& p)
{
    for (auto& s : p.getVoiceDispatcher().getSounds())
        if (s == nullptr || ! s->isLoaded() || ! s->isAnalysed (false))
            return false;
    return true;
}

AudioProcessor* makeReadyProcessor()
{
    auto* p = new AudioProcessor (true, false);
    const double deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;

    // A kit that never loads (a copy of the benchmark away from the build's data folder) would
    // keep the run waiting for good.
    while (! padsReady (*p))
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            std::fprintf (stderr, "The factory kit did not load within a minute; it is looked for as set here:\n%s",
                          vantor::bench::factoryInstallRegistry().toRawUTF8());
            std::exit (1);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    // Analysis results reach the voices at their first notes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return p;
}

// The factory kit in a processor, loaded and analysed once for the whole run.
AudioProcessor& processor()
{
    static Setup setup;
    static auto* instance = makeReadyProcessor();
    return *instance;
}

// A second one, for the side-by-side case that plays neutral and effects pads at once.
AudioProcessor& secondProcessor()
{
    processor();
    static auto* instance = makeReadyProcessor();
    return *instance;
}

// The kit's samples and choke groups, with the samples brought to an output rate.
struct Kit
{
    std::vector<juce::AudioBuffer<float>> samples;
    std::array<std::uint16_t, numPads> chokes {};
};

const Kit& kitAt (double rate)
{
    static std::map<double, Kit> kits;
    auto found = kits.find (rate);
    if (found != kits.end())
        return found->second;

    Kit kit;
    for (int pad = 0; pad < numPads; ++pad)
    {
        auto sound = processor().getVoiceDispatcher().getSound (pad);
        const auto& source = sound->getBuffer();
        const double ratio = sound->getSampleRate() / rate;
        const int length = (int) std::floor ((sound->getLength() - 1) / ratio);
        juce::AudioBuffer<float> copy (source.getNumChannels(), juce::jmax (1, length));
        copy.clear();

        for (int c = 0; c < source.getNumChannels(); ++c)
            for (int i = 0; i < length; ++i)
            {
                const double x = i * ratio;
                const int k = (int) x;
                const float a = source.getSample (c, k), b = source.getSample (c, juce::jmin (k + 1, source.getNumSamples() - 1));
                copy.setSample (c, i, a + (float) (x - k) * (b - a));
            }

        kit.samples.push_back (std::move (copy));
        kit.chokes[(size_t) pad] = sound->getChokeMask();
    }

    return kits.emplace (rate, std::move (kit)).first->second;
}

// The limit's add, compiled here at a fixed alignment: JUCE's own add ran 10-15% faster or slower
// from one build to the next as the linker moved it, with no change to it. At the widest vectors
// the CPU runs, as memcpy would be.
typedef float LimitFloat4 __attribute__ ((vector_size (16)));

template <typename Vector>
__attribute__ ((always_inline)) inline void limitAddSpan (float* d, const float* s, int& i, int n) noexcept
{
    constexpr int width = (int) (sizeof (Vector) / sizeof (float));
    for (; i + width <= n; i += width)
    {
        Vector x, y;
        std::memcpy (&x, s + i, sizeof x);
        std::memcpy (&y, d + i, sizeof y);
        y += x;
        std::memcpy (d + i, &y, sizeof y);
    }
}

__attribute__ ((noinline, aligned (64))) void limitAddSse2 (float* d, const float* s, int n) noexcept
{
    int i = 0;
    limitAddSpan<LimitFloat4> (d, s, i, n);
    for (; i < n; ++i)
        d[i] += s[i];
}

#if defined(__x86_64__) && defined(__GNUC__)
typedef float LimitFloat16 __attribute__ ((vector_size (64)));

__attribute__ ((noinline, aligned (64), target ("avx512f"))) void limitAddAvx512 (float* d, const float* s, int n) noexcept
{
    int i = 0;
    limitAddSpan<LimitFloat16> (d, s, i, n);
    limitAddSpan<LimitFloat4> (d, s, i, n);
    for (; i < n; ++i)
        d[i] += s[i];
}
#endif

using LimitAdd = void (*) (float*, const float*, int) noexcept;

LimitAdd chooseLimitAdd()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (VoiceMix::runs (VoiceMix::InstructionSet::avx512f))
        return limitAddAvx512;
#endif
    return limitAddSse2;
}

const LimitAdd limitAdd = chooseLimitAdd();

// The limit: each pad's frames added into the output from its hit until its end or its choke.
struct LimitMixer
{
    explicit LimitMixer (const Kit& k) : kit (k) { positions.fill (-1); }

    void noteOn (int pad)
    {
        for (int other = 0; other < numPads; ++other)
            if ((kit.chokes[(size_t) pad] >> other) & 1u)
                positions[(size_t) other] = -1;
        positions[(size_t) pad] = 0;
    }

    void render (juce::AudioBuffer<float>& out, int start, int n)
    {
        for (int pad = 0; pad < numPads; ++pad)
        {
            auto& position = positions[(size_t) pad];
            if (position < 0)
                continue;

            const auto& sample = kit.samples[(size_t) pad];
            const int frames = juce::jmin (n, sample.getNumSamples() - position);

            for (int c = 0; c < 2; ++c)
                limitAdd (out.getWritePointer (c, start), sample.getReadPointer (c % sample.getNumChannels(), position), frames);

            framesMixed += frames;
            position = position + frames >= sample.getNumSamples() ? -1 : position + frames;
        }
    }

    void processBlock (juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi)
    {
        int done = 0;
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            if (! message.isNoteOn())
                continue;
            render (out, done, m.samplePosition - done);
            done = m.samplePosition;
            const int pad = message.getNoteNumber() - vantor::bench::firstNote;
            if (pad >= 0 && pad < numPads)
                noteOn (pad);
        }
        render (out, done, out.getNumSamples() - done);
    }

    const Kit& kit;
    std::array<int, numPads> positions {};
    juce::int64 framesMixed = 0;
};

// A pattern the engines play over and over: its notes in seconds and the length of one pass.
struct Pattern
{
    std::string name;
    juce::MidiMessageSequence notes;
    double seconds = 0.0;

    std::vector<juce::MidiBuffer> slice (double rate, int blockSize) const { return vantor::bench::sliceIntoBlocks (notes, rate, blockSize, seconds); }
};

const Pattern& drumPattern()
{
    static const Pattern pattern { "drums", vantor::bench::makeDrumPattern(), vantor::bench::patternSeconds };
    return pattern;
}

const Pattern& songPattern()
{
    static const Pattern pattern { "song", vantor::bench::makeSongPattern(), vantor::bench::songSeconds };
    return pattern;
}

// The voice-samples an engine actually sounds in one pass, after a pass to settle: the voices
// it has busy, counted after every one-sample block. Counted once per engine, pattern and rate
// (the count does not depend on the block size), then the engine is prepared for its blocks again.
// In one-sample blocks it takes most of a song case's run: a profile of the whole run is one of
// this count, not of the timed blocks (vantor_song_instructions, or perf record -D, measure those).
template <typename Engine>
double soundingVoiceSamplesPerPass (Engine& engine, const std::string& key, const Pattern& pattern, double rate, int blockSize)
{
    static std::map<std::string, double> counted;
    const auto fullKey = key + "/" + pattern.name + "/" + std::to_string ((int) rate);
    if (auto found = counted.find (fullKey); found != counted.end())
        return found->second;

    std::vector<std::pair<juce::int64, juce::MidiMessage>> events;
    for (const auto* e : pattern.notes)
        events.emplace_back (std::llround (e->message.getTimeStamp() * rate), e->message);
    const auto frames = (juce::int64) std::ceil (pattern.seconds * rate);

    engine.prepare (rate, 1);
    juce::AudioBuffer<float> out (engine.outputChannels(), 1);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    double sounding = 0.0;

    for (int pass = 0; pass < 2; ++pass)
    {
        sounding = 0.0;
        size_t next = 0;
        for (juce::int64 frame = 0; frame < frames; ++frame)
        {
            midi.clear();
            for (; next < events.size() && events[next].first <= frame; ++next)
                midi.addEvent (events[next].second, 0);
            engine.beforeBlock ((int) frame, rate, 1);
            out.clear();
            engine.render (out, midi);
            sounding += engine.soundingVoices();
        }
    }

    engine.prepare (rate, blockSize);
    counted[fullKey] = sounding;
    return sounding;
}

// Frames the pattern sounds per pass at a rate: the limit's count after a pass to settle.
juce::int64 voiceSamplesPerPass (double rate, int blockSize, const std::vector<juce::MidiBuffer>& blocks)
{
    LimitMixer mixer (kitAt (rate));
    juce::AudioBuffer<float> out (2, blockSize);
    for (int pass = 0; pass < 2; ++pass)
    {
        mixer.framesMixed = 0;
        for (auto& b : blocks)
            mixer.processBlock (out, b);
    }
    return mixer.framesMixed;
}

struct Figures
{
    double seconds = 0.0;
    double worstBlock = 0.0;

    template <typename Fn>
    void time (Fn&& fn)
    {
        const auto start = Clock::now();
        fn();
        const double s = std::chrono::duration<double> (Clock::now() - start).count();
        seconds += s;
        worstBlock = std::max (worstBlock, s);
    }
};

// One pass of an engine through the pattern's blocks, each block timed when figures are given.
template <typename Engine>
struct Pass
{
    Pass (Engine& e, const std::vector<juce::MidiBuffer>& b, double r, int size, int outputChannels)
        : engine (e), blocks (b), rate (r), blockSize (size)
    {
        // The output where the heap put it straddled a 4 KiB boundary in some processes and not
        // in others, and the limit's vector adds ran a third slower in those that split there: it
        // starts a page of its own, each channel on a cache line.
        const size_t stride = ((size_t) size * sizeof (float) + 63) / 64 * 64;
        storage.reset (static_cast<char*> (std::aligned_alloc (4096, (stride * (size_t) outputChannels + 4095) / 4096 * 4096)));
        std::vector<float*> channels;
        for (int c = 0; c < outputChannels; ++c)
            channels.push_back (reinterpret_cast<float*> (storage.get() + (size_t) c * stride));
        out.setDataToReferTo (channels.data(), outputChannels, size);
        midi.ensureSize (8192);
    }

    void operator() (Figures* figures)
    {
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            engine.beforeBlock ((int) b, rate, blockSize);
            midi.clear();
            midi.addEvents (blocks[b], 0, -1, 0);
            out.clear();
            if (figures != nullptr)
                figures->time ([&] { engine.render (out, midi); });
            else
                engine.render (out, midi);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }
    }

    Engine& engine;
    const std::vector<juce::MidiBuffer>& blocks;
    double rate;
    int blockSize;
    std::unique_ptr<char, decltype (&std::free)> storage { nullptr, &std::free };
    juce::AudioBuffer<float> out;
    juce::MidiBuffer midi;
};

// One benchmark iteration is one pass through the pattern; the time is the sum of the blocks'.
template <typename Engine>
void runPattern (benchmark::State& state, Engine&& engine, const std::string& key, const Pattern& pattern = drumPattern())
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    const int outputChannels = engine.outputChannels();
    const auto blocks = pattern.slice (rate, blockSize);
    const auto limitSamples = voiceSamplesPerPass (rate, blockSize, blocks);
    const auto voiceSamples = soundingVoiceSamplesPerPass (engine, key, pattern, rate, blockSize);

    Pass<Engine> pass (engine, blocks, rate, blockSize, outputChannels);

    pass (nullptr); // warm up: voices of the previous case end, caches fill
    Figures total;
    std::vector<double> worstPerPass;

    for (auto _ : state)
    {
        Figures figures;
        pass (&figures);
        state.SetIterationTime (figures.seconds);
        total.seconds += figures.seconds;
        worstPerPass.push_back (figures.worstBlock);
    }

    // The median pass's worst block: one preemption on a busy machine is not the engine's.
    std::sort (worstPerPass.begin(), worstPerPass.end());
    total.worstBlock = worstPerPass.empty() ? 0.0 : worstPerPass[worstPerPass.size() / 2];

    const double passes = (double) state.iterations();
    state.counters["nsPerVoiceSample"] = total.seconds * 1e9 / (passes * voiceSamples);
    state.counters["nsPerLimitSample"] = total.seconds * 1e9 / (passes * (double) limitSamples);
    state.counters["pctRealtime"] = 100.0 * total.seconds / (passes * (double) blocks.size() * blockSize / rate);
    state.counters["worstBlockPct"] = 100.0 * total.worstBlock / (blockSize / rate);
    state.counters["voices"] = voiceSamples / ((double) blocks.size() * blockSize);
}

struct LimitEngine
{
    explicit LimitEngine (double rate) : mixer (kitAt (rate)) {}
    void prepare (double, int) {}
    int outputChannels() const { return 2; }
    void beforeBlock (int, double, int) {}
    void render (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi)
    {
        const auto before = mixer.framesMixed;
        mixer.processBlock (out, midi);
        lastFrames = mixer.framesMixed - before;
    }
    // After a one-sample block: the voices that mixed its frame.
    int soundingVoices() const { return (int) lastFrames; }
    LimitMixer mixer;
    juce::int64 lastFrames = 0;
};

void Limit (benchmark::State& state)
{
    processor();
    runPattern (state, LimitEngine ((double) state.range (0)), "limit");
}

// A SamplerSound per pad on its own note, read from the kit's samples as float WAV.
struct JuceSamplerEngine
{
    explicit JuceSamplerEngine (double rate)
    {
        for (int i = 0; i < numPads; ++i)
            synth.addVoice (new juce::SamplerVoice());

        for (int pad = 0; pad < numPads; ++pad)
        {
            auto sound = processor().getVoiceDispatcher().getSound (pad);
            juce::MemoryBlock wavData;
            {
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (wavData, false), sound->getSampleRate(),
                                                                                      (unsigned int) sound->getBuffer().getNumChannels(), 32, {}, 0));
                writer->writeFromAudioSampleBuffer (sound->getBuffer(), 0, sound->getLength());
            }
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (wavData, false), true));
            juce::BigInteger notes;
            notes.setBit (vantor::bench::firstNote + pad);
            synth.addSound (new juce::SamplerSound ("pad" + juce::String (pad), *reader, notes, vantor::bench::firstNote + pad, 0.0, 0.01, 10.0));
        }

        synth.setCurrentPlaybackSampleRate (rate);
    }

    void prepare (double rate, int) { synth.setCurrentPlaybackSampleRate (rate); }
    int outputChannels() const { return 2; }
    void beforeBlock (int, double, int) {}

    int soundingVoices() const
    {
        int sounding = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            sounding += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return sounding;
    }

    void render (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi)
    {
        // One-shot pads: a note plays its sample to the end, as the kit's pads do.
        notesOnly.clear();
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
                notesOnly.addEvent (m.data, m.numBytes, m.samplePosition);
        synth.renderNextBlock (out, notesOnly, 0, out.getNumSamples());
    }

    juce::Synthesiser synth;
    juce::MidiBuffer notesOnly;
};

void JuceSampler (benchmark::State& state)
{
    processor();
    JuceSamplerEngine engine ((double) state.range (0));
    engine.notesOnly.ensureSize (8192);
    runPattern (state, engine, "juce");
}

void setParameter (AudioProcessor& p, int pad, const char* id, float value)
{
    auto* parameter = p.getParameterState().getParameter (makePadParameterId (pad, id));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void setNeutral (AudioProcessor& p)
{
    for (int pad = 0; pad < numPads; ++pad)
        for (auto* id : { "shape", "compression", "tuning", "reserved0", "reserved1", "volume" })
        {
            auto* parameter = p.getParameterState().getParameter (makePadParameterId (pad, id));
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        }
}

// Every effect on: shape, compression, tuning off centre; tone and pan keep moving.
void setEffects (AudioProcessor& p, double seconds)
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * (seconds / 1.7 + pad / 16.0);
        setParameter (p, pad, "reserved1", 0.5f + 0.35f * (float) std::sin (phase));
        setParameter (p, pad, "reserved0", 40.0f * (float) std::sin (1.3 * phase));
    }
}

struct VantorEngine
{
    VantorEngine (double rate, int blockSize, bool withEffects, AudioProcessor& processorToPlay = processor())
        : p (processorToPlay), effects (withEffects)
    {
        prepare (rate, blockSize);
        setNeutral (p);

        if (effects)
            for (int pad = 0; pad < numPads; ++pad)
            {
                setParameter (p, pad, "shape", pad % 2 == 0 ? 0.3f : 0.7f);
                setParameter (p, pad, "compression", 0.7f);
                setParameter (p, pad, "tuning", -250.0f + 37.0f * (float) pad);
                setParameter (p, pad, "volume", -3.0f);
                setEffects (p, 0.0);
            }
    }

    // Parameter moves, as host automation would send them, every 5 ms (untimed).
    void beforeBlock (int block, double rate, int blockSize)
    {
        const int every = juce::jmax (1, (int) (0.005 * rate) / blockSize);
        if (effects && block % every == 0)
            setEffects (p, block * blockSize / rate);
    }

    void render (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi) { p.processBlock (out, midi); }

    void prepare (double rate, int blockSize)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }

    int outputChannels() const { return p.getTotalNumOutputChannels(); }

    int soundingVoices() const
    {
        int sounding = 0;
        for (auto& v : p.getVoiceDispatcher().getVoices())
            sounding += v->isBusy() ? 1 : 0;
        return sounding;
    }

    AudioProcessor& p;
    bool effects;
};

void VantorNeutral (benchmark::State& state)
{
    VantorEngine engine ((double) state.range (0), (int) state.range (1), false);
    runPattern (state, engine, "neutral");
}

void VantorEffects (benchmark::State& state)
{
    VantorEngine engine ((double) state.range (0), (int) state.range (1), true);
    runPattern (state, engine, "effects");
}

// All four engines in one iteration, a pass each in turn, so that a noisy machine slows them
// alike: the figures to compare with one another. Counters are ns per voice-sample, each engine's
// counted from the voices it sounds; the ratios per limit compare those, the time ratios the
// whole passes.
void sideBySide (benchmark::State& state, const Pattern& pattern)
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    const auto blocks = pattern.slice (rate, blockSize);

    LimitEngine limit (rate);
    JuceSamplerEngine juceSampler (rate);
    juceSampler.notesOnly.ensureSize (8192);
    VantorEngine neutral (rate, blockSize, false);
    VantorEngine effects (rate, blockSize, true, secondProcessor());

    const std::array<double, 4> voiceSamples { soundingVoiceSamplesPerPass (limit, "limit", pattern, rate, blockSize),
                                               soundingVoiceSamplesPerPass (juceSampler, "juce", pattern, rate, blockSize),
                                               soundingVoiceSamplesPerPass (neutral, "neutral", pattern, rate, blockSize),
                                               soundingVoiceSamplesPerPass (effects, "effects", pattern, rate, blockSize) };

    Pass<LimitEngine> limitPass (limit, blocks, rate, blockSize, 2);
    Pass<JuceSamplerEngine> jucePass (juceSampler, blocks, rate, blockSize, 2);
    Pass<VantorEngine> neutralPass (neutral, blocks, rate, blockSize, neutral.outputChannels());
    Pass<VantorEngine> effectsPass (effects, blocks, rate, blockSize, effects.outputChannels());

    limitPass (nullptr);
    jucePass (nullptr);
    neutralPass (nullptr);
    effectsPass (nullptr);

    std::array<std::vector<double>, 4> seconds;

    for (auto _ : state)
    {
        std::array<Figures, 4> figures;
        limitPass (&figures[0]);
        jucePass (&figures[1]);
        neutralPass (&figures[2]);
        effectsPass (&figures[3]);

        double total = 0.0;
        for (size_t e = 0; e < figures.size(); ++e)
        {
            seconds[e].push_back (figures[e].seconds);
            total += figures[e].seconds;
        }
        state.SetIterationTime (total);
    }

    // The median pass of each: a pass that a preemption hit is not the engine's.
    const auto medianSeconds = [&] (size_t e) {
        auto v = seconds[e];
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const auto nsPerVoiceSample = [&] (size_t e) { return medianSeconds (e) * 1e9 / voiceSamples[e]; };

    const double l = nsPerVoiceSample (0), j = nsPerVoiceSample (1), n = nsPerVoiceSample (2), x = nsPerVoiceSample (3);
    state.counters["limit"] = l;
    state.counters["juce"] = j;
    state.counters["neutral"] = n;
    state.counters["effects"] = x;
    state.counters["neutralPerLimit"] = n / l;
    state.counters["effectsPerLimit"] = x / l;
    state.counters["neutralPerJuce"] = n / j;
    state.counters["neutralTimePerLimit"] = medianSeconds (2) / medianSeconds (0);
    state.counters["effectsTimePerLimit"] = medianSeconds (3) / medianSeconds (0);
    state.counters["voices"] = voiceSamples[2] / ((double) blocks.size() * blockSize);
    // Sixteen voices with every effect, in percent of one core.
    state.counters["effects16PctCore"] = x * 16.0 * rate * 1e-7;
}

void SideBySide (benchmark::State& state)
{
    sideBySide (state, drumPattern());
}

// The song the renderer comparison plays, through the limit, neutral pads and every effect on.
void SongLimit (benchmark::State& state)
{
    processor();
    runPattern (state, LimitEngine ((double) state.range (0)), "limit", songPattern());
}

void SongNeutral (benchmark::State& state)
{
    VantorEngine engine ((double) state.range (0), (int) state.range (1), false);
    runPattern (state, engine, "neutral", songPattern());
}

void SongEffects (benchmark::State& state)
{
    VantorEngine engine ((double) state.range (0), (int) state.range (1), true);
    runPattern (state, engine, "effects", songPattern());
}

void SongSideBySide (benchmark::State& state)
{
    sideBySide (state, songPattern());
}

// The fixed cost of one audio block with nothing to play: what every block pays whatever the
// voices do. One iteration is a second of empty blocks; the counter is ns per block.
void VantorIdle (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int blockSize = (int) state.range (0);
    VantorEngine engine (rate, blockSize, false);
    const std::vector<juce::MidiBuffer> blocks ((size_t) (rate / blockSize));
    Pass<VantorEngine> pass (engine, blocks, rate, blockSize, processor().getTotalNumOutputChannels());

    pass (nullptr); // voices of the previous case end
    pass (nullptr);
    double seconds = 0.0;

    for (auto _ : state)
    {
        Figures figures;
        pass (&figures);
        state.SetIterationTime (figures.seconds);
        seconds += figures.seconds;
    }

    state.counters["nsPerBlock"] = seconds * 1e9 / ((double) state.iterations() * (double) blocks.size());
}

// Sixteen notes in one 32-sample block at 48 kHz, stealing the voices of the previous sixteen:
// the worst block of a note-start storm.
void VantorSixteenStarts (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 32;
    VantorEngine engine (rate, blockSize, state.range (0) != 0);
    auto& p = engine.p;

    juce::AudioBuffer<float> out (p.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi, none;
    midi.ensureSize (4096);
    none.ensureSize (4096);
    Figures total;
    std::vector<double> times;

    for (auto _ : state)
    {
        midi.clear();
        for (int pad = 0; pad < numPads; ++pad)
            midi.addEvent (juce::MidiMessage::noteOn (1, vantor::bench::firstNote + pad, (juce::uint8) (90 + pad)), pad);
        out.clear();
        Figures figures;
        figures.time ([&] { p.processBlock (out, midi); });
        state.SetIterationTime (figures.seconds);
        total.seconds += figures.seconds;
        times.push_back (figures.seconds);

        // The voices play on for 10 ms before the next storm (untimed).
        for (int b = 0; b < 15; ++b)
        {
            none.clear();
            out.clear();
            p.processBlock (out, none);
        }
    }

    // The 99th percentile stands for the worst: the slowest few include the machine's preemptions.
    std::sort (times.begin(), times.end());
    const double blockSeconds = blockSize / rate;
    state.counters["meanBlockPct"] = 100.0 * total.seconds / ((double) state.iterations() * blockSeconds);
    state.counters["p99BlockPct"] = 100.0 * times[times.size() * 99 / 100] / blockSeconds;
    state.counters["maxBlockPct"] = 100.0 * times.back() / blockSeconds;
}

void rates (benchmark::internal::Benchmark* b)
{
    b->ArgsProduct ({ { 44100, 48000, 96000 }, { 32, 64, 128, 512 } })->ArgNames ({ "rate", "block" })->UseManualTime()->Unit (benchmark::kMillisecond);
}

// The song is long: a pass is a second or more of the engine's time, so few iterations.
void songRates (benchmark::internal::Benchmark* b)
{
    b->ArgsProduct ({ { 48000 }, { 64, 256 } })->ArgNames ({ "rate", "block" })->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
}
} // namespace

BENCHMARK (Limit)->Apply (rates);
BENCHMARK (JuceSampler)->Apply (rates);
BENCHMARK (VantorNeutral)->Apply (rates);
BENCHMARK (VantorEffects)->Apply (rates);
BENCHMARK (SideBySide)->Apply (rates);
BENCHMARK (SongLimit)->Apply (songRates);
BENCHMARK (SongNeutral)->Apply (songRates);
BENCHMARK (SongEffects)->Apply (songRates);
BENCHMARK (SongSideBySide)->Apply (songRates);
BENCHMARK (VantorIdle)->Arg (32)->Arg (64)->Arg (512)->ArgName ("block")->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (VantorSixteenStarts)->Arg (0)->Arg (1)->ArgName ("effects")->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (2000);
