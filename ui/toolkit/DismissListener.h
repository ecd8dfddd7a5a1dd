#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// Watches mouse-downs in an area and reports those outside an overlay. Its owner registers it
// on the area's component (with nested children) and removes it before destroying it.
class DismissListener : public juce::MouseListener, public Object
{
public:
    enum Mode
    {
        plain = 0,
        // Clicks inside a modal overlay dialog do not dismiss.
        ignoreModalDialogs = 1,
    };

    DismissListener (juce::Component& watched, int mode);

    juce::String getTypeName() const override { return "DismissListener"; }

    void mouseDown (const juce::MouseEvent&) override;

    Nano::Signal<void()> dismissed;

private:
    juce::Component::SafePointer<juce::Component> watched;
    int mode;
};
