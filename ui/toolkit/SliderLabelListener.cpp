/*
 * Waits for the editor of a slider's text box to close and removes the box shortly afterwards.
 * attach() allocates the listener, and the label's deletion frees it.
 */
#include "ui/toolkit/SliderLabelListener.h"

SliderLabelListener::SliderLabelListener (juce::Slider& s) : slider (&s) {}

void SliderLabelListener::attach (juce::Slider& s, juce::Label& textBox)
{
    auto* listener = new SliderLabelListener (s);
    textBox.addListener (listener);
    textBox.addComponentListener (listener);
}

void SliderLabelListener::editorHidden (juce::Label*, juce::TextEditor&)
{
    // The weak pointer is copied, because slider and listener may both be gone when the timer
    // fires.
    juce::Timer::callAfterDelay (removalDelayMs, [target = slider]
    {
        if (auto* s = target.getComponent())
            s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    });
}

void SliderLabelListener::componentBeingDeleted (juce::Component& label)
{
    label.removeComponentListener (this);
    delete this;
}
