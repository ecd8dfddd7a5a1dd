#pragma once

#include "engine/core/Object.h"

// Touch feedback of a trim handle; this platform has none, so both operations do nothing.
class HapticFeedback : public Object
{
public:
    juce::String getTypeName() const override { return "HapticFeedback"; }

    void prepare() {}
    void trigger() {}
};
