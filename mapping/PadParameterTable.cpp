/*
 * Keeps the pad parameters in one flat vector, pad after pad, so a pad and an index give a
 * position by arithmetic. The way back searches for the pointer, then splits its position into
 * index and pad. A default-built table has the same size but holds only nulls, so lookups on it
 * find nothing.
 */
#include "mapping/PadParameterTable.h"

#include "engine/pads/PadParameters.h"

// The vector's size uses count, which must therefore stay declared before pointers.
PadParameterTable::PadParameterTable()
    : count ((std::uint64_t) PadParameters::numPadParameters),
      pointers ((size_t) numPads * (size_t) count, nullptr)
{
}

PadParameterTable::PadParameterTable (juce::AudioProcessorValueTreeState& parameters)
    : PadParameterTable()
{
    const auto& identifiers = PadParameters::getPadParameterIdentifiers();
    for (int pad = 0; pad < numPads; ++pad)
        for (size_t index = 0; index < count; ++index)
            pointers[(size_t) pad * count + index] = parameters.getParameter (makePadParameterId (pad, identifiers[index]));
}

juce::AudioProcessorParameter* PadParameterTable::get (int pad, int index) const noexcept
{
    // Without the index test, pad 0 with index count would read pad 1's first entry.
    if (pad < 0 || pad >= numPads || index < 0 || (std::uint64_t) index >= count)
        return nullptr;

    return pointers[(size_t) pad * count + (size_t) index];
}

int PadParameterTable::positionOf (const juce::AudioProcessorParameter* parameter) const noexcept
{
    // Unfilled entries are null and would match a null argument.
    if (parameter == nullptr)
        return -1;

    for (size_t i = 0; i < pointers.size(); ++i)
        if (pointers[i] == parameter)
            return (int) i;

    return -1;
}

int PadParameterTable::indexOf (const juce::AudioProcessorParameter* parameter) const noexcept
{
    const auto position = positionOf (parameter);
    // With a count of 8, pad 2 index 3 sits at 19: 19 % 8 gives 3, and padOf gets 19 / 8 = 2.
    return position < 0 ? -1 : (int) ((std::uint64_t) position % count);
}

int PadParameterTable::padOf (const juce::AudioProcessorParameter* parameter) const noexcept
{
    const auto position = positionOf (parameter);
    return position < 0 ? -1 : (int) ((std::uint64_t) position / count);
}

int PadParameterTable::indexOfIdentifier (const juce::Identifier& identifier) noexcept
{
    const auto& identifiers = PadParameters::getPadParameterIdentifiers();
    for (size_t i = 0; i < identifiers.size(); ++i)
        if (identifiers[i] == identifier)
            return (int) i;

    return -1;
}

int PadParameterTable::indexOfIdentifier (const juce::String& text) noexcept
{
    const auto& identifiers = PadParameters::getPadParameterIdentifiers();
    for (size_t i = 0; i < identifiers.size(); ++i)
        if (identifiers[i].toString() == text)
            return (int) i;

    return -1;
}
