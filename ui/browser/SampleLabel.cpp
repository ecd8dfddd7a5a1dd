/*
 * Draws text from a cached layout; setText builds the colour into the text itself, which is why a
 * colour change has to set the text again.
 */
#include "ui/browser/SampleLabel.h"

SampleLabel::SampleLabel()
{
    cached.setJustification (juce::Justification (33));
}

void SampleLabel::setText (const juce::String& newText)
{
    juce::AttributedString text;
    text.append (newText, findColour (juce::Label::textColourId));
    cached.setText (text);
    repaint();
}

void SampleLabel::setAttributedText (const juce::AttributedString& text)
{
    cached.setText (text);
    repaint();
}

void SampleLabel::setFont (const juce::Font& font)
{
    cached.setFont (font);
}

juce::Rectangle<float> SampleLabel::getTextBounds()
{
    return cached.layoutForArea (getLocalBounds());
}

void SampleLabel::paint (juce::Graphics& g)
{
    cached.draw (g, getLocalBounds());
}

void SampleLabel::colourChanged()
{
    // The same words pick up the new colour; text of several colours would come out in one.
    setText (getText());
}
