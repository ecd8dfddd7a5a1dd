#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// Two panes sharing one rectangle with a draggable divider between them. A pane pushed below
// the minimum shows dimmed at its true size while the divider is dragged and snaps shut when
// it is released.
class SplitViewLayout : public Object
{
public:
    enum Orientation { sideBySide = 0, stacked = 1 };

    struct Parts
    {
        juce::Rectangle<int> first, divider, second;
        bool firstCollapsed = false, secondCollapsed = false;
    };

    static constexpr int dividerThickness = 11;
    // What a stacked second pane keeps of itself when it snaps shut.
    static constexpr int stackedCollapsedStrip = 15;

    SplitViewLayout (int minimumSize = 100, double ratio = 0.5);
    ~SplitViewLayout() override = default;

    juce::String getTypeName() const override { return "SplitViewLayout"; }

    void setFirst (juce::Component* component);
    void setSecond (juce::Component* component);
    void setDivider (juce::Component* component) { divider = component; }
    void setRatio (double newRatio);
    void setOrientation (int newOrientation);
    void setBounds (juce::Rectangle<int> newBounds);
    void setDragging (bool isDragging) { dragging = isDragging; }

    double getRatio() const noexcept { return ratio; }
    bool isDragging() const noexcept { return dragging; }
    int getOrientation() const noexcept { return orientation; }
    juce::Rectangle<int> getBounds() const noexcept { return bounds; }

    Parts computeParts (double forRatio, bool snap) const;
    // Places the three components; nothing happens until the divider shows.
    void layout();

    // Emitted after the user released the divider.
    Nano::Signal<void()> dividerMoved;

private:
    juce::Rectangle<int> bounds;
    int orientation = sideBySide;
    int minimumSize;
    double ratio;
    bool dragging = false;
    juce::WeakReference<juce::Component> first, divider, second;
};
