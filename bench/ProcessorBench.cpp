// Time to build and tear down one processor, as a host does for each new instance.

#include "BenchEnvironment.h"
#include "engine/AudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
void setUp()
{
    vantor::bench::setUpEnvironment();
}

// The first instance of the process also creates the shared format manager and icon cache.
void processorConstruction (benchmark::State& state)
{
    setUp();
    const bool withAnotherInstance = state.range (0) != 0;
    std::unique_ptr<AudioProcessor> other;
    if (withAnotherInstance)
        other = std::make_unique<AudioProcessor> (true, true);

    for (auto _ : state)
    {
        auto processor = std::make_unique<AudioProcessor> (true, true);
        benchmark::DoNotOptimize (processor.get());
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

void processorConstructionAndDestruction (benchmark::State& state)
{
    setUp();

    for (auto _ : state)
    {
        AudioProcessor processor (true, true);
        benchmark::DoNotOptimize (&processor);
    }
}
} // namespace

BENCHMARK (processorConstruction)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (20)->ReportAggregatesOnly (true);
BENCHMARK (processorConstructionAndDestruction)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (20)->ReportAggregatesOnly (true);
