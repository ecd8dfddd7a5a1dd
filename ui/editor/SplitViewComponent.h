#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

class SplitViewLayout;

// The divider of a split view, which the user drags to share the rectangle between the panes.
class SplitViewComponent : public juce::Component, public Object
{
public:
    explicit SplitViewComponent (SplitViewLayout& layout);

    juce::String getTypeName() const override { return "SplitViewComponent"; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The first pane's share for the mouse position, or -1 without bounds or parent.
    double ratioForMouseEvent (const juce::MouseEvent& e) const;

    // The handle drawn in the middle of the divider.
    static juce::Rectangle<int> handleBounds (int width, int height);

private:
    bool isVertical() const { return getHeight() > getWidth(); }

    SplitViewLayout* layout;
    int grabOffset = 0;
};
