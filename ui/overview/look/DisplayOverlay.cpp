/*
 * Paints a translucent rounded plate, with an optional outline, over either a set area or the
 * whole component. The setters store the shape and request a repaint, and paint builds the path
 * afresh from area, corner mask and outline flag.
 */
#include "ui/overview/look/DisplayOverlay.h"

#include "ui/toolkit/ColourIds.h"

void DisplayOverlay::setArea (juce::Rectangle<int> newArea)
{
    area = newArea;
    repaint();
}

void DisplayOverlay::setTopCornersOnly()
{
    // 3 is bits 1 and 2, so the two bottom corners become square.
    cornerMask = 3;
    repaint();
}

void DisplayOverlay::setOutline()
{
    outline = true;
    repaint();
}

void DisplayOverlay::paint (juce::Graphics& g)
{
    // An area without width or height counts as unset, and the plate then covers the whole
    // component.
    const auto plate = (area.getWidth() >= 1 && area.getHeight() >= 1 ? area : getLocalBounds()).toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (plate.getX(), plate.getY(), plate.getWidth(), plate.getHeight(), 2.0f, 2.0f,
                               (cornerMask & 1) != 0, (cornerMask & 2) != 0, (cornerMask & 4) != 0,
                               (cornerMask & 8) != 0);
    g.setColour (findColour (OverviewBackgroundColourId).withAlpha ((juce::uint8) 0x99));
    g.fillPath (shape);
    if (outline)
    {
        g.setColour (AccentYellow.withAlpha ((juce::uint8) 0x66));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
    }
}

bool DisplayOverlay::hitTest (int, int)
{
    if (area.isEmpty())
        return isMouseOver();
    const auto mouse = getMouseXYRelative();
    return area.contains (mouse);
}
