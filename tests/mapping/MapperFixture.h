#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/PadParameters.h"
#include "engine/UIThreadMessageChannelConsumer.h"
#include "mapping/EventMapper.h"

namespace vantor::test
{
// The smallest processor with the program's 192 pad parameters.
class ParameterProcessor : public juce::AudioProcessor
{
public:
    ParameterProcessor() : parameters (*this, nullptr, "parameters", createParameterLayout()) {}

    const juce::String getName() const override { return "ParameterProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

// A mapper attached to a state of its own.
struct MapperFixture
{
    MapperFixture()
    {
        mapping = state.getOrCreateChildWithName ("mapping", nullptr);
        generalMidi = state.getOrCreateChildWithName ("generalMidiMapping", nullptr);
        mapper.attach (mapping, generalMidi);
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) { return processor.parameters.getParameter (id); }

    juce::ValueTree table (const char* name) { return mapping.getOrCreateChildWithName (name, nullptr); }

    juce::ValueTree addItem (const char* tableName, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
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

inline std::vector<int> cc (int channel, int controller, int value)
{
    return { 0xb0 | (channel - 1), controller, value };
}
} // namespace vantor::test
