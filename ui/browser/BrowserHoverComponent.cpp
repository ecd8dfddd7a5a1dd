/*
 * Draws a list row through the model and lays a play mark over its preview area while the mouse is
 * on it. Presses go back to the model together with this component and its row, so selection stays
 * the model's affair.
 */
#include "ui/browser/BrowserHoverComponent.h"

#include "ui/browser/DirectoryBrowserListModel.h"

BrowserHoverComponent::BrowserHoverComponent (DirectoryBrowserListModel& m, int r) : model (m), row (r)
{
}

void BrowserHoverComponent::setRow (int newRow)
{
    row = newRow;
    repaint();
}

void BrowserHoverComponent::paint (juce::Graphics& g)
{
    // Outside a ListBox the row is painted as not selected.
    auto* box = findParentComponentOfClass<juce::ListBox>();
    model.paintListBoxItem (row, g, getWidth(), getHeight(), box != nullptr && box->isRowSelected (row));

    if (isMouseOver())
        drawPlayAffordance (g, DirectoryBrowserListModel::getRowLayout (getWidth(), getHeight()).previewArea,
                            findColour (juce::ListBox::backgroundColourId));
}

void BrowserHoverComponent::drawPlayAffordance (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour listBackground)
{
    // An alpha of 51 out of 255 tints the area by a fifth.
    g.setColour (listBackground.withAlpha ((juce::uint8) 51));
    g.fillRect (area);

    // The 13 px circle is centred with whole-number division to land on whole pixels: a 32 px wide
    // area at x 0 puts it at 9.
    const auto cx = (float) (area.getX() + (area.getWidth() - 13) / 2);
    const auto cy = (float) (area.getY() + (area.getHeight() - 13) / 2);
    const juce::Rectangle<float> circle (cx, cy, 13.0f, 13.0f);
    g.setColour (juce::Colour (0xfff5f5f5).withAlpha ((juce::uint8) 230));
    g.fillEllipse (circle);
    g.setColour (juce::Colour (0xff808080));
    g.drawEllipse (circle, 1.0f);

    juce::Path triangle;
    triangle.addTriangle (cx + 4.5f, cy + 2.5f, cx + 9.5f, cy + 6.5f, cx + 4.5f, cy + 10.5f);
    g.setColour (juce::Colours::black);
    g.fillPath (triangle);
}

void BrowserHoverComponent::mouseDown (const juce::MouseEvent& event)
{
    model.selectAndForward (*this, row, event);
}
