/*
 * Feeds MIDI blocks through the event mapper and checks parameter values, requested commands and
 * pads, and the feedback it sends back to controllers. Mapping items only take effect after a
 * rebuild, which also queues feedback for newly mapped parameters, so tests usually run one block
 * to flush that before the one they measure. Signals are delivered when the fixture is drained,
 * not during the block. The later tests cover lifetime across a block, changes from other threads
 * and out-of-range data.
 */
#include <gtest/gtest.h>

#include <thread>

#include "MapperFixture.h"
#include "engine/core/LogLine.h"
#include "mapping/AssignmentDispatcher.h"
#include "support/TestEnvironment.h"

using namespace vantor::test;

namespace
{
// Keeps what the mapper signalled in order of arrival, so a test can check sequence and repeats as
// well as presence.
struct Recorded
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<int> pads;
    std::vector<juce::String> commands;
};

// The handlers hold a reference to r, so it must exist for as long as signals can be delivered.
// Connect before the block under test, or its signals are missed.
void record (MapperFixture& f, Recorded& r)
{
    f.mapper.parameterSetFromMidi.connect ([&r] (juce::AudioProcessorParameter* p) { r.parameters.push_back (p); });
    f.mapper.padSelectRequested.connect ([&r] (int pad) { r.pads.push_back (pad); });
    f.mapper.commandRequested.connect ([&r] (juce::Identifier id) { r.commands.push_back (id.toString()); });
}

// Channels count from 1, as in the mapping items, so values can be compared directly with an
// item's channel.
juce::MidiMessage controller (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}
} // namespace

// Value 127 has to land exactly on 1.0 and value 0 exactly on 0.0, hence the exact float
// comparisons at both ends.
TEST (EventMapper, ParameterMappingSetsThroughTheCurveAndLeavesTheInput)
{
    MapperFixture f;
    Recorded r;
    record (f, r);
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "id", "3:volume" } });
    f.rebuild();
    f.block(); // the rebuild's own feedback

    auto* volume = f.parameter ("3:volume");
    const auto output = f.block (midiOf ({ controller (1, 7, 127), juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100) }));
    EXPECT_EQ (volume->getValue(), 1.0f);
    EXPECT_EQ (f.lastInput.getNumEvents(), 2); // mapped messages stay

    // The parameter already has its new value after the block; its signal comes out of this drain.
    f.drain();
    EXPECT_EQ (r.parameters, std::vector<juce::AudioProcessorParameter*> { volume });

    f.block (midiOf ({ controller (1, 7, 0) }));
    EXPECT_EQ (volume->getValue(), 0.0f);
}

// One block mixes hits, near misses and conflicts, and the recorded lists show which messages got
// through. Program 9 has no item and does nothing, and the program item matches without naming a
// channel.
TEST (EventMapper, CommandsAndPadSelection)
{
    MapperFixture f;
    Recorded r;
    record (f, r);
    f.addItem ("commandsMap", { { "id", "nextSample" }, { "channel", 1 }, { "midiCC", 20 } });
    f.addItem ("commandsMap", { { "id", "KitSelect2" }, { "midiPC", 5 } });
    f.addItem ("commandsMap", { { "id", "previousSample" }, { "channel", 1 }, { "midiCC", 7 } });
    f.addItem ("padSelectMap", { { "channel", 2 }, { "midiCC", 1 }, { "slot", 4 } });
    f.addItem ("padSelectMap", { { "channel", 1 }, { "midiCC", 20 }, { "slot", 9 } });
    f.addItem ("padSelectMap", { { "channel", 1 }, { "midiCC", 22 }, { "slot", 16 } }); // no such pad
    // Shares channel 1, controller 7 with the previousSample command, to show which of the two
    // tables is asked first.
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "id", "0:tuning" } });
    f.rebuild();
    f.block();

    f.block (midiOf ({ controller (1, 20, 0), controller (1, 20, 1),        // value 0 runs no command
                       controller (2, 1, 63), controller (2, 1, 64),         // selection from 64
                       juce::MidiMessage::programChange (1, 5),
                       juce::MidiMessage::programChange (1, 9),
                       controller (1, 5, 127),                               // a controller never runs a program item
                       controller (1, 7, 90),                                // parameter wins over command
                       controller (1, 22, 127) }));
    f.drain();

    // nextSample appears once, from value 1. previousSample is absent because the parameter
    // mapping took its controller.
    EXPECT_EQ (r.commands, (std::vector<juce::String> { "nextSample", "KitSelect2" }));
    EXPECT_EQ (r.pads, std::vector<int> { 4 });
    EXPECT_EQ (r.parameters, std::vector<juce::AudioProcessorParameter*> { f.parameter ("0:tuning") });
}

// A selected-pad mapping claims its controller even when there is no pad to apply it to. Otherwise
// the command and the pad selection on the same controller would fire as a side effect.
TEST (EventMapper, SelectedPadMappingWithoutASelectedPadDoesNothing)
{
    MapperFixture f;
    Recorded r;
    record (f, r);
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "selected", "volume" } });
    f.addItem ("commandsMap", { { "id", "nextSample" }, { "channel", 1 }, { "midiCC", 7 } });
    f.addItem ("padSelectMap", { { "channel", 1 }, { "midiCC", 7 }, { "slot", 2 } });
    f.rebuild();
    // Pad 0 is selected from the start, so the selection has to be cleared explicitly.
    f.mapper.setSelectedPad (-1);
    f.block();

    // Every parameter is compared, so a value written to a wrong pad would show up too.
    std::vector<float> before;
    for (auto* p : f.processor.getParameters())
        before.push_back (p->getValue());

    f.block (midiOf ({ controller (1, 7, 100) }));
    f.drain();

    std::vector<float> after;
    for (auto* p : f.processor.getParameters())
        after.push_back (p->getValue());
    EXPECT_EQ (before, after);
    EXPECT_TRUE (r.parameters.empty());
    EXPECT_TRUE (r.commands.empty());
    EXPECT_TRUE (r.pads.empty());

    // With a pad selected the same controller drives that pad's volume.
    f.mapper.setSelectedPad (5);
    f.block (midiOf ({ controller (1, 7, 127) }));
    EXPECT_EQ (f.parameter ("5:volume")->getValue(), 1.0f);
}

// While a dispatcher is set, incoming MIDI is meant for learning: the block's input is emptied so
// that pads stay silent, and existing mappings are bypassed.
TEST (EventMapper, LearnForwardsEventsAndDiscardsTheInput)
{
    MapperFixture f;
    Recorded r;
    record (f, r);
    f.addItem ("parameterMap", { { "channel", 2 }, { "midiCC", 7 }, { "id", "0:volume" } });
    f.rebuild();
    f.block();

    // Built on the fixture's own consumer, so the drain below also processes the events waiting in
    // this dispatcher.
    auto dispatcher = std::make_shared<AssignmentDispatcher> (f.state, f.consumer);
    f.mapper.setAssignmentDispatcher (dispatcher);
    const auto volume = f.parameter ("0:volume")->getValue();

    const auto output = f.block (midiOf ({ juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100),
                                           juce::MidiMessage::noteOn (1, 38, (juce::uint8) 0),
                                           controller (2, 7, 10),
                                           juce::MidiMessage::programChange (1, 5),
                                           juce::MidiMessage::pitchWheel (1, 9000) }));
    EXPECT_TRUE (f.lastInput.isEmpty());
    EXPECT_EQ (f.parameter ("0:volume")->getValue(), volume);
    // Three of the five messages count: the note on, the controller and the program change. A note
    // on with velocity 0 is a note off, and pitch wheel is not a learnable kind.
    EXPECT_EQ (dispatcher->getNumPendingEvents(), 3);
    f.drain();
    EXPECT_TRUE (r.parameters.empty());
    // No target is active, yet the events are consumed; they do not wait for a later activation.
    EXPECT_EQ (dispatcher->getNumPendingEvents(), 0);

    // Off again: mapping resumes with the next block.
    f.mapper.setAssignmentDispatcher ({});
    f.block (midiOf ({ controller (2, 7, 127) }));
    EXPECT_EQ (f.parameter ("0:volume")->getValue(), 1.0f);
}

// Two controllers share one parameter, so both must be told about its value, in item order.
TEST (EventMapper, FeedbackOfParameterChangesFromTheMessageThread)
{
    MapperFixture f;
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "id", "3:volume" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 8 }, { "id", "3:volume" } });
    f.rebuild();

    auto* volume = f.parameter ("3:volume");
    const auto initial = (int) std::nearbyint (volume->getValue() * 127.0f);
    EXPECT_EQ (bytesOf (f.block()), (std::vector<std::vector<int>> { cc (1, 7, initial), cc (1, 8, initial) }));
    // Feedback is sent once per change, not repeated in each block.
    EXPECT_TRUE (f.block().isEmpty());

    volume->setValueNotifyingHost (0.5f);
    // 0.5 * 127 is 63.5, which nearbyint rounds to the even neighbour 64, or 0x40.
    EXPECT_EQ (bytesOf (f.block()), (std::vector<std::vector<int>> { { 0xb0, 0x07, 0x40 }, cc (1, 8, 64) }));

    // A rebuild that maps nothing new sends nothing.
    f.rebuild();
    EXPECT_TRUE (f.block().isEmpty());
}

// A motorised or lit controller must not be fought by its own echo, while other controllers on the
// same parameter still need the new value. What is sent depends on the selected pad.
TEST (EventMapper, NoEchoToTheMovingController)
{
    MapperFixture f;
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "selected", "volume" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 8 }, { "selected", "volume" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 9 }, { "id", "3:tuning" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 10 }, { "id", "3:tuning" } });
    f.rebuild();
    f.mapper.setSelectedPad (5);
    f.block();

    // Two controllers on one selected-pad parameter: moving one echoes on the other only.
    EXPECT_EQ (bytesOf (f.block (midiOf ({ controller (1, 7, 100) }))), std::vector<std::vector<int>> { cc (1, 8, 100) });

    // A fixed parameter of a pad that is not selected echoes nothing in that block.
    EXPECT_TRUE (f.block (midiOf ({ controller (1, 9, 30) })).isEmpty());

    // With its pad selected it echoes on every controller, the moving one included.
    f.mapper.setSelectedPad (3);
    // Flushes the pad 3 volume that the new selection sends, so the next block holds nothing but
    // the echo.
    f.block();
    EXPECT_EQ (bytesOf (f.block (midiOf ({ controller (1, 9, 40) }))),
               (std::vector<std::vector<int>> { cc (1, 9, 40), cc (1, 10, 40) }));
}

// A mapping by "selected" follows whichever pad is current, so pad 4's change has no controller to
// go to.
TEST (EventMapper, SelectedPadMappingsAnswerOnlyForTheSelectedPad)
{
    MapperFixture f;
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "selected", "volume" } });
    f.rebuild();
    f.mapper.setSelectedPad (3);
    f.block();

    f.parameter ("4:volume")->setValueNotifyingHost (0.25f);
    EXPECT_TRUE (f.block().isEmpty());

    f.parameter ("3:volume")->setValueNotifyingHost (0.25f);
    // 0.25 * 127 is 31.75, rounded to 32.
    EXPECT_EQ (bytesOf (f.block()), std::vector<std::vector<int>> { cc (1, 7, 32) });
}

// After a change of selection the controllers show the previous pad's values, so the new pad's are
// sent for each selected-pad mapping. The fixed shape mapping does not depend on the selection and
// stays quiet.
TEST (EventMapper, SelectingAPadSendsItsValues)
{
    MapperFixture f;
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "selected", "volume" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 8 }, { "selected", "tuning" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 9 }, { "id", "0:shape" } });
    f.rebuild();
    f.block();

    // Changed while pad 0 is selected, so nothing goes out yet. The two extremes make the later
    // bytes easy to predict: 127 and 0.
    f.parameter ("6:volume")->setValueNotifyingHost (1.0f);
    f.parameter ("6:tuning")->setValueNotifyingHost (0.0f);
    f.block();

    f.mapper.setSelectedPad (6);
    EXPECT_EQ (bytesOf (f.block()), (std::vector<std::vector<int>> { cc (1, 7, 127), cc (1, 8, 0) }));
    // Selecting the current pad again is no change, and 16 lies past the last pad, 15; neither
    // sends anything.
    f.mapper.setSelectedPad (6);
    EXPECT_TRUE (f.block().isEmpty());
    f.mapper.setSelectedPad (16);
    EXPECT_TRUE (f.block().isEmpty());
}

// The queue between parameter changes and the block is bounded. Of 2100 changes 2047 fit and 53
// are lost, and the lost ones are not made up for in the following block.
TEST (EventMapper, FeedbackFifoKeeps2047)
{
    MapperFixture f;
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "id", "3:volume" } });
    f.rebuild();
    f.block();

    auto* volume = f.parameter ("3:volume");
    // The value flips between 0 and 1, so no two neighbouring changes are equal and none could be
    // skipped as a repeat.
    for (int i = 0; i < 2100; ++i)
        volume->setValueNotifyingHost ((float) (i % 2));

    EXPECT_EQ (f.block().getNumEvents(), 2047);
    EXPECT_TRUE (f.block().isEmpty());
}

// During learn a rebuild must not send to controllers. The feedback is held back and goes out in
// the first block after the dispatcher is removed.
TEST (EventMapper, FeedbackOfNewMappingsWaitsForTheEndOfLearn)
{
    MapperFixture f;
    f.block();
    auto dispatcher = std::make_shared<AssignmentDispatcher> (f.state, f.consumer);
    f.mapper.setAssignmentDispatcher (dispatcher);

    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "id", "3:volume" } });
    f.rebuild();
    EXPECT_TRUE (f.block().isEmpty());

    f.mapper.setAssignmentDispatcher ({});
    const auto value = (int) std::nearbyint (f.parameter ("3:volume")->getValue() * 127.0f);
    EXPECT_EQ (bytesOf (f.block()), std::vector<std::vector<int>> { cc (1, 7, value) });
}

// A block may still be using a table or dispatcher that the message thread has just replaced, so
// the mapper holds on to both until that block has closed.
TEST (EventMapper, ReplacedTablesAndTheDispatcherOutliveTheBlockThatSawThem)
{
    MapperFixture f;
    auto dispatcher = std::make_shared<AssignmentDispatcher> (f.state, f.consumer);
    // Weak pointers observe without owning, so expiry tells when the mapper gave up its last
    // reference.
    std::weak_ptr<AssignmentDispatcher> watch = dispatcher;
    f.mapper.setAssignmentDispatcher (dispatcher);

    juce::MidiBuffer midi;
    f.mapper.processMidi (midi); // a block opens
    std::weak_ptr<const NoteMap> oldNotes = f.mapper.getNoteTable();
    // The table the block opened with. It must stay the same until the block closes, or notes
    // within one block could be looked up in two different mappings.
    const auto* seen = f.mapper.getBlockNoteTable();

    f.rebuild();
    f.mapper.setAssignmentDispatcher ({});
    dispatcher.reset();
    // Runs the clean-up with the block still open, when it must release nothing, although the
    // mapper alone keeps the dispatcher alive by now.
    f.mapper.runMessageThreadWork();
    EXPECT_FALSE (oldNotes.expired());
    EXPECT_FALSE (watch.expired());
    EXPECT_EQ (f.mapper.getBlockNoteTable(), seen);

    juce::MidiBuffer output;
    f.mapper.renderMidiOutput (output); // the block closes
    // With the block closed, the same clean-up can let go of both objects.
    f.mapper.runMessageThreadWork();
    EXPECT_TRUE (oldNotes.expired());
    EXPECT_TRUE (watch.expired());
}

// The mapper's reference alone must not keep learn mode going, since it would go on swallowing all
// notes with nobody left to learn them.
TEST (EventMapper, ADispatcherOnlyTheMapperStillHoldsEndsLearn)
{
    MapperFixture f;
    auto dispatcher = std::make_shared<AssignmentDispatcher> (f.state, f.consumer);
    std::weak_ptr<AssignmentDispatcher> watch = dispatcher;
    f.mapper.setAssignmentDispatcher (dispatcher);
    // Another owner still exists at this point, so the pass leaves the dispatcher in place.
    f.mapper.runMessageThreadWork();
    EXPECT_EQ (f.mapper.getAssignmentDispatcher(), dispatcher);

    dispatcher.reset(); // the editor closed in learn mode
    // No block is open here, so a single pass both ends learn and destroys the dispatcher.
    f.mapper.runMessageThreadWork();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (f.mapper.getAssignmentDispatcher(), nullptr);

    const auto output = f.block (midiOf ({ juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100) }));
    EXPECT_EQ (f.lastInput.getNumEvents(), 1); // notes reach the pads again
}

// A host may set parameters from a thread of its own. Such a change is only noted there and turned
// into feedback by the message thread's work, here played by the test thread.
TEST (EventMapperThreaded, OtherThreadsFeedbackGoesThroughTheMessageThread)
{
    MapperFixture f;
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "id", "3:volume" } });
    f.rebuild();
    f.block();

    std::thread host ([&] { f.parameter ("3:volume")->setValueNotifyingHost (1.0f); });
    // Joined first, so the change is complete and the empty block below cannot be a matter of
    // timing.
    host.join();
    EXPECT_TRUE (f.block().isEmpty()); // not from the host thread itself

    f.mapper.runMessageThreadWork();
    EXPECT_EQ (bytesOf (f.block()), std::vector<std::vector<int>> { cc (1, 7, 127) });
}

TEST (EventMapper, StrayHighBitsInDataBytesStayInRange)
{
    MapperFixture f;
    Recorded r;
    record (f, r);
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 72 }, { "selected", "volume" } });
    f.addItem ("padSelectMap", { { "channel", 2 }, { "midiCC", 0 }, { "slot", 3 } });
    f.rebuild();
    f.block();

    // Controller 200 reads as 72, never as a key of another channel; value 255 as 127.
    juce::MidiBuffer midi;
    // Raw bytes are used because controllerEvent would cut its arguments to seven bits. Keeping
    // the low seven bits gives 200 - 128 = 72 and 255 - 128 = 127.
    const juce::uint8 wide[] { 0xb0, 200, 255 };
    midi.addEvent (wide, 3, 0);
    const juce::uint8 wrapped[] { 0xb0, 128, 127 }; // would be channel 2, controller 0 unmasked
    midi.addEvent (wrapped, 3, 1);
    f.block (midi);
    f.drain();

    // The selected-pad mapping reaches pad 0, the initial selection. The second message becomes
    // controller 0 of channel 1, which has no item, so pad 3 is not requested.
    EXPECT_EQ (f.parameter ("0:volume")->getValue(), 1.0f);
    EXPECT_TRUE (r.pads.empty());
}

// Items come from documents and can hold anything, so a rebuild checks ranges before it forms
// lookup keys. A bad item is left out while its valid neighbours still work.
TEST (EventMapper, ItemsOutOfRangeAreDroppedAndLoggedOnce)
{
    MapperFixture f;
    Recorded r;
    record (f, r);
    // Has to exist before the first rebuild, because that is when the line is written.
    LogLine::Capture capture;

    // Each would alias another key or send on a channel nobody mapped.
    const std::vector<std::pair<const char*, juce::NamedValueSet>> bad {
        { "parameterMap", { { "channel", 1 }, { "midiCC", 200 }, { "id", "3:volume" } } },     // channel 2, controller 72
        { "parameterMap", { { "channel", 0 }, { "midiCC", 5 }, { "id", "4:volume" } } },       // feedback on channel 16
        { "parameterMap", { { "channel", 17 }, { "midiCC", 5 }, { "id", "5:volume" } } },
        { "parameterMap", { { "channel", "1.5" }, { "midiCC", 6 }, { "id", "6:volume" } } },
        { "parameterMap", { { "channel", "x" }, { "midiCC", 8 }, { "id", "7:volume" } } },     // text without digits was channel 0
        { "padSelectMap", { { "channel", 1 }, { "midiCC", 128 }, { "slot", 2 } } },            // channel 2, controller 0
        { "padSelectMap", { { "channel", 1 }, { "midiCC", 9 }, { "slot", 16 } } },
        { "commandsMap", { { "id", "nextSample" }, { "midiPC", 128 } } },                      // program key of 0
        { "commandsMap", { { "id", "previousSample" }, { "channel", -2 }, { "midiCC", 1 } } },
        { "triggerMap", { { "midiNote", 128 }, { "slot", 1 } } },
        { "triggerMap", { { "midiNote", 60 }, { "slot", "nan" } } },
    };
    for (const auto& [table, properties] : bad)
    {
        juce::ValueTree item ("item");
        for (const auto& property : properties)
            item.setProperty (property.name, property.value, nullptr);
        f.table (table).appendChild (item, nullptr);
    }
    f.addItem ("parameterMap", { { "channel", 16 }, { "midiCC", 127 }, { "id", "8:volume" } }); // the edges are fine
    f.addItem ("triggerMap", { { "midiNote", 0 }, { "slot", 15 } });
    f.rebuild();
    // The second rebuild sees the same items and must not log again.
    f.rebuild();

    const auto lines = capture.linesContaining ("out of range dropped");
    ASSERT_EQ (lines.size(), 1u) << "logged once for the same mapping";
    // One line covers the whole mapping and carries the number of dropped items, 11 here.
    EXPECT_TRUE (lines[0].text.contains ((juce::String) (int) bad.size()));

    // Just the edge case on channel 16, controller 127 remains, and likewise note 0 for pad 15.
    // Note 60 lost its item to the unreadable slot, so its lookup gives -1.
    EXPECT_EQ (f.mapper.getParameterTable()->entries.size(), 1u);
    EXPECT_TRUE (f.mapper.getPadSelectTable()->entries.empty());
    EXPECT_TRUE (f.mapper.getCommandTable()->entries.empty());
    EXPECT_EQ (f.mapper.getNoteTable()->getSlotForNote (0), 15);
    EXPECT_EQ (f.mapper.getNoteTable()->getSlotForNote (60), -1);

    const auto before = f.parameter ("3:volume")->getValue();
    // These are the keys the dropped items would have landed on: controller 200 of channel 1 as 72
    // of channel 2, controller 128 as 0 of channel 2, and channel 0 as channel 16.
    const auto output = f.block (midiOf ({ controller (2, 72, 127), controller (2, 0, 127), controller (16, 5, 127) }));
    juce::ignoreUnused (output);
    f.drain();
    EXPECT_EQ (f.parameter ("3:volume")->getValue(), before);
    EXPECT_TRUE (r.parameters.empty());
    EXPECT_TRUE (r.pads.empty());

    // Feedback of a parameter that only a dropped item named goes nowhere.
    f.parameter ("4:volume")->setValueNotifyingHost (0.25f);
    EXPECT_EQ (f.block().getNumEvents(), 0);
}
