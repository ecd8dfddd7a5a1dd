/*
 * Turns mouse drags on the divider into a ratio between 0 and 1 and hands it to the layout, which
 * moves the panes and this component. A press stores where the divider was grabbed, drags set the
 * ratio live, and the release ends the drag and tells listeners. The layout is held by a plain
 * pointer, so it must stay alive while mouse events can arrive.
 */
#include "ui/editor/SplitViewComponent.h"

#include "ui/editor/SplitViewLayout.h"
#include "ui/toolkit/ColourIds.h"

SplitViewComponent::SplitViewComponent (SplitViewLayout& owner) : layout (&owner)
{
    layout->setDivider (this);
}

void SplitViewComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    grabOffset = isVertical() ? at.x : at.y;
    layout->setDragging (true);
    repaint();
}

void SplitViewComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown())
        return;
    layout->setRatio (juce::jlimit (0.0, 1.0, ratioForMouseEvent (e)));
}

void SplitViewComponent::mouseUp (const juce::MouseEvent& e)
{
    // Dragging ends before the last setRatio, because the layout snaps a too small pane shut only
    // when it is not dragging.
    layout->setDragging (false);
    layout->setRatio (juce::jlimit (0.0, 1.0, ratioForMouseEvent (e)));
    repaint();
    layout->dividerMoved();
}

double SplitViewComponent::ratioForMouseEvent (const juce::MouseEvent& e) const
{
    const auto bounds = layout->getBounds();
    auto* parent = getParentComponent();
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0 || parent == nullptr)
        return -1.0;

    const auto screen = e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal (e.getPosition()) : e.getScreenPosition();
    const auto at = parent->getLocalPoint (nullptr, screen);

    float v;
    // Taking off the grab offset gives the divider's near edge: pointer at 305, grabbed 5 in,
    // bounds from 100 and 400 wide give 200 / 400 = 0.5.
    if (isVertical())
        v = (float) (at.x - grabOffset - bounds.getX()) / (float) bounds.getWidth();
    else
        v = (float) (at.y - grabOffset - bounds.getY()) / (float) bounds.getHeight();
    return juce::jlimit (0.0f, 1.0f, v);
}

juce::Rectangle<int> SplitViewComponent::handleBounds (int width, int height)
{
    constexpr int handleLength = 50;
    int x0 = 0, y0 = 0, w = width, h = height;
    // A divider 11 by 300 gets a handle at y 129, 3 wide and 42 long, after the 4 pixel inset.
    if (height > width)
        y0 = (height - handleLength) / 2, h = handleLength;
    else
        x0 = (width - handleLength) / 2, w = handleLength;
    return { x0 + 4, y0 + 4, juce::jmax (0, w - 8), juce::jmax (0, h - 8) };
}

void SplitViewComponent::paint (juce::Graphics& g)
{
    const bool pressed = isMouseButtonDown();
    g.setColour (findColour (pressed ? SplitViewHandleActiveColourId : SplitViewHandleColourId));
    g.fillRoundedRectangle (handleBounds (getWidth(), getHeight()).toFloat(), 3.0f);
}
