/*
 * Paints a flat text button: the toggle state picks the text's weight and colour, while setLit
 * alone picks between the two colours of the strip along the bottom edge.
 */
#include "ui/toolkit/ColourStripButton.h"

#include "ui/toolkit/ColourIds.h"

void ColourStripButton::setLit (bool shouldBeLit)
{
    lit = shouldBeLit;
    repaint();
}

void ColourStripButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();

    if (getToggleState())
    {
        g.setFont (g.getCurrentFont().boldened());
        g.setColour (findColour (IOSActionColourId));
    }
    else
    {
        auto colour = findColour (juce::TextButton::textColourOffId);
        if (! isEnabled())
            colour = colour.withAlpha ((juce::uint8) 0x99);
        g.setColour (colour);
    }

    g.drawText (getButtonText(), 0, 0, w, h, juce::Justification::centred, true);

    // Drawn after the text, so it may cover the text's lowest pixels.
    const int s = juce::jmin (h, 3);
    g.setColour (findColour (lit ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));
    // A button 24 high has its strip from y 21 to 24; one 2 high is all strip.
    g.fillRect (0, h - s, w, s);
}
