/*
 * Fills the controller table and turns parameter values back into controller messages. Both add
 * methods finish a mapping, curve included, before handing it to set, and return early on a target
 * they cannot resolve, leaving the key as it was. The two getters collect the header's walks into
 * vectors, so they allocate where the walks do not.
 */
#include "mapping/ParameterMap.h"

#include <cmath>

#include "engine/pads/PadParameters.h"

void ParameterMap::addParameterMapping (int channel, int controller, juce::AudioProcessorParameter* parameter)
{
    if (parameter == nullptr)
        return;

    auto mapping = std::make_shared<ParameterMapping>();
    mapping->kind = ParameterMapping::fixedParameter;
    mapping->parameter = parameter;

    int pad = -1;
    // Only an ID that parses as a pad parameter's sets the pad; otherwise the mapping keeps its
    // default.
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        if (! parsePadParameterId (withId->paramID, &pad).isNull())
            mapping->pad = PadParameters::isValidPad (pad) ? pad : -1;

    mapping->buildCurve (parameter->getDefaultValue());
    set (channel, controller, std::move (mapping));
}

void ParameterMap::addSelectedPadMapping (int channel, int controller, const juce::Identifier& identifier)
{
    const auto index = PadParameterTable::indexOfIdentifier (identifier);
    if (index < 0)
        return;

    auto mapping = std::make_shared<ParameterMapping>();
    mapping->kind = ParameterMapping::selectedPad;
    mapping->index = index;

    // The curve follows pad 0's default, as all pads share their defaults.
    auto* first = padParameters != nullptr ? padParameters->get (0, index) : nullptr;
    mapping->buildCurve (first != nullptr ? first->getDefaultValue() : 0.0f);

    set (channel, controller, std::move (mapping));
    // While false, the feedback walk skips the pad lookup; it stays true even if this key is later
    // replaced.
    hasSelectedPadMappings = true;
}

juce::MidiMessage ParameterMap::makeFeedbackMessage (Key key, float value) noexcept
{
    // The key holds the channel above seven controller bits: 135 gives status 0xb1 and controller
    // 7.
    const auto k = (int) key;
    const float scaled = value * 127.0f;
    // 0.5 scales to 63.5 and becomes 64; the value must lie in 0 to 1, as the mask would wrap 128
    // to 0.
    const auto v = (int) std::nearbyint (scaled) & 0x7f; // halves to even
    return juce::MidiMessage (0xb0 | ((k >> 7) & 0x0f), k & 0x7f, v, 0.0);
}

std::vector<juce::MidiMessage> ParameterMap::getMidiMessagesForParameter (const juce::AudioProcessorParameter* parameter, int selectedPad) const
{
    std::vector<juce::MidiMessage> messages;
    forEachMessageForParameter (parameter, selectedPad, [&] (const juce::MidiMessage& m) { messages.push_back (m); });
    return messages;
}

std::vector<juce::MidiMessage> ParameterMap::getMidiMessagesForPad (int pad) const
{
    std::vector<juce::MidiMessage> messages;
    forEachMessageForPad (pad, [&] (const juce::MidiMessage& m) { messages.push_back (m); });
    return messages;
}
