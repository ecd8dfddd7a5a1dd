/*
 * Times the stages a sample goes through: loading a kit, hashing its files, analysing the pads and
 * finding onsets in a loop. Loading and hashing read the same sixteen files, which kitFiles()
 * creates on first use. Loading and analysis hand work to a thread pool, then run the message loop
 * on the calling thread until a counter fed by completion signals reaches the expected total.
 * Hashing and onset detection are plain calls made directly in the loop.
 */
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchEnvironment.h"
#include "engine/dsp/MSEGEnvelope.h"
#include "samples/CompressionMakeupAnalyzer.h"
#include "samples/CompressionThresholdAnalyzer.h"
#include "samples/OnsetExtractor.h"
#include "samples/SampleResource.h"
#include "samples/ShapeMakeupAnalyzer.h"
#include "samples/ToneParametersAnalyzer.h"
#include "state/locations/SampleResourceRegistry.h"

namespace
{
void ensureJuce()
{
    vantor::bench::setUpEnvironment();
}

// Sixteen pads of 2 s stereo 24-bit 48 kHz noise, written once.
const std::vector<juce::File>& kitFiles()
{
    static std::vector<juce::File> files = [] {
        std::vector<juce::File> list;
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantor-bench-kit");
        folder.createDirectory();
        juce::Random random (5);
        juce::AudioBuffer<float> pad (2, 96000);
        for (int p = 0; p < 16; ++p)
        {
            auto file = folder.getChildFile ("pad" + juce::String (p) + ".wav");
            list.push_back (file);
            // Files from an earlier run are kept, as nothing here deletes the folder. A skipped
            // file draws no random numbers, so a pad's noise depends on how many before it were
            // written.
            if (file.existsAsFile())
                continue;
            // The decay reaches exp (-4.8), about 0.008, by the end of the 96000 samples.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < pad.getNumSamples(); ++i)
                    pad.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-i / 20000.0f));
            juce::WavAudioFormat wav;
            // The writer takes over the released stream. Its destruction at the end of each pass
            // completes the file before the next one begins.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (pad, 0, pad.getNumSamples());
        }
        return list;
    }();
    return files;
}

// The peak covers the whole process so far, so benchmarks that ran earlier count towards it and it
// never falls between iterations. Linux gives the value in kilobytes.
long peakKilobytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Records the longest gap between callbacks of a 1 ms timer: the worst stall of the message thread.
struct StallProbe : juce::Timer
{
    juce::uint32 last = juce::Time::getMillisecondCounter();
    juce::uint32 worst = 0;
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();
        // The normal timer period is part of the gap, so a smooth run shows about 1 ms, not 0.
        // Unsigned subtraction stays right when the millisecond counter wraps.
        worst = std::max (worst, now - last);
        last = now;
    }
};

void BM_KitLoad16Pads (benchmark::State& state)
{
    ensureJuce();
    const auto& files = kitFiles();
    double worstStall = 0.0;
    for (auto _ : state)
    {
        // A single worker thread. The pool is declared before the registry that holds its address,
        // so it is destroyed after it.
        juce::ThreadPool pool (1);
        SampleResourceRegistry registry (&pool);
        std::vector<std::shared_ptr<SampleResource>> pads;
        int done = 0;
        StallProbe probe;
        probe.startTimer (1);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (auto& f : files)
        {
            auto r = registry.getOrCreate (SampleSource (FilePath (f)));
            // Connected before load() so that a quick completion can't be missed. The counter is a
            // plain int without a lock, which relies on the signal arriving on this thread,
            // through the message loop below.
            r->sampleLoaded.connect ([&] { ++done; });
            r->load();
            // Holding the pointers keeps every resource alive until the iteration ends, so the
            // whole kit is in memory at once.
            pads.push_back (r);
        }
        while (done < (int) files.size())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        // Read before the probe stops and the pads are released, so neither counts as load time.
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        probe.stopTimer();
        // Keeps the worst gap over all iterations, not an average.
        worstStall = std::max (worstStall, (double) probe.worst);
    }
    state.counters["worstStallMs"] = worstStall;
    state.counters["peakRssMB"] = peakKilobytes() / 1024.0;
}
BENCHMARK (BM_KitLoad16Pads)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_KitMd5Only (benchmark::State& state)
{
    const auto& files = kitFiles();
    for (auto _ : state)
        for (auto& f : files)
            benchmark::DoNotOptimize (juce::MD5 (f));
}
BENCHMARK (BM_KitMd5Only)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_AnalyseAll16Pads (benchmark::State& state)
{
    ensureJuce();
    juce::AudioBuffer<float> pad (2, 96000);
    juce::Random random (9);
    for (int i = 0; i < pad.getNumSamples(); ++i)
        pad.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-i / 20000.0f));
    // Both curves run from 0 to 1: the threshold falls from -10 to -30 while the ratio rises from
    // 1 to 8.
    MSEGEnvelope<2> thresholds, ratios;
    thresholds.points = { { { 0.0, -10.0f, 1.0 }, { 1.0, -30.0f, 1.0 } } };
    ratios.points = { { { 0.0, 1.0f, 1.0 }, { 1.0, 8.0f, 1.0 } } };

    // One thread per CPU, created once outside the loop so that starting threads isn't timed.
    juce::ThreadPool pool (juce::SystemStats::getNumCpus());
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<SampleAnalyzer>> analyzers;
        int finished = 0;
        // The range points at the pad instead of copying it, so all the analyzers read the same
        // buffer and it must outlive their work.
        const AnalysisRange range { &pad, 0, pad.getNumSamples() };
        for (int p = 0; p < 16; ++p)
        {
            auto threshold = std::make_unique<CompressionThresholdAnalyzer> (&pool);
            auto makeup = std::make_unique<CompressionMakeupAnalyzer> (&pool);
            auto shape = std::make_unique<ShapeMakeupAnalyzer> (&pool);
            auto tone = std::make_unique<ToneParametersAnalyzer> (&pool);
            // All four are connected before any of them starts, so each completion is counted.
            for (SampleAnalyzer* a : { (SampleAnalyzer*) threshold.get(), (SampleAnalyzer*) makeup.get(), (SampleAnalyzer*) shape.get(), (SampleAnalyzer*) tone.get() })
                a->finished.connect ([&] { ++finished; });
            threshold->analyse (range, 48000.0);
            makeup->analyse (range, 48000.0, thresholds, ratios);
            shape->analyse (range, 48000.0);
            tone->analyse (range, 48000.0);
            // Moving the unique_ptr leaves the analyzer at its address, so work already under way
            // isn't disturbed. The vector then keeps it alive until the wait is over.
            analyzers.push_back (std::move (threshold));
            analyzers.push_back (std::move (makeup));
            analyzers.push_back (std::move (shape));
            analyzers.push_back (std::move (tone));
        }
        // 16 pads with 4 analyzers each give 64 completions.
        while (finished < 64)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}
// Wall-clock time is used because the work runs on pool threads, which the CPU time of the calling
// thread would leave out.
BENCHMARK (BM_AnalyseAll16Pads)->Unit (benchmark::kMillisecond)->Iterations (5)->Repetitions (5)->ReportAggregatesOnly (true)->UseRealTime();

// Onset extraction of a 30 s stereo 48 kHz loop of decaying hits, as the slicer runs it.
void BM_OnsetExtraction30s (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> loop (2, (int) (30.0 * rate));
    juce::Random random (3);
    loop.clear();
    // A hit every 6000 samples is one every 125 ms, so the 1,440,000 samples hold 240 hits.
    for (int hit = 0; hit * 6000 < loop.getNumSamples(); ++hit)
    {
        const float level = 0.2f + 0.8f * random.nextFloat();
        // By the end of its slot a hit has decayed to exp (-6.7), about 0.001, so the next one
        // stands out clearly. The second condition stops a last hit at the end of the buffer.
        for (int i = 0; i < 6000 && hit * 6000 + i < loop.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                loop.setSample (c, hit * 6000 + i, level * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-i / 900.0f));
    }

    std::vector<int> positions;
    for (auto _ : state)
    {
        // The callback returns false each time. The positions vector lives outside the loop, so
        // its storage can be reused between runs.
        OnsetExtractor::detect (loop, loop.getNumSamples(), rate, [] { return false; }, positions);
        benchmark::DoNotOptimize (positions.data());
    }
    // Can be held against the 240 hits written above to see whether a change in speed also changed
    // the result.
    state.counters["onsets"] = (double) positions.size();
}
BENCHMARK (BM_OnsetExtraction30s)->Unit (benchmark::kMillisecond)->Iterations (3)->Repetitions (3)->ReportAggregatesOnly (true);
} // namespace
