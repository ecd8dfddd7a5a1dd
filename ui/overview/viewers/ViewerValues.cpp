/*
 * Points juce::Values at a pad parameter or a property of a sound's state so that listeners hear
 * of changes, and tests whether a sound has anything to draw.
 */
#include "ui/overview/viewers/ViewerValues.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"

void ViewerValues::referToParameter (juce::Value& value, AudioProcessor& processor, int slot, const juce::String& identifier)
{
    auto& parameters = processor.getParameterState();
    const auto id = makePadParameterId (slot, identifier);
    // A negative slot or unknown id detaches value by giving it a fresh, void source; its
    // listeners stay registered.
    if (slot >= 0 && parameters.getParameter (id) != nullptr)
        value.referTo (parameters.getParameterAsValue (id));
    else
        value.referTo (juce::Value());
}

void ViewerValues::referToProperty (juce::Value& value, const std::shared_ptr<SampledSound>& sound, const juce::Identifier& property)
{
    if (sound != nullptr)
        value.referTo (sound->getState().getPropertyAsValue (property, nullptr));
    else
        value.referTo (juce::Value());
}

float ViewerValues::read (const juce::Value& value, float fallback)
{
    const auto v = value.getValue();
    // Void would convert to 0 and look like a real reading, hence the separate fallback.
    return v.isVoid() ? fallback : (float) v;
}

bool ViewerValues::hasRange (const std::shared_ptr<SampledSound>& sound)
{
    if (sound == nullptr || ! sound->isLoaded())
        return false;
    const auto range = sound->getPlayableRange();
    return range.end > range.start;
}
