#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// The display's playhead ring: an arc for the value around a stop mark, or a cross once failed.
class CircularProgressComponent : public juce::Component, public Object
{
public:
    CircularProgressComponent() = default;

    juce::String getTypeName() const override { return "CircularProgressComponent"; }

    void setValue (float newValue);
    float getValue() const noexcept { return value; }
    // Nothing clears it again.
    void setFailed();
    bool hasFailed() const noexcept { return failed; }

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    Nano::Signal<void()> clicked;

private:
    float value = 0.0f;
    bool failed = false;
};
