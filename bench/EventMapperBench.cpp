// Cost of the event mapper's audio-thread step per incoming controller message.

#include "BenchEnvironment.h"
#include "engine/AudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// The processor is built on the first call and shared by the three mappings, so its construction
// falls outside the timed loop. The instance is never deleted, so no destructor runs for it at
// exit.
AudioProcessor& processor()
{
    vantor::bench::setUpEnvironment();

    static auto* instance = []
    {
        auto* p = new AudioProcessor (false, false);
        auto table = p->getState().getChildWithName ("mapping").getOrCreateChildWithName ("parameterMap", nullptr);
        // CC 7 names its target by "id", while CC 8 has "selected" and no pad number.
        table.appendChild (juce::ValueTree ("item", { { "channel", 1 }, { "midiCC", 7 }, { "id", "3:volume" } }), nullptr);
        table.appendChild (juce::ValueTree ("item", { { "channel", 1 }, { "midiCC", 8 }, { "selected", "tuning" } }), nullptr);
        p->getEventMapper().handleMappingChanged();
        return p;
    }();
    return *instance;
}

constexpr int eventsPerBlock = 256;

// range (0): 0 an unmapped controller, 1 a fixed parameter, 2 the selected pad's parameter.
void controllerEvents (benchmark::State& state)
{
    auto& mapper = processor().getEventMapper();
    // 50 has no row in the table above, 7 has the fixed row and 8 the selected one.
    const int controller = state.range (0) == 0 ? 50 : state.range (0) == 1 ? 7 : 8;

    juce::MidiBuffer input, output;
    // JUCE stores a controller event in 9 bytes, so a block of 256 takes 2304 and adding events
    // does not reallocate.
    input.ensureSize (4096);
    output.ensureSize (65536);
    int value = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        // The message thread's share: the notices of parameters set from MIDI.
        processor().getUIChannelConsumer().dispatchAll();
        input.clear();
        output.clear();
        // Values cycle through 0 to 127 twice per block, so neighbouring events differ, even
        // across blocks.
        for (int i = 0; i < eventsPerBlock; ++i)
            input.addEvent (juce::MidiMessage::controllerEvent (1, controller, (value++) & 0x7f), i);
        state.ResumeTiming();

        mapper.processMidi (input);
        mapper.renderMidiOutput (output);
        benchmark::DoNotOptimize (output.getNumEvents());
    }

    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}
} // namespace

BENCHMARK (controllerEvents)->Arg (0)->Arg (1)->Arg (2)->ArgName ("mapping");
