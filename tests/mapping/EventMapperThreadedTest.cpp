/*
 * Stresses one mapper from three threads for a bounded time. The tables are compiled and one block
 * is run before either worker starts, and both workers are joined before the last drain and the
 * checks, since they hold references to locals of the test. The stop flag and the counters they
 * share are atomic. The audio loop adds up what the allocation counter saw in each block, and the
 * totals are judged only where counting is available.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MapperFixture.h"
#include "mapping/AssignmentDispatcher.h"
#include "support/AllocationCounter.h"

using namespace vantor::test;

// The audio thread maps, learns and renders feedback while the message thread rebuilds the
// tables, switches learn and queues feedback, and a host thread automates: the audio side never
// allocates or frees, and nothing races (this also runs under TSan).
TEST (EventMapperThreaded, AudioThreadNeverTouchesTheHeapWhileTablesAreRebuilt)
{
    MapperFixture f;
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "id", "3:volume" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 8 }, { "selected", "tuning" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 9 }, { "id", "5:shape" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 10 }, { "id", "6:compression" } });
    f.addItem ("commandsMap", { { "id", "nextSample" }, { "channel", 1 }, { "midiCC", 20 } });
    f.addItem ("commandsMap", { { "id", "KitSelect1" }, { "midiPC", 5 } });
    f.addItem ("padSelectMap", { { "channel", 1 }, { "midiCC", 21 }, { "slot", 2 } });
    auto toggled = f.addItem ("triggerMap", { { "midiNote", 70 }, { "slot", 15 } });
    // Maps a parameter that host automation moves on the audio thread on and off.
    auto moving = f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 11 }, { "id", "4:volume" } });
    auto* automated = f.parameter ("4:volume");
    f.rebuild();
    f.mapper.setSelectedPad (1);
    f.block();

    auto dispatcher = std::make_shared<AssignmentDispatcher> (f.state, f.consumer);
    auto* hostParameter = f.parameter ("6:compression");
    auto* uiParameter = f.parameter ("5:shape");

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<size_t> allocations { 0 }, releases { 0 };

    std::thread audio ([&] {
        juce::MidiBuffer input, output;
        // Storage is reserved ahead of the loop, and clear() keeps it, so filling the buffers
        // again for each block need not grow them.
        input.ensureSize (4096);
        output.ensureSize (16384);
        int n = 0;
        while (! stop.load())
        {
            input.clear();
            input.addEvent (juce::MidiMessage::controllerEvent (1, 7, n % 128), 0);
            input.addEvent (juce::MidiMessage::controllerEvent (1, 8, (n * 3) % 128), 1);
            input.addEvent (juce::MidiMessage::controllerEvent (1, 20, 1), 2);
            input.addEvent (juce::MidiMessage::controllerEvent (1, 21, 100), 3);
            input.addEvent (juce::MidiMessage::programChange (1, 5), 4);
            input.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 5);
            output.clear();
            {
                // The counted scope opens after the input is built and is read just before it
                // closes, so only the mapper calls and the automation between them count.
                AllocationCounter counter;
                f.mapper.processMidi (input);
                // Sweeps from 0 to 63/64 and wraps at n = 64. The message thread keeps remapping
                // this parameter, so the call meets tables with and without it.
                automated->setValueNotifyingHost ((float) (n % 64) / 64.0f);
                if (const auto* notes = f.mapper.getBlockNoteTable())
                    (void) notes->getSlotForNote (36);
                f.mapper.renderMidiOutput (output);
                allocations += counter.count();
                releases += counter.releases();
            }
            ++n;
            blocks.store (n);
        }
    });

    std::thread host ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            hostParameter->setValueNotifyingHost ((float) (i % 100) / 100.0f);
            std::this_thread::yield();
        }
    });

    int rebuilds = 0;
    const auto start = juce::Time::getMillisecondCounter();
    const auto busy = [&] { return juce::Time::getMillisecondCounter() - start; };
    // Lasts at least 200 ms, then goes on until both 3000 blocks and 300 rebuilds are reached or
    // 1500 ms have passed. A slow machine may stop short of those counts, so the final checks ask
    // only for more than 100 of each.
    while (busy() < 200 || ((blocks.load() < 3000 || rebuilds < 300) && busy() < 1500))
    {
        toggled.setProperty ("midiNote", 70 + rebuilds % 2, nullptr);
        moving.setProperty ("id", rebuilds % 2 == 0 ? "7:volume" : "4:volume", nullptr);
        f.rebuild();
        f.mapper.setSelectedPad (rebuilds % 4);
        uiParameter->setValueNotifyingHost ((float) (rebuilds % 10) / 10.0f);
        // Installed on passes 10, 60, 110 and so on, and removed ten passes later. The local
        // shared pointer keeps the dispatcher alive across the switches.
        if (rebuilds % 50 == 10)
            f.mapper.setAssignmentDispatcher (dispatcher);
        if (rebuilds % 50 == 20)
            f.mapper.setAssignmentDispatcher ({});
        f.drain();
        ++rebuilds;
    }

    // Both worker loops end only on this flag, so it has to be set before the joins. The drain
    // after them delivers what was queued since the last pass.
    stop = true;
    audio.join();
    host.join();
    f.drain();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (rebuilds, 100);
    if (AllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations.load(), 0u);
        EXPECT_EQ (releases.load(), 0u);
    }
}
