/*
 * Draws a progress ring with an arc for the stored value and a small mark in the middle, and
 * passes clicks on as a signal. The setters only store state and ask for a repaint; paint derives
 * the whole layout from the current size, so resizing needs no extra work.
 */
#include "ui/overview/look/CircularProgressComponent.h"

void CircularProgressComponent::setValue (float newValue)
{
    value = newValue;
    repaint();
}

void CircularProgressComponent::setFailed()
{
    failed = true;
    repaint();
}

void CircularProgressComponent::mouseUp (const juce::MouseEvent&)
{
    clicked.fire();
}

void CircularProgressComponent::paint (juce::Graphics& g)
{
    // The ring fits the shorter side with a margin of 5 and is centred along the longer one. At 60
    // by 40, s is 40, d is 30, the origin is (15, 5) and the centre (30, 20). A side of 10 or less
    // gives a diameter of zero, not a negative one.
    const int s = juce::jmin (getWidth(), getHeight());
    const float d = s > 10 ? (float) (s - 10) : 0.0f;
    const float ox = (float) ((getWidth() - s) / 2 + 5), oy = (float) ((getHeight() - s) / 2 + 5);
    const float r = d / 2.0f;
    const float cx = ox + r, cy = oy + r;

    const auto base = findColour (juce::TextButton::textColourOnId).withAlpha ((juce::uint8) 0xb2);
    const auto contrast = base.contrasting (0.25f).withAlpha ((juce::uint8) 0x4c);

    juce::Path ring;
    ring.addCentredArc (cx, cy, r, r, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
    g.setColour (contrast);
    g.strokePath (ring, juce::PathStrokeType (2.0f));

    juce::Path arc;
    arc.addCentredArc (cx, cy, r, r, 0.0f, 0.0f, value * juce::MathConstants<float>::twoPi, true);
    g.setColour (base);
    g.strokePath (arc, juce::PathStrokeType (2.0f));

    const float mx = ox + (d - 5.0f) / 2.0f, my = oy + (d - 5.0f) / 2.0f;
    if (! failed)
    {
        g.setColour (base.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (mx, my, 5.0f, 5.0f);
        return;
    }
    g.setColour (base);
    g.drawLine (mx, my, mx + 5.0f, my + 5.0f, 2.0f);
    g.drawLine (mx + 5.0f, my, mx, my + 5.0f, 2.0f);
}
