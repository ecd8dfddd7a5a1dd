/*
 * Gives mapper tests a mapper bound to an in-memory state tree, with helpers that build MIDI input
 * and turn output into comparable bytes. The usual path is to add items to a table, rebuild to
 * compile them, run a block and drain the consumer to deliver what was queued.
 */
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/channels/UIThreadMessageChannelConsumer.h"
#include "engine/pads/PadParameters.h"
#include "mapping/EventMapper.h"
#include "support/ParameterProcessor.h"

namespace vantor::test
{
// A mapper attached to a state of its own.
struct MapperFixture
{
    MapperFixture()
    {
        // Both subtrees have to exist before they are attached. The handles refer to the nodes
        // inside the state, so an edit through them changes the state itself.
        mapping = state.getOrCreateChildWithName ("mapping", nullptr);
        generalMidi = state.getOrCreateChildWithName ("generalMidiMapping", nullptr);
        mapper.attach (mapping, generalMidi);
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) { return processor.parameters.getParameter (id); }

    juce::ValueTree table (const char* name) { return mapping.getOrCreateChildWithName (name, nullptr); }

    juce::ValueTree addItem (const char* tableName, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The item is filled before it is appended, so listeners on the table see it complete. The
        // returned handle is the same node, which lets a test edit it in place later.
        juce::ValueTree item ("item");
        for (const auto& [name, value] : properties)
            item.setProperty (name, value, nullptr);
        table (tableName).appendChild (item, nullptr);
        return item;
    }

    // Recompiles at once instead of waiting for the message loop.
    void rebuild() { mapper.handleMappingChanged(); }

    // Runs one block through the mapper: the input is mapped, then the output rendered.
    juce::MidiBuffer block (const juce::MidiBuffer& input = {})
    {
        // The mapper works on this copy, which stays readable in lastInput; the returned buffer
        // holds only what was rendered.
        juce::MidiBuffer midi (input);
        midi.ensureSize (4096);
        mapper.processMidi (midi);
        juce::MidiBuffer output;
        output.ensureSize (4096);
        mapper.renderMidiOutput (output);
        lastInput = midi;
        return output;
    }

    void drain() { consumer.dispatchAll(); }

    // The mapper is constructed from the processor and the consumer, so both have to be declared
    // before it.
    ParameterProcessor processor;
    UIThreadMessageChannelConsumer consumer;
    EventMapper mapper { processor, processor.parameters, consumer };
    juce::ValueTree state { "state" };
    juce::ValueTree mapping, generalMidi;
    juce::MidiBuffer lastInput;
};

inline juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    // Messages land on samples 0, 1, 2 and so on, which keeps their order.
    int position = 0;
    for (const auto& m : messages)
        buffer.addEvent (m, position++);
    return buffer;
}

// Each message as its bytes, in buffer order.
inline std::vector<std::vector<int>> bytesOf (const juce::MidiBuffer& buffer)
{
    std::vector<std::vector<int>> all;
    for (const auto metadata : buffer)
        all.emplace_back (metadata.data, metadata.data + metadata.numBytes);
    return all;
}

// Channels count from 1: cc (3, 20, 32) gives 0xb2, 20, 32.
inline std::vector<int> cc (int channel, int controller, int value)
{
    return { 0xb0 | (channel - 1), controller, value };
}
} // namespace vantor::test
