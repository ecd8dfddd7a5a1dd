#pragma once

#include <functional>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"
#include "state/locations/LocationPlaceholders.h"

class AudioProcessor;
class PadSoundSet;

// Writes the live state tree (or a copy of it typed "kit") as the versioned state document:
// per-sound parameter elements, no run-time content, sounds in slot order, home and backing
// placeholders, under the root "vantor". Works on copies only; the live tree is never touched.
class StateSerialiser : public Object
{
public:
    StateSerialiser (juce::ValueTree stateToWrite, juce::ValueTree soundsWithParameters,
                     LocationPlaceholders placeholders = LocationPlaceholders::current());

    juce::String getTypeName() const override { return "StateSerialiser"; }

    // The document root "vantor" holding the written copy of the state.
    juce::ValueTree serialise() const;

    // A copy of the state's "sounds" with each pad's values from its flat "parameters" inside its "sound".
    static juce::ValueTree serialiseSounds (AudioProcessor& processor);
    static juce::ValueTree serialiseSounds (const juce::ValueTree& processorState, const PadSoundSet* padSounds);

    // Appends the per-sound parameter elements for the "PARAM" nodes of flatParameters to sounds.
    // padSounds may be null; when given, live sounds add their informative settings trees.
    static void writeParameterNodes (const juce::ValueTree& flatParameters, juce::ValueTree sounds,
                                     const PadSoundSet* padSounds);

    using LocationRule = std::function<juce::var (const juce::Identifier&, juce::var)>;

    // Applies rule to every location attribute that the pattern names, walking tree and pattern together.
    static void rewriteLocationAttributes (juce::ValueTree tree, const juce::ValueTree& pattern, const LocationRule& rule);
    static juce::ValueTree makeLocationAttributePattern();

    // The document as XML text: declaration, "\r\n" line ends, attributes wrapped at 60 columns.
    static juce::String toXmlText (const juce::ValueTree& document);

    static constexpr int documentVersion = 5;
    static constexpr int documentMinorVersion = 1;
    static const char* const creatorText; // "Vantor 2.1.1"
    static const char* const programVersionText; // "2.1.1"

private:
    juce::ValueTree state, soundsWithParameters;
    LocationPlaceholders placeholders;
};
