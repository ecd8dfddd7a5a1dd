/*
 * Supplies a processor for tests that need parameters but no sound. Constructing it builds the
 * parameter tree, which tests reach through the public member; the audio, program and state
 * callbacks do nothing or return fixed values.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/pads/PadParameters.h"

namespace vantor::test
{
// The smallest processor with the program's 192 pad parameters.
class ParameterProcessor : public juce::AudioProcessor
{
public:
    // The null argument means that no undo manager is attached, so parameter changes are not
    // recorded for undo.
    ParameterProcessor() : parameters (*this, nullptr, "parameters", createParameterLayout()) {}

    const juce::String getName() const override { return "ParameterProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // Both buffers are left as they came in, so input passes through unchanged.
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
    // Writes nothing, and its counterpart ignores its input, so parameter values do not survive a
    // save and restore through these two.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};
} // namespace vantor::test
