#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// The framework text button with its clicks and toggles as signals.
class TextButton : public juce::TextButton, private juce::Button::Listener, public Object
{
public:
    TextButton();
    TextButton (const juce::String& name, const juce::String& tooltip);
    ~TextButton() override;

    juce::String getTypeName() const override { return "TextButton"; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    Nano::Signal<void()> clicked;
    // After clicked, when the click toggled the button and it still exists.
    Nano::Signal<void (bool)> toggled;

    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

private:
    void buttonClicked (juce::Button*) override;
};
