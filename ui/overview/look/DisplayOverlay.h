#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// The translucent plate the sample viewer puts behind its labels and paging buttons.
class DisplayOverlay : public juce::Component, public Object
{
public:
    DisplayOverlay() = default;

    juce::String getTypeName() const override { return "DisplayOverlay"; }

    // Corner bits: 1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right.
    void setArea (juce::Rectangle<int> newArea);
    void setTopCornersOnly();
    void setOutline();

    juce::Rectangle<int> getArea() const noexcept { return area; }
    int getCornerMask() const noexcept { return cornerMask; }

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;

private:
    juce::Rectangle<int> area;
    int cornerMask = 15;
    bool outline = false;
};
