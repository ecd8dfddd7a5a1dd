#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"
#include "state/locations/LocationPlaceholders.h"

// Turns a version-5 document (host state, kit manifest or clipboard fragment) back into the live
// layout: one flat "parameters" tree of "PARAM" nodes and real paths in place of the placeholders.
class StateDeserialiser : public Object
{
public:
    explicit StateDeserialiser (const juce::ValueTree& document,
                                LocationPlaceholders placeholders = LocationPlaceholders::current());

    juce::String getTypeName() const override { return "StateDeserialiser"; }

    // The state in the live layout, or an invalid tree when the document has no "state", "kit" or "fragment".
    juce::ValueTree deserialise() const;

    // A "PARAM" node for the pad's parameter; invalid when pad is outside 0 to 15.
    static juce::ValueTree makeParameterNode (int pad, const juce::Identifier& name, float value);

    // The flat "parameters" tree from the per-sound parameter elements; removes them from the sounds.
    static juce::ValueTree buildParameterTree (const juce::ValueTree& state);

private:
    juce::ValueTree document;
    LocationPlaceholders placeholders;
};
