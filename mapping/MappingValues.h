#pragma once

#include <optional>

#include <juce_data_structures/juce_data_structures.h>

// Reading mapping item properties: stored documents give every property as text, learnt and
// built items give integers, and both must compare alike.
struct MappingValues
{
    // The integer a value denotes: an integer, a whole double, or text of an optional minus sign and digits.
    static std::optional<int> asInteger (const juce::var& value);

    // Numbers compare as numbers, anything else as text.
    static bool sameValue (const juce::var& stored, const juce::var& wanted);

    // A table compiler's read: the framework's number reading (0 for text without digits), the
    // fallback when the property is missing.
    static int readInteger (const juce::ValueTree& item, const juce::Identifier& property, int fallback);
};
