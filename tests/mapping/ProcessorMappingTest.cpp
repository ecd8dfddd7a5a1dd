/*
 * Checks mapping inside a complete audio processor rather than on a bare mapper. MIDI goes in and
 * comes out through processBlock, and pad selections and learned assignments take effect only once
 * the channel consumer is drained. The fixture prepares the processor when it is built and
 * recompiles after each added item, so the next block already uses the new table.
 */
#include <gtest/gtest.h>

#include "support/FakeHostInterface.h"

#include "MapperFixture.h"
#include "engine/AudioProcessor.h"
#include "mapping/AssignmentConsumer.h"
#include "mapping/AssignmentDispatcher.h"

using namespace vantor::test;

namespace
{
// The callback can stay empty because the test reads the learned assignment from the state tree.
struct LearnTarget : AssignmentConsumer
{
    using AssignmentConsumer::AssignmentConsumer;
    void assignmentChanged() override {}
};

// One processor with a block to run MIDI through.
struct ProcessorFixture
{
    ProcessorFixture()
    {
        processor.prepareToPlay (48000.0, 64);
        // Matches the prepared block length and the processor's own channel count.
        buffer.setSize (processor.getTotalNumOutputChannels(), 64);
    }

    juce::ValueTree mapping() { return processor.getState().getChildWithName ("mapping"); }

    void addItem (const char* table, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree item ("item");
        for (const auto& [name, value] : properties)
            item.setProperty (name, value, nullptr);
        mapping().getOrCreateChildWithName (table, nullptr).appendChild (item, nullptr);
        processor.getEventMapper().handleMappingChanged();
    }

    // Takes the input by value because the processor rewrites the buffer in place; what comes back
    // is its outgoing MIDI.
    juce::MidiBuffer run (juce::MidiBuffer midi)
    {
        // Keeps audio from an earlier run from being fed in again as input.
        buffer.clear();
        processor.processBlock (buffer, midi);
        return midi;
    }

    void drain() { processor.getUIChannelConsumer().dispatchAll(); }

    AudioProcessor processor { false, false };
    juce::AudioBuffer<float> buffer;
};
} // namespace

TEST (ProcessorMapping, LearnSwallowsTheBlockAndQueuesItsEvents)
{
    ProcessorFixture f;
    auto dispatcher = std::make_shared<AssignmentDispatcher> (f.processor);
    EXPECT_EQ (dispatcher->getProcessor(), &f.processor);
    f.processor.getEventMapper().setAssignmentDispatcher (dispatcher);
    dispatcher->setLearnMode (true);

    LearnTarget command (dispatcher);
    // Tells the learner where to write: an item in the command table whose id is "nextSample".
    command.setSecondaryTarget ("commandsMap", "id", "nextSample");
    command.setFlags (AssignmentConsumer::hasSecondary);
    command.setActive();

    // Five messages go in but three are queued. A note-on with velocity 0 counts as a note-off in
    // MIDI, and it is left out along with the pitch wheel.
    const auto out = f.run (midiOf ({ juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100),
                                      juce::MidiMessage::noteOn (1, 38, (juce::uint8) 0),
                                      juce::MidiMessage::controllerEvent (2, 7, 10),
                                      juce::MidiMessage::programChange (1, 5),
                                      juce::MidiMessage::pitchWheel (1, 9000) }));
    EXPECT_TRUE (out.isEmpty());
    for (int ch = 0; ch < f.buffer.getNumChannels(); ++ch)
        EXPECT_EQ (f.buffer.getMagnitude (ch, 0, f.buffer.getNumSamples()), 0.0f);
    EXPECT_EQ (dispatcher->getNumPendingEvents(), 3);

    // In order: the command target skips the note, takes the controller, then the program.
    f.drain();
    // The program replaces the controller learned just before it: the item keeps neither a channel
    // nor a "midiCC". Comparing the XML text also pins the order of the properties.
    const auto item = f.mapping().getChildWithName ("commandsMap").getChild (0);
    EXPECT_EQ (item.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<item id=\"nextSample\" midiPC=\"5\"/>");
}

TEST (ProcessorMapping, ControllersSetParametersAndSelectPads)
{
    ProcessorFixture f;
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "id", "3:volume" } });
    f.addItem ("padSelectMap", { { "channel", 1 }, { "midiCC", 20 }, { "slot", 9 } });
    f.run ({});

    std::vector<int> selected;
    f.processor.getEventMapper().padSelectRequested.connect ([&] (int pad) { selected.push_back (pad); });

    // 127 reaches the top of the curve and sets the parameter to 1.0. For the pad, 63 does nothing
    // and 64 selects, so only one request arrives, and not before the drain.
    f.run (midiOf ({ juce::MidiMessage::controllerEvent (1, 7, 127),
                     juce::MidiMessage::controllerEvent (1, 20, 63),
                     juce::MidiMessage::controllerEvent (1, 20, 64) }));
    EXPECT_EQ (f.processor.getParameterState().getParameter ("3:volume")->getValue(), 1.0f);
    f.drain();
    EXPECT_EQ (selected, std::vector<int> { 9 });

    // Feedback of a value set from the user interface joins the outgoing MIDI.
    f.processor.getParameterState().getParameter ("3:volume")->setValueNotifyingHost (0.5f);
    const auto out = f.run ({});
    // 0.5 * 127 is 63.5, sent as 64 (0x40) on the same channel and controller that set the
    // parameter.
    EXPECT_EQ (bytesOf (out), (std::vector<std::vector<int>> { { 0xb0, 0x07, 0x40 } }));
}

TEST (ProcessorMapping, TheStateOwnsAChromaticMappingTheMapperFollows)
{
    ProcessorFixture f;
    const auto notes = f.processor.getEventMapper().getNoteTable();
    ASSERT_NE (notes, nullptr);
    // No item was added and nothing was rebuilt by hand: a new processor already maps notes 36 to
    // 51 to pads 0 to 15.
    EXPECT_EQ (notes->getSlotForNote (36), 0);
    EXPECT_EQ (notes->getSlotForNote (51), 15);
    EXPECT_TRUE (f.processor.getState().getChildWithName ("generalMidiMapping").isValid());
}

TEST (ProcessorMapping, AMappingChangeRenamesTheHostsNotes)
{

    ProcessorFixture f;
    auto host = std::make_shared<vantor::test::FakeHostInterface>();
    f.processor.setHostInterface (host);
    f.processor.getEventMapper().handleMappingChanged();
    // The default mapping fills only 16 pads, yet the host ends up with an entry for each of the
    // 128 MIDI notes.
    EXPECT_EQ (host->namedNotes.size(), 128u);
    // Makes the processor let go of the host before the test's locals are destroyed.
    f.processor.setHostInterface (nullptr);
}
