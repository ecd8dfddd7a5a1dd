#pragma once

#include <memory>
#include <vector>

#include "mapping/ControlChangeMap.h"
#include "mapping/PadParameterTable.h"
#include "mapping/ParameterMapping.h"

// Compiled "parameterMap": controller to parameter, immutable once published. The feedback walks
// take no lock and allocate nothing, so the audio thread uses them too.
class ParameterMap : public ControlChangeMap<std::shared_ptr<ParameterMapping>>
{
public:
    explicit ParameterMap (const PadParameterTable* table) : padParameters (table) {}

    juce::String getTypeName() const override { return "ParameterMap"; }

    // A fixed parameter; replaces whatever the key held.
    void addParameterMapping (int channel, int controller, juce::AudioProcessorParameter* parameter);
    // That pad parameter of whichever pad is selected; nothing for an identifier that is no pad parameter.
    void addSelectedPadMapping (int channel, int controller, const juce::Identifier& identifier);

    // The 3-byte controller message that echoes a normalised value on a mapping's key.
    static juce::MidiMessage makeFeedbackMessage (Key key, float value) noexcept;

    // Calls fn (message) for each mapping that echoes the parameter, in key order: the fixed
    // mappings of it and, when it belongs to the selected pad, the selected-pad mappings of its
    // identifier. Selected-pad mappings never echo another pad's parameter.
    template <typename Fn>
    void forEachMessageForParameter (const juce::AudioProcessorParameter* parameter, int selectedPad, Fn&& fn) const
    {
        if (parameter == nullptr)
            return;

        int index = -1;
        if (hasSelectedPadMappings && padParameters != nullptr && padParameters->padOf (parameter) == selectedPad)
            index = padParameters->indexOf (parameter);

        for (const auto& [key, mapping] : entries)
        {
            const bool echoes = mapping->kind == ParameterMapping::selectedPad
                                    ? (index >= 0 && mapping->index == index)
                                    : mapping->parameter == parameter;
            if (echoes)
                fn (makeFeedbackMessage (key, parameter->getValue()));
        }
    }

    // Calls fn (message) for each selected-pad mapping with the value of that pad's parameter.
    template <typename Fn>
    void forEachMessageForPad (int pad, Fn&& fn) const
    {
        if (pad < 0 || pad >= PadParameterTable::numPads || padParameters == nullptr)
            return;

        for (const auto& [key, mapping] : entries)
            if (mapping->kind == ParameterMapping::selectedPad && (std::uint64_t) mapping->index < padParameters->count)
                if (auto* parameter = padParameters->get (pad, mapping->index))
                    fn (makeFeedbackMessage (key, parameter->getValue()));
    }

    std::vector<juce::MidiMessage> getMidiMessagesForParameter (const juce::AudioProcessorParameter* parameter, int selectedPad) const;
    std::vector<juce::MidiMessage> getMidiMessagesForPad (int pad) const;

    const PadParameterTable* padParameters;
    bool hasSelectedPadMappings = false;
};
