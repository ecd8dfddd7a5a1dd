/*
 * Draws a row of page dots on a rounded pill, and shows a sliding window of them when they don't
 * all fit. The setters store the count, index or offset and ask for a repaint; paint passes these
 * to layout, a static function that works out the geometry from its arguments alone. A direction
 * change from the carousel is held as an offset on top of the page index until setPageIndex clears
 * it.
 */
#include "ui/browser/CarouselIndicator.h"

#include "ui/browser/CarouselComponent.h"
#include "ui/toolkit/ColourIds.h"

CarouselIndicator::CarouselIndicator (CarouselComponent* owner) : carousel (owner)
{
    if (carousel != nullptr)
        carousel->directionChanged.connect (this, [this] (int direction) { setIndexOffset (direction); });
    setInterceptsMouseClicks (false, false);
}

void CarouselIndicator::setPageCount (int count)
{
    pageCount = count;
    repaint();
}

void CarouselIndicator::setPageIndex (int index)
{
    pageIndex = index;
    // The offset was relative to the old index; if it stayed, the new page would be marked
    // shifted.
    indexOffset = 0;
    repaint();
}

void CarouselIndicator::setIndexOffset (int offset)
{
    indexOffset = offset;
    repaint();
}

CarouselIndicator::Drawing CarouselIndicator::layout (int width, int height, int count, int index, int offset)
{
    Drawing drawing;
    const bool unknown = count < 0;
    const int n = unknown ? 3 : juce::jmax (1, count);
    // A dot takes 8 px and the row 2 px more: width 50 gives (50 - 2) / 8 = 6 dots.
    const int fit = (width - 2) / 8;
    const int g = juce::jmin (fit, n);
    if (g < 1)
        return drawing;

    int active = index + offset;
    if (active < 0)
        active = n - 1;
    else if (active == n)
        active = 0;

    int first = 0;
    if (active >= fit - 1)
    {
        const int pages = (n + g - 1) / g;
        if (g > 2)
        {
            // The window moves on by g - 2 pages at a time. With 10 pages, 6 fitting and page 5
            // active, pages is 2 and k is 4 / 4 = 1, so first is 10 - 6 = 4 and the dots stand for
            // pages 4 to 9.
            const int k = (active - 1) / (g - 2);
            first = k < pages - 1 ? k * (g - 2) : n - g;
        }
        else
        {
            // A window of one or two dots has no inner dots to page by: it follows the active dot.
            first = active - g + 1;
        }
        // The window always shows the active dot (the paging above can step past it near the end).
        first = juce::jlimit (0, n - g, juce::jlimit (active - g + 1, active, first));
    }
    drawing.firstVisible = first;

    const int pillWidth = 8 * g + 2;
    const int x = (width - pillWidth) / 2;
    const int y = (height - 6) / 2;
    drawing.pill = { x - 1, y - 3, 8 * g + 4, 12 };

    for (int slot = 0; slot < g; ++slot)
    {
        const int page = first + slot;
        const bool small = (unknown && (page == 0 || page == 2))
                           || (slot == 0 && first > 0)
                           || (slot == g - 1 && page < n - 1);
        Dot dot;
        dot.active = ! unknown && page == active;
        dot.bounds = small ? juce::Rectangle<int> (x + 2 + 8 * slot + 1, y + 1, 4, 4) : juce::Rectangle<int> (x + 2 + 8 * slot, y, 6, 6);
        drawing.dots.push_back (dot);
    }
    return drawing;
}

void CarouselIndicator::paint (juce::Graphics& g)
{
    const auto drawing = layout (getWidth(), getHeight(), pageCount, pageIndex, indexOffset);
    if (drawing.dots.empty())
        return;

    g.setColour (findColour (CarouselIndicatorPillColourId));
    g.fillRoundedRectangle (drawing.pill.toFloat(), 6.0f);
    for (const auto& dot : drawing.dots)
    {
        g.setColour (findColour (dot.active ? CarouselActivePageColourId : CarouselInactivePageColourId));
        g.fillEllipse (dot.bounds.toFloat());
    }
}
