#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// Lives as long as a slider's text-box label and removes the value-entry box again once the
// user has finished typing a value. Owns itself.
class SliderLabelListener : public juce::Label::Listener, public juce::ComponentListener, public Object
{
public:
    explicit SliderLabelListener (juce::Slider& slider);

    juce::String getTypeName() const override { return "SliderLabelListener"; }

    // Registers a new listener on the slider's text-box label.
    static void attach (juce::Slider& slider, juce::Label& textBox);

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void componentBeingDeleted (juce::Component&) override;

    static constexpr int removalDelayMs = 10;

private:
    juce::Component::SafePointer<juce::Slider> slider;
};
