#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"

class AudioProcessor;
class SampledSound;

// The juce::Values a parameter picture follows: a pad parameter of the processor and
// properties of the pad's sound element. A missing parameter or sound refers to a void value.
// They tell a picture when to redraw; the numbers it draws come from the sound's own parameter
// reads, which are current at once (the parameter tree follows them only later).
class ViewerValues : public Object
{
public:
    juce::String getTypeName() const override { return "ViewerValues"; }

    static void referToParameter (juce::Value&, AudioProcessor&, int slot, const juce::String& identifier);
    static void referToProperty (juce::Value&, const std::shared_ptr<SampledSound>&, const juce::Identifier&);
    static float read (const juce::Value&, float fallback = 0.0f);
    // The sound's playable range is there to draw: loaded and not empty.
    static bool hasRange (const std::shared_ptr<SampledSound>&);
};
