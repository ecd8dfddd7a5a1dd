/*
 * Reads numbers from loosely typed properties in two ways: strictly for comparison, where a
 * non-number yields nothing, and leniently for compiling tables, where any present value converts.
 */
#include "mapping/MappingValues.h"

#include <cmath>

std::optional<int> MappingValues::asInteger (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return (int) value;

    if (value.isDouble())
    {
        const auto d = (double) value;
        // 2.0 gives 2 and 2.5 nothing; infinity equals its own floor, hence the finite test.
        if (std::isfinite (d) && d == std::floor (d))
            return (int) d;
        return std::nullopt;
    }

    if (value.isString())
    {
        const auto text = value.toString().trim();
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        // Without the digit test, getIntValue would turn "abc" into 0.
        if (digits.isNotEmpty() && digits.containsOnly ("0123456789"))
            return text.getIntValue();
    }

    return std::nullopt;
}

bool MappingValues::sameValue (const juce::var& stored, const juce::var& wanted)
{
    const auto a = asInteger (stored);
    const auto b = asInteger (wanted);
    if (a.has_value() && b.has_value())
        return *a == *b;
    // A number never equals a non-number, so 0 and "x" differ.
    if (a.has_value() != b.has_value())
        return false;
    return stored.toString() == wanted.toString();
}

int MappingValues::readInteger (const juce::ValueTree& item, const juce::Identifier& property, int fallback)
{
    const auto* value = item.getPropertyPointer (property);
    return value != nullptr ? (int) *value : fallback;
}
