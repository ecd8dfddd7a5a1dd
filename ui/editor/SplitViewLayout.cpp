/*
 * Divides one rectangle into two panes and a divider from a ratio, and applies the result to the
 * components. A change of pane, ratio, orientation or bounds runs layout, which asks computeParts
 * for the rectangles and moves what still exists. The dragging flag decides whether a pane under
 * the minimum keeps its size or snaps shut. Setting that flag alone moves nothing, so a layout
 * must follow it.
 */
#include "ui/editor/SplitViewLayout.h"

#include "ui/editor/SplitViewComponent.h"

SplitViewLayout::SplitViewLayout (int minimum, double initialRatio) : minimumSize (minimum), ratio (initialRatio) {}

void SplitViewLayout::setFirst (juce::Component* component)
{
    first = component;
    layout();
}

void SplitViewLayout::setSecond (juce::Component* component)
{
    second = component;
    layout();
}

void SplitViewLayout::setRatio (double newRatio)
{
    ratio = juce::jlimit (0.0, 1.0, newRatio);
    layout();
}

void SplitViewLayout::setOrientation (int newOrientation)
{
    if (newOrientation == orientation)
        return;
    orientation = newOrientation;
    layout();
}

void SplitViewLayout::setBounds (juce::Rectangle<int> newBounds)
{
    bounds = newBounds;
    layout();
}

SplitViewLayout::Parts SplitViewLayout::computeParts (double forRatio, bool snap) const
{
    Parts parts;
    const int length = orientation == stacked ? bounds.getHeight() : bounds.getWidth();
    if (length < 1)
        return parts;

    const int d = juce::jmin (length, dividerThickness);
    // Of 411 pixels with a minimum of 100, ratio 0.1 gives 41, so the first pane collapses and
    // snaps to 0. Ratio 0.9 gives 370 and leaves 30 for the second, so the split snaps to 400, or
    // to 385 when stacked, which keeps the 15 pixel strip.
    int c = juce::roundToInt ((double) length * forRatio);

    if (c < minimumSize)
    {
        parts.firstCollapsed = true;
        if (snap)
            c = 0;
    }

    const int avail = length - d;
    c = juce::jmin (c, avail);

    // Tested after the first pane has snapped, so in a very short split both can be collapsed, and
    // this step then sets the final split.
    if (length - c - d < minimumSize)
    {
        parts.secondCollapsed = true;
        if (snap)
            c = orientation == stacked ? avail - stackedCollapsedStrip : avail;
    }

    // A split too short for the collapsed strip still gives no pane a negative length.
    c = juce::jmax (0, c);

    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    if (orientation == stacked)
    {
        const int c1 = juce::jmin (h, c);
        const int d1 = juce::jmin (d, h - c1);
        parts.first = { x, y, w, c1 };
        parts.divider = { x, y + c1, w, d1 };
        parts.second = { x, y + c1 + d1, w, h - c1 - d1 };
    }
    else
    {
        const int c1 = juce::jmin (w, c);
        const int d1 = juce::jmin (d, w - c1);
        parts.first = { x, y, c1, h };
        parts.divider = { x + c1, y, d1, h };
        parts.second = { x + c1 + d1, y, w - c1 - d1, h };
    }
    return parts;
}

void SplitViewLayout::layout()
{
    // The divider and the panes are weak references, so a deleted component reads as null here.
    auto* handle = dynamic_cast<SplitViewComponent*> (divider.get());
    if (handle == nullptr || ! handle->isShowing())
        return;

    const int length = orientation == stacked ? bounds.getHeight() : bounds.getWidth();
    if (length < 1)
        return;

    const auto parts = computeParts (ratio, ! dragging);

    if (auto* pane = first.get())
    {
        pane->setBounds (parts.first);
        pane->setEnabled (! parts.firstCollapsed);
        pane->setAlpha (parts.firstCollapsed ? 0.3f : 1.0f);
    }

    if (auto* pane = second.get())
    {
        pane->setBounds (parts.second);
        pane->setEnabled (! parts.secondCollapsed);
        if (! parts.secondCollapsed)
            pane->setAlpha (1.0f);
        else
            pane->setAlpha (orientation == stacked && ! dragging ? 0.0f : 0.3f);
    }

    handle->setBounds (parts.divider);
}
