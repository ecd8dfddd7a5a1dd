/*
 * Times how long a processor takes to get its factory kit ready, to save its state and to restore
 * it. The load and restore benchmarks measure by hand from the start of the work until
 * waitForPads() sees every pad ready; the save benchmark waits first and times only the state
 * calls. Each one overrides the registry for its own duration, and the save benchmark also
 * switches a static collect flag that it has to set back.
 */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchEnvironment.h"
#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/HostInterface.h"
#include "platform/registry/Registry.h"

namespace
{
void ensureJuceForKitBench()
{
    vantor::bench::setUpEnvironment();
}

// A missing sound counts as not ready, so every entry has to exist, be loaded and be analysed.
bool padsReady (AudioProcessor& p)
{
    for (auto& s : p.getVoiceDispatcher().getSounds())
        if (s == nullptr || ! s->isLoaded() || ! s->isAnalysed (false))
            return false;
    return true;
}

// Polls in steps of about 1 ms, running the message loop instead of sleeping so that callbacks
// queued for this thread can arrive between checks. It returns only once all pads are ready.
void waitForPads (AudioProcessor& p)
{
    while (! padsReady (p))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// From construction until all 16 factory pads have loaded and been analysed.
void BM_FactoryKitReady (benchmark::State& state)
{
    ensureJuceForKitBench();
    // Declared before the processor so that the override is still in place while the processor is
    // destroyed.
    Registry::ScopedOverride install (vantor::bench::factoryInstallRegistry());
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        AudioProcessor processor (true, false);
        waitForPads (processor);
        // The time is taken before the processor goes out of scope, so its destruction isn't
        // counted. Manual time is in seconds: 250 ms is passed as 0.25.
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }
}
BENCHMARK (BM_FactoryKitReady)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (5)->ReportAggregatesOnly (true);

// A minimal host whose only state is the project folder. Kit files go to its "Vantor" subfolder,
// and the lookups for existing or recycled kits come back empty.
struct ProjectHost : Host::Interface
{
    juce::File project;
    void setNoteName (int, const juce::String&) override {}
    bool isAvailable() override { return true; }
    juce::File getTrackNameForFiles (const juce::String& id) override { return getKitFolder().getChildFile ("Bench-" + id.substring (0, 8) + ".vantor"); }
    juce::Array<juce::File> getKitFiles() override { return {}; }
    juce::File getKitFolder() override { return project.getChildFile ("Vantor"); }
    juce::File getRecycleFolder() override { return {}; }
    juce::File findKitFile (const juce::String&) override { return {}; }
    void setKitRecord (const juce::String&, const juce::String&) override {}
    void clearKitRecord (const juce::String&) override {}
    std::set<juce::String> getKitRecordIds() override { return {}; }
    juce::File findRecycledKitFile (const juce::String&) override { return {}; }
    juce::File getProjectFile() override { return {}; }
};

// The host's state request for the factory kit, with and without collecting into a project kit.
void BM_GetStateInformation (benchmark::State& state)
{
    ensureJuceForKitBench();
    Registry::ScopedOverride install (vantor::bench::factoryInstallRegistry());
    const bool collect = state.range (0) != 0;
    auto project = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantor-bench-project", "");
    project.createDirectory();

    AudioProcessor processor (true, false);
    waitForPads (processor);
    // Without collecting, the processor keeps the host interface it was constructed with.
    if (collect)
    {
        auto host = std::make_shared<ProjectHost>();
        host->project = project;
        processor.setHostInterface (host);
    }
    // The flag is reached through a static call, so it outlives this processor and is set back to
    // true after the loop.
    AudioProcessor::collectSamplesInProject() = collect;

    juce::MemoryBlock block;
    // One block is reused for all calls, so the size reported below is that of the last state.
    for (auto _ : state)
        processor.getStateInformation (block);
    state.counters["bytes"] = (double) block.getSize();
    AudioProcessor::collectSamplesInProject() = true;
    project.deleteRecursively();
}
BENCHMARK (BM_GetStateInformation)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (3)->ReportAggregatesOnly (true);

// The host's state restore of the factory kit, until every pad has loaded and been analysed again.
void BM_SetStateInformation (benchmark::State& state)
{
    ensureJuceForKitBench();
    Registry::ScopedOverride install (vantor::bench::factoryInstallRegistry());
    AudioProcessor source (true, false);
    // The state is saved only after the kit is complete, so the block describes loaded and
    // analysed pads.
    waitForPads (source);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    // The same processor takes every restore, so from the second iteration on the state replaces a
    // kit that is already loaded.
    AudioProcessor processor (false, false);
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.setStateInformation (block.getData(), (int) block.getSize());
        waitForPads (processor);
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }
}
BENCHMARK (BM_SetStateInformation)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5)->Repetitions (3)->ReportAggregatesOnly (true);
} // namespace
