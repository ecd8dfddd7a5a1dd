#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/core/Object.h"

// A pad switch (mute, solo, reserved) that hosts must not automate.
class AudioParameterBoolNonAutomatable : public juce::AudioParameterBool, public Object
{
public:
    AudioParameterBoolNonAutomatable (const juce::ParameterID& id, const juce::String& name, bool defaultValue)
        : juce::AudioParameterBool (id, name, defaultValue)
    {
    }

    juce::String getTypeName() const override { return "AudioParameterBoolNonAutomatable"; }
    bool isAutomatable() const override { return false; }
};
