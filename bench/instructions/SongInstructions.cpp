// The song's first seconds through the limit, neutral pads or every effect on, for counting
// instructions under callgrind, where the benchmark's full passes take too long. Run as
//     valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no vantor_song_instructions limit|neutral|effects [seconds] [block] [passes]
//     (the voice-samples that count come from a run without passes)
// Only the audio blocks of the measured pass (after one to settle) are counted; the program prints the
// voice-samples that pass sounds, counted as the benchmark counts them (busy voices after every
// one-sample block), so that the pass's instruction total divides into a count per voice-sample.
// Outside valgrind it reads the processor's own instruction counter over the same blocks and
// prints the count per voice-sample itself.

#include "BenchEnvironment.h"
#include "bench/DrumPattern.h"
#include "bench/SongPattern.h"
#include "engine/AudioProcessor.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/registry/Registry.h"

#include <valgrind/callgrind.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int numPads = 16;

// The processor's count of user-space instructions retired by this thread, where the kernel
// lets a program read it: the same figure as callgrind's without its slowness.
struct InstructionCounter
{
    InstructionCounter()
    {
        perf_event_attr attr {};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd = (int) syscall (SYS_perf_event_open, &attr, 0, -1, -1, 0);
    }

    ~InstructionCounter()
    {
        if (fd >= 0)
            close (fd);
    }

    void start() const
    {
        if (fd >= 0)
            ioctl (fd, PERF_EVENT_IOC_ENABLE, 0);
    }

    void stop() const
    {
        if (fd >= 0)
            ioctl (fd, PERF_EVENT_IOC_DISABLE, 0);
    }

    long long read() const
    {
        long long value = -1;
        if (fd < 0 || ::read (fd, &value, sizeof value) != (ssize_t) sizeof value)
            return -1;
        return value;
    }

    int fd = -1;
};

bool padsReady (AudioProcessor& p)
{
    for (auto& s : p.getVoiceDispatcher().getSounds())
        if (s == nullptr || ! s->isLoaded() || ! s->isAnalysed (false))
            return false;
    return true;
}

void setParameter (AudioProcessor& p, int pad, const char* id, float value)
{
    auto* parameter = p.getParameterState().getParameter (makePadParameterId (pad, id));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// As the benchmark sets them: neutral pads, or every effect on with tone and pan moving.
void setEffects (AudioProcessor& p, double seconds)
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * (seconds / 1.7 + pad / 16.0);
        setParameter (p, pad, "reserved1", 0.5f + 0.35f * (float) std::sin (phase));
        setParameter (p, pad, "reserved0", 40.0f * (float) std::sin (1.3 * phase));
    }
}

void setUp (AudioProcessor& p, bool effects)
{
    for (int pad = 0; pad < numPads; ++pad)
        for (auto* id : { "shape", "compression", "tuning", "reserved0", "reserved1", "volume" })
        {
            auto* parameter = p.getParameterState().getParameter (makePadParameterId (pad, id));
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        }

    if (effects)
        for (int pad = 0; pad < numPads; ++pad)
        {
            setParameter (p, pad, "shape", pad % 2 == 0 ? 0.3f : 0.7f);
            setParameter (p, pad, "compression", 0.7f);
            setParameter (p, pad, "tuning", -250.0f + 37.0f * (float) pad);
            setParameter (p, pad, "volume", -3.0f);
        }
}

// The limit: each pad's frames (brought to the rate) added into the output from its hit until
// its end or its choke.
struct Limit
{
    Limit (AudioProcessor& p, double rate)
    {
        positions.fill (-1);
        for (int pad = 0; pad < numPads; ++pad)
        {
            auto sound = p.getVoiceDispatcher().getSound (pad);
            const auto& source = sound->getBuffer();
            const double ratio = sound->getSampleRate() / rate;
            const int length = juce::jmax (1, (int) std::floor ((sound->getLength() - 1) / ratio));
            juce::AudioBuffer<float> copy (source.getNumChannels(), length);
            for (int c = 0; c < source.getNumChannels(); ++c)
                for (int i = 0; i < length; ++i)
                    copy.setSample (c, i, source.getSample (c, juce::jmin ((int) (i * ratio), source.getNumSamples() - 1)));
            samples.push_back (std::move (copy));
            chokes[(size_t) pad] = sound->getChokeMask();
        }
    }

    void render (juce::AudioBuffer<float>& out, int start, int n)
    {
        for (int pad = 0; pad < numPads; ++pad)
        {
            auto& position = positions[(size_t) pad];
            if (position < 0)
                continue;
            const auto& sample = samples[(size_t) pad];
            const int frames = juce::jmin (n, sample.getNumSamples() - position);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::add (out.getWritePointer (c, start), sample.getReadPointer (c % sample.getNumChannels(), position), frames);
            lastFrames += frames;
            position = position + frames >= sample.getNumSamples() ? -1 : position + frames;
        }
    }

    void processBlock (juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi)
    {
        lastFrames = 0;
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
            {
                for (int other = 0; other < numPads; ++other)
                    if ((chokes[(size_t) pad] >> other) & 1u)
                        positions[(size_t) other] = -1;
                positions[(size_t) pad] = 0;
            }
        }
        render (out, done, out.getNumSamples() - done);
    }

    std::vector<juce::AudioBuffer<float>> samples;
    std::array<std::uint16_t, numPads> chokes {};
    std::array<int, numPads> positions {};
    juce::int64 lastFrames = 0;
};
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "effects";
    const double seconds = argc > 2 ? std::strtod (argv[2], nullptr) : 8.0;
    const int blockSize = argc > 3 ? std::atoi (argv[3]) : 64;
    constexpr double rate = 48000.0;

    if (mode != "limit" && mode != "neutral" && mode != "effects")
    {
        std::fprintf (stderr, "usage: %s limit|neutral|effects [seconds] [block]\n", argv[0]);
        return 2;
    }

    vantor::bench::setUpEnvironment();
    Registry::ScopedOverride install { vantor::bench::factoryInstallRegistry() };
    AudioProcessor p (true, false);
    while (! padsReady (p))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const bool effects = mode == "effects";
    setUp (p, effects);
    Limit limit (p, rate);

    const auto song = vantor::bench::makeSongPattern();
    const InstructionCounter counter;
    const auto play = [&] (int size, bool count, bool measure) {
        p.setRateAndBufferSizeDetails (rate, size);
        p.prepareToPlay (rate, size);
        const auto blocks = vantor::bench::sliceIntoBlocks (song, rate, size, seconds);
        const int every = juce::jmax (1, (int) (0.005 * rate) / size);
        juce::AudioBuffer<float> out (p.getTotalNumOutputChannels(), size);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        double sounding = 0.0;

        for (size_t b = 0; b < blocks.size(); ++b)
        {
            if (effects && b % (size_t) every == 0)
                setEffects (p, (double) b * size / rate);
            midi.clear();
            midi.addEvents (blocks[b], 0, -1, 0);
            out.clear();

            if (measure)
            {
                CALLGRIND_TOGGLE_COLLECT;
                counter.start();
            }

            if (mode == "limit")
                limit.processBlock (out, midi);
            else
                p.processBlock (out, midi);

            if (measure)
            {
                counter.stop();
                CALLGRIND_TOGGLE_COLLECT;
            }

            if (mode == "limit")
            {
                sounding += (double) limit.lastFrames / size;
            }
            else
            {
                if (count)
                    for (auto& v : p.getVoiceDispatcher().getVoices())
                        sounding += v->isBusy() ? 1.0 : 0.0;
            }
        }
        return sounding * size;
    };

    // The limit counts what it mixes; the processor its busy voices after one-sample blocks.
    // A fourth argument, a number of passes, skips the count (slow under valgrind; the same in
    // every run) and measures that many passes after the one to settle.
    if (argc > 4)
    {
        play (blockSize, false, false);
        CALLGRIND_START_INSTRUMENTATION;
        for (int pass = std::atoi (argv[4]); pass > 0; --pass)
            play (blockSize, false, true);
        CALLGRIND_STOP_INSTRUMENTATION;
        return 0;
    }

    play (1, false, false);
    const double voiceSamples = play (1, true, false);
    play (blockSize, false, false);

    CALLGRIND_START_INSTRUMENTATION;
    play (blockSize, false, true);
    CALLGRIND_STOP_INSTRUMENTATION;

    const long long instructions = RUNNING_ON_VALGRIND ? -1 : counter.read();
    std::printf ("%s: %.0f voice-samples in %.1f s at %d-sample blocks", mode.c_str(), voiceSamples, seconds, blockSize);
    if (instructions >= 0)
        std::printf (", %lld instructions, %.2f per voice-sample", instructions, (double) instructions / voiceSamples);
    std::printf ("\n");
    return 0;
}
