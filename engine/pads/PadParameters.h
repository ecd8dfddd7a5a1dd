#pragma once

#include <array>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

// The 12 host parameters of each of the 16 pads: ids "<pad>:<identifier>", names
// "<pad + 1>: <Suffix>", ranges, defaults and value/text conversions.
struct PadParameters
{
    static constexpr int numPads = 16;
    static constexpr int numPadParameters = 8;     // the ones tables index by pad parameter index
    static constexpr int numParametersPerPad = 12; // including the four reserved switches
    static constexpr int numParameters = numPads * numParametersPerPad;

    // "shape", "compression", "tuning", "volume", "mute", "solo", "reserved0" (pan), "reserved1" (tone).
    static const std::array<juce::Identifier, numPadParameters>& getPadParameterIdentifiers();
    // "reserved2" .. "reserved5"; reserved index i is element i - 2.
    static const std::array<juce::Identifier, 4>& getReservedIdentifiers();

    static bool isValidPad (int pad) noexcept { return pad >= 0 && pad < numPads; }

    // Value/text conversions of the float parameters (texts ignore the host's maximum length).
    static juce::String volumeToText (float decibels);
    static float textToVolume (const juce::String& text);
    static juce::String percentToText (float value);
    static float textToPercent (const juce::String& text);
    static juce::String bipolarPercentToText (float value);
    static float textToBipolarPercent (const juce::String& text);
    static juce::String centsToText (float cents);
    static float textToCents (const juce::String& text);
    static juce::String panToText (float pan);
    static float textToPan (const juce::String& text);
};

// "pan" and "tone" name "reserved0" and "reserved1". The pad is not range checked.
juce::String makePadParameterId (int pad, const juce::Identifier& identifier);
juce::String makeReservedPadParameterId (int pad, int reservedIndex);
// The pad's four reserved ids; empty for pads 16 and above.
std::vector<juce::String> getReservedPadParameterIds (int pad);
// All 192 ids, pad by pad: the 8 pad parameter identifiers in index order, then the 4 reserved.
std::vector<juce::String> getAllPadParameterIds();
// The identifier of a pad parameter id, writing its pad (not range checked; callers check it).
// An id that is not exactly "<digits>:<pad parameter identifier>" gives an empty identifier and leaves pad alone.
juce::Identifier parsePadParameterId (const juce::String& id, int* pad);

// The 192 parameters in creation order; grouped per pad only in AUv3.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
