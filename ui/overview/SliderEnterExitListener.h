#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// Attached to one parameter slider: tells the display which picture the slider stands for when
// the mouse enters it, and that it left.
class SliderEnterExitListener : public juce::MouseListener, public Object
{
public:
    explicit SliderEnterExitListener (juce::Component* viewerToShow) : viewer (viewerToShow) {}

    juce::String getTypeName() const override { return "SliderEnterExitListener"; }

    void mouseEnter (const juce::MouseEvent&) override { entered.fire (viewer); }
    void mouseExit (const juce::MouseEvent&) override { exited.fire (nullptr); }

    Nano::Signal<void (juce::Component*)> entered;
    Nano::Signal<void (juce::Component*)> exited;

private:
    juce::Component* viewer;
};
