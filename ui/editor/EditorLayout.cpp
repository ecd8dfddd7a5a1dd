/*
 * Divides the content area into numbered rectangles with framework grids, using one table of
 * tracks for each mode. setMode picks the layout size and saves the choice, but the areas stay as
 * they were until performLayout runs. That call stores the large areas first and then splits two
 * of them, the top bar and the slider panel, into their parts. Views read the results through
 * getArea, which can convert them to a view's own coordinates.
 */
#include "ui/editor/EditorLayout.h"

namespace
{
using Track = juce::Grid::TrackInfo;

juce::Grid makeGrid() { return EditorLayout::makeStretchGrid(); }

// Grid lines count from 1 and the end line is exclusive, so columns 1 to 17 span sixteen tracks.
juce::GridItem at (int rowStart, int rowEnd, int columnStart, int columnEnd)
{
    juce::GridItem item;
    item.row = { rowStart, rowEnd };
    item.column = { columnStart, columnEnd };
    return item;
}

juce::Rectangle<int> rounded (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
}
} // namespace

// The layout size stays at -1 by -1 until setMode has run, although the mode already reads as
// grid.
EditorLayout::EditorLayout (juce::Component& ownerComponent, juce::PropertiesFile* settingsFile)
    : owner (&ownerComponent), settings (settingsFile)
{
}

void EditorLayout::setMode (int newMode)
{
    // Any value other than rowMode gets the grid size, matching the branch in performLayout.
    if (newMode == rowMode)
        defaultWidth = 920, defaultHeight = 350;
    else
        defaultWidth = 752, defaultHeight = 450;
    mode = newMode;

    if (settings != nullptr)
    {
        settings->setValue (modeSettingKey(), newMode == rowMode ? "row" : "grid");
        const juce::ScopedLock hold (settings->getLock());
        settings->saveIfNeeded();
    }
}

void EditorLayout::store (int area, juce::Rectangle<float> bounds)
{
    areas[area] = rounded (bounds);
}

void EditorLayout::storeWidened (int area, juce::Rectangle<float> bounds)
{
    const auto r = rounded (bounds);
    // Adds 2 pixels on the left and right: x 0 and width 920 become -2 and 924. Negative sizes are
    // clamped to 0.
    areas[area] = { r.getX() - 2, r.getY(), juce::jmax (0, r.getWidth() + 4), juce::jmax (0, r.getHeight()) };
}

void EditorLayout::performLayout (juce::Rectangle<int> contentArea)
{
    auto grid = makeGrid();
    compact = 1;

    if (mode == rowMode)
    {
        padColumns = 16, padRows = 1;
        // In an area 350 high, the fixed rows and two gaps take 124, which leaves 226 for the
        // middle row.
        grid.templateRows = { Track (juce::Grid::Px (24)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Px (80)) };
        for (int i = 0; i < 16; ++i)
            grid.templateColumns.add (Track (juce::Grid::Fr (1)));
        grid.columnGap = juce::Grid::Px (2);
        grid.rowGap = juce::Grid::Px (10);
        // Items may overlap: the second covers the whole middle row, which the third and fourth
        // share as 10 and 6 columns. The stores below pick items by index, so both lists must keep
        // the same order.
        grid.items = { at (1, 2, 1, 17), at (2, 3, 1, 17), at (2, 3, 1, 11), at (2, 3, 11, 17), at (3, 4, 1, 17) };
        grid.performLayout (contentArea);

        store (topBarArea, grid.items[0].currentBounds);
        store (samplePanelArea, grid.items[1].currentBounds);
        store (overviewArea, grid.items[2].currentBounds);
        store (sliderPanelArea, grid.items[3].currentBounds);
        areas[browserArea] = areas[sliderPanelArea];
        storeWidened (padGridArea, grid.items[4].currentBounds);
    }
    else
    {
        padColumns = 4, padRows = 4;
        // In a 752 by 450 area, the lower rows share 406 as about 135 and 271, and the columns
        // share 742 as about 445 and 297.
        grid.templateRows = { Track (juce::Grid::Px (24)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (2)) };
        grid.templateColumns = { Track (juce::Grid::Fr (3)), Track (juce::Grid::Fr (2)) };
        grid.columnGap = juce::Grid::Px (spacing);
        grid.rowGap = juce::Grid::Px (spacing);
        grid.items = { at (1, 2, 1, 3), at (2, 4, 1, 3), at (2, 3, 1, 3), at (3, 4, 1, 2), at (3, 4, 2, 3) };
        grid.performLayout (contentArea);

        store (topBarArea, grid.items[0].currentBounds);
        store (samplePanelArea, grid.items[1].currentBounds);
        store (overviewArea, grid.items[2].currentBounds);
        storeWidened (padGridArea, grid.items[3].currentBounds);
        store (sliderPanelArea, grid.items[4].currentBounds);
        areas[browserArea] = areas[padGridArea];
    }

    // The split view shares the main grid's rectangle with the auxiliary grid.
    areas[splitArea] = areas[padGridArea];

    // Both calls subdivide areas stored above, so they must come last.
    layoutTopBar();
    layoutSliderCells (3, 2);
}

void EditorLayout::layoutTopBar()
{
    auto grid = makeGrid();
    grid.templateRows = { Track (juce::Grid::Fr (1)) };
    // The button keeps 29 pixels and the chooser takes the rest: a bar 752 wide leaves it 713
    // after the gap.
    grid.templateColumns = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Px (29)) };
    grid.columnGap = juce::Grid::Px (spacing);
    grid.rowGap = juce::Grid::Px (spacing);
    grid.items = { juce::GridItem(), juce::GridItem() };
    grid.performLayout (areas[topBarArea]);
    store (kitChooserArea, grid.items[0].currentBounds);
    store (optionsButtonArea, grid.items[1].currentBounds);
}

void EditorLayout::layoutSliderCells (int columns, int rows)
{
    auto grid = makeGrid();
    // Cells fill downwards first, so with two rows areas 9 and 10 lie one above the other and 11
    // starts the next column.
    grid.autoFlow = juce::Grid::AutoFlow::column;
    for (int i = 0; i < rows; ++i)
        grid.templateRows.add (Track (juce::Grid::Fr (1)));
    for (int i = 0; i < columns; ++i)
        grid.templateColumns.add (Track (juce::Grid::Fr (1)));
    grid.columnGap = juce::Grid::Px (spacing);
    grid.rowGap = juce::Grid::Px (spacing);
    // The count is fixed at six, so columns times rows must equal 6; the cells use numbers 9 to
    // 14, just below splitArea.
    for (int i = 0; i < 6; ++i)
        grid.items.add (juce::GridItem());
    grid.performLayout (getArea (sliderPanelArea));
    for (int i = 0; i < 6; ++i)
        store (firstSliderCellArea + i, grid.items[i].currentBounds);
}

juce::Rectangle<int> EditorLayout::getArea (int area, const juce::Component* relativeTo) const
{
    // Uses find because indexing the map would insert an empty entry for an unknown number.
    const auto found = areas.find (area);
    if (found == areas.end())
        return {};
    if (relativeTo == nullptr)
        return found->second;
    return relativeTo->getLocalArea (owner, found->second);
}

juce::Grid EditorLayout::makeStretchGrid()
{
    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    return grid;
}
