/*
 * Draws one line of text with a glyph beside it and limits hover and clicks to the strip the two
 * cover. The text lives in an attributed string, which layoutText() turns into the layout that
 * paint() draws, so a new text, font, colour or width reaches the screen only after another layout
 * pass. The strip is measured from that same layout, which keeps the painted background and the
 * clickable area in step.
 */
#include "ui/browser/OSDPopupMenuButton.h"

#include "ui/toolkit/ColourIds.h"

OSDPopupMenuButton::OSDPopupMenuButton() = default;

void OSDPopupMenuButton::setText (const juce::String& newText)
{
    text = juce::AttributedString();
    text.append (newText, font, findColour (juce::Label::textColourId));
    // The justification is copied into the text only here, so setJustification() must come before
    // setText() to move the drawn line.
    text.setJustification (justification);
    text.setWordWrap (juce::AttributedString::none);
    layoutText();
    repaint();
}

juce::Colour OSDPopupMenuButton::getTextColour() const
{
    return text.getNumAttributes() > 0 ? text.getAttribute (0).colour : findColour (juce::Label::textColourId);
}

void OSDPopupMenuButton::setFont (const juce::Font& newFont)
{
    font = newFont;
    text.setFont (font);
    layoutText();
}

void OSDPopupMenuButton::setDisclosureStyle()
{
    style = disclosureChevron;
    repaint();
}

void OSDPopupMenuButton::setHighlighted()
{
    highlighted = true;
    repaint();
}

void OSDPopupMenuButton::layoutText()
{
    layout.createLayout (text, (float) juce::jmax (0, getWidth() - 10), 10000000.0f);
}

void OSDPopupMenuButton::applyColour (juce::Colour colour)
{
    text.setColour (colour);
    layoutText();
}

void OSDPopupMenuButton::updateTextColour()
{
    applyColour (findColour ((isMouseOver() || isActive()) ? (int) OSDPopupMenuButtonHighlightTextColourId : (int) juce::Label::textColourId));
}

juce::Rectangle<float> OSDPopupMenuButton::getContentBounds() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (layout.getNumLines() == 0)
        return { 0.0f, 0.0f, w, h };

    // Text 60 px wide gives a strip of 82 px, capped at the button's width; the extra 22 px make
    // room for the glyph.
    const float b = juce::jmin (w, layout.getLine (0).getLineBoundsX().getLength() + 22.0f);
    const float x = justification.testFlags (juce::Justification::right) ? w - b - 2.5f : 5.0f;
    return { x, 0.0f, b, h };
}

juce::Rectangle<float> OSDPopupMenuButton::getArrowBounds() const
{
    // Left-aligned text has its glyph at the end of the strip; otherwise it sits at the button's
    // right edge.
    if (justification.testFlags (juce::Justification::left))
    {
        auto content = getContentBounds();
        return content.removeFromRight (juce::jmin (content.getWidth(), 20.0f));
    }
    auto whole = getLocalBounds().toFloat();
    return whole.removeFromRight (juce::jmin ((float) getWidth(), 22.0f));
}

juce::Path OSDPopupMenuButton::makePopupArrows (juce::Rectangle<float> area)
{
    // In an area 20 px square at the origin both triangles centre on x 10, one from y 5 to 9, the
    // other from 11 to 15.
    const float ax = area.getX() + (area.getWidth() - 16.0f) * 0.5f;
    const float y = area.getY(), ah = area.getHeight();
    juce::Path arrows;
    arrows.addTriangle (ax + 8.0f, y + ah * 0.24999999f, ax + 11.2f, y + ah * 0.45f, ax + 4.8f, y + ah * 0.45f);
    arrows.addTriangle (ax + 8.0f, y + ah * 0.75f, ax + 11.2f, y + ah * 0.55f, ax + 4.8f, y + ah * 0.55f);
    return arrows;
}

juce::Path OSDPopupMenuButton::makeChevron (juce::Rectangle<float> area)
{
    const float px = area.getX() + (juce::jmax (area.getWidth(), 0.0f) - 3.0f) * 0.5f;
    // 6 px stay free above and below: a height of 20 leaves a chevron 8 px tall, and 12 or less
    // flattens it.
    const float b = juce::jmax (area.getHeight() - 12.0f, 0.0f);
    const float py = area.getY() + 6.0f;
    juce::Path chevron;
    chevron.startNewSubPath (px, py);
    chevron.lineTo (px + 3.0f, py + b * 0.5f);
    chevron.lineTo (px, py + b);
    return chevron;
}

void OSDPopupMenuButton::paint (juce::Graphics& g)
{
    const auto content = getContentBounds();
    const auto arrowArea = getArrowBounds();

    // Hovering swaps in the popup arrows even for the chevron style, and its fill replaces the
    // highlighted one.
    if (isMouseOver())
    {
        g.setColour (findColour (OSDPopupMenuButtonBezelColourId));
        g.fillRoundedRectangle (content, 2.0f);
        g.setColour (findColour (OSDPopupMenuButtonHighlightTextColourId));
        g.fillPath (makePopupArrows (arrowArea));
    }
    else
    {
        if (highlighted)
        {
            g.setColour (findColour (OverviewBackgroundColourId).withAlpha ((juce::uint8) 153));
            g.fillRoundedRectangle (content, 2.0f);
        }
        g.setColour (findColour (juce::Label::textColourId));
        if (style == disclosureChevron)
            g.strokePath (makeChevron (arrowArea), juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        else
            g.fillPath (makePopupArrows (arrowArea));
    }

    // A 100 px button draws its text from x 10 to 80, keeping the last 20 px for the glyph.
    const int m = juce::jmin (getWidth(), 10);
    const int w = getWidth() - m;
    layout.draw (g, juce::Rectangle<int> (m, 0, w - juce::jmin (w, 20), getHeight()).toFloat());
}

void OSDPopupMenuButton::resized()
{
    layoutText();
}

bool OSDPopupMenuButton::hitTest (int x, int y)
{
    // isMouseOver() depends on this test too, so empty space beside the strip neither highlights
    // nor presses.
    return getContentBounds().toNearestInt().contains (x, y);
}

void OSDPopupMenuButton::mouseEnter (const juce::MouseEvent&)
{
    updateTextColour();
    repaint();
}

void OSDPopupMenuButton::mouseExit (const juce::MouseEvent&)
{
    updateTextColour();
    repaint();
}

void OSDPopupMenuButton::mouseDown (const juce::MouseEvent&)
{
    if (onPress)
        onPress();
}

void OSDPopupMenuButton::colourChanged()
{
    text.setColour (findColour (juce::Label::textColourId));
    repaint();
}

void OSDPopupMenuButton::parentHierarchyChanged()
{
    // findColour() may answer through a parent's look-and-feel, so a new parent can mean new
    // colours.
    updateTextColour();
}
