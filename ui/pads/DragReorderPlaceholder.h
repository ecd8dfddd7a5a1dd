#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// The look of an empty pad, faded in while a reorder drag would leave the pad empty.
class DragReorderPlaceholder : public juce::Component, public Object
{
public:
    juce::String getTypeName() const override { return "DragReorderPlaceholder"; }
    void paint (juce::Graphics& g) override;
};
