/*
 * Draws the learn mode highlight over a mapping target, and nothing at all while its consumer is
 * not learning. One call fills the bounds, strokes the corner brackets if the target is active,
 * then writes the mapping texts along the bottom. The inner frame comes from the bounds, and both
 * brackets and text band come from that frame. The two text calls share one band, which each drawn
 * box shortens from the right, so their order decides who sits outermost.
 */
#include "mapping/learn/AssignmentOverlay.h"

#include "mapping/AssignmentConsumer.h"
#include "ui/toolkit/ColourIds.h"

juce::Rectangle<int> AssignmentOverlay::getInnerBounds (juce::Rectangle<int> bounds)
{
    const int w = bounds.getWidth() < 5 ? 0 : bounds.getWidth() - 4;
    const int h = bounds.getHeight() < 5 ? 0 : bounds.getHeight() - 4;
    return { bounds.getX() + 2, bounds.getY() + 2, w, h };
}

juce::Rectangle<int> AssignmentOverlay::getTextBand (juce::Rectangle<int> inner)
{
    // With an inner frame 36 by 26 at y 2, the band is 30 wide and 13 high at y 12, which ends 3
    // px above the frame's bottom edge.
    const int w = juce::jmax (0, inner.getWidth() - 6);
    int h = juce::jmin (textBandHeight, inner.getHeight() - 6);
    if (h < 1)
        h = 0;
    return { inner.getX() + 3, inner.getY() + 3 + (inner.getHeight() - 6 - h), w, h };
}

juce::Path AssignmentOverlay::makeCornerBrackets (juce::Rectangle<int> inner)
{
    const auto r = inner.toFloat();
    const float across = (float) juce::jmin (bracketLength, inner.getWidth());
    const float down = (float) juce::jmin (bracketLength, inner.getHeight());

    juce::Path p;
    // Each bracket is one sub-path through its corner, so the stroke can join the two legs with a
    // mitre.
    const auto bracket = [&p] (juce::Point<float> corner, float dx, float dy) {
        p.startNewSubPath (corner.translated (0.0f, dy));
        p.lineTo (corner);
        p.lineTo (corner.translated (dx, 0.0f));
    };
    bracket (r.getTopLeft(), across, down);
    bracket (r.getTopRight(), -across, down);
    bracket (r.getBottomLeft(), across, -down);
    bracket (r.getBottomRight(), -across, -down);
    return p;
}

void AssignmentOverlay::paint (AssignmentConsumer& consumer, juce::Graphics& g, juce::Component& view, juce::Rectangle<int> bounds)
{
    if (! consumer.isLearning())
        return;

    const auto primaryColour = view.findColour (MappingHighlightColourId, false);
    const auto secondaryColour = view.findColour (SelectedPadMappingHighlightColourId, false);

    const bool secondary = consumer.getEffectiveScope() == AssignmentConsumer::secondaryScope;
    g.setColour ((secondary ? secondaryColour : primaryColour).withAlpha (fillAlpha));
    g.fillRect (bounds);

    const auto inner = getInnerBounds (bounds);
    if (consumer.isActive())
    {
        g.setColour (juce::Colours::black);
        g.strokePath (makeCornerBrackets (inner),
                      juce::PathStrokeType (bracketThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setFont (g.getCurrentFont().withHeight (fontHeight));

    auto band = getTextBand (inner);
    paintMappingText (consumer, AssignmentConsumer::primaryScope, g, band, primaryColour);
    paintMappingText (consumer, AssignmentConsumer::secondaryScope, g, band, secondaryColour);
}

void AssignmentOverlay::paintMappingText (AssignmentConsumer& consumer, int scope, juce::Graphics& g, juce::Rectangle<int>& area, juce::Colour colour)
{
    const auto text = consumer.lookUpMappingText (scope);
    if (text.isEmpty())
        return;

    const auto textWidth = (int) std::ceil (g.getCurrentFont().getStringWidthFloat (text));
    // The box is the text width plus 4 px, cut by removeFromRight to what is left. In a band 30
    // wide, a text of 24.2 px rounds up to 25 and gets a box of 29; the gap then uses up the last
    // pixel, and a second box comes out empty.
    const auto box = area.removeFromRight (juce::jmin (area.getWidth(), textWidth) + 4);

    g.setColour (juce::Colours::white);
    g.fillRect (box);
    g.setColour (colour);
    g.drawRect (box, scope == consumer.getDispatcher()->getLearnScope() ? 2 : 1);
    g.setColour (juce::Colours::black);
    g.drawText (text, box, juce::Justification::centred, true);

    area.removeFromRight (textBoxGap);
}
