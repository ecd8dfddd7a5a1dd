#pragma once

#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

// The 16 x 8 pad parameters that mappings can name, by pad and pad parameter index. Filled once,
// then only read (also on the audio thread).
class PadParameterTable
{
public:
    static constexpr int numPads = 16;

    PadParameterTable();
    explicit PadParameterTable (juce::AudioProcessorValueTreeState& parameters);

    // Null for a pad outside 0 to 15 or an index of count or more.
    juce::AudioProcessorParameter* get (int pad, int index) const noexcept;
    // The pad parameter index of a parameter of the table, -1 when it is not in the table.
    int indexOf (const juce::AudioProcessorParameter* parameter) const noexcept;
    // The pad of a parameter of the table, -1 when it is not in the table.
    int padOf (const juce::AudioProcessorParameter* parameter) const noexcept;

    // The pad parameter index of an identifier ("shape" 0 ... "reserved1" 7), -1 for others.
    static int indexOfIdentifier (const juce::Identifier& identifier) noexcept;
    static int indexOfIdentifier (const juce::String& text) noexcept;

    std::uint64_t count;
    std::vector<juce::AudioProcessorParameter*> pointers;

private:
    int positionOf (const juce::AudioProcessorParameter* parameter) const noexcept;
};
