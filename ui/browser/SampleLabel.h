#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/editor/CachedTextLayout.h"

// A one-line text of the on-screen display, laid out once per change, that reports presses.
class SampleLabel : public juce::Component, public Object
{
public:
    SampleLabel();

    juce::String getTypeName() const override { return "SampleLabel"; }

    Nano::Signal<void()> clicked;

    void setText (const juce::String& text);
    juce::String getText() const { return cached.getAttributedText().getText(); }
    void setFont (const juce::Font& font);
    juce::Rectangle<float> getTextBounds();

    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }
    void colourChanged() override;
    void mouseDown (const juce::MouseEvent&) override { clicked.fire(); }

protected:
    // Text of several colours; colourChanged of a subclass that uses it must build it again.
    void setAttributedText (const juce::AttributedString& text);

private:
    CachedTextLayout cached;
};
