/*
 * Keeps the shape and selection of a grid of pads and paints them as empty cells. The setters
 * change the shared fields and ask for a repaint, and selecting a pad also reports it while the
 * selection shows. paint works only from those fields, so a change needs no other step.
 */
#include "ui/editor/PadGridPlaceholder.h"

#include "ui/toolkit/ColourIds.h"

PadGridPlaceholder::PadGridPlaceholder (int pads) : numPads (pads)
{
    setOpaque (false);
}

void PadGridPlaceholder::setGridSize (int newColumns, int newRows)
{
    if (newColumns == columns && newRows == rows)
        return;
    columns = juce::jmax (1, newColumns);
    rows = juce::jmax (1, newRows);
    repaint();
}

void PadGridPlaceholder::selectPad (int index)
{
    if (index < 0 || index >= numPads)
        return;
    selected = index;
    repaint();
    if (selectionShown)
        padSelected.fire (selected);
}

void PadGridPlaceholder::deselect()
{
    selected = -1;
    repaint();
}

// Turning the selection on reports it again through selectPad, with pad 0 if none was selected.
// Turning it off keeps the index.
void PadGridPlaceholder::setShowsSelection (bool shows)
{
    if (shows == selectionShown)
        return;
    selectionShown = shows;
    repaint();
    if (shows)
        selectPad (selected < 0 ? 0 : selected);
}

void PadGridPlaceholder::paint (juce::Graphics& g)
{
    const float cellW = (float) getWidth() / (float) columns, cellH = (float) getHeight() / (float) rows;
    // Pad 1 sits bottom left and numbers run left to right, then upwards.
    for (int i = 0; i < juce::jmin (numPads, columns * rows); ++i)
    {
        // With 4 columns and 4 rows, index 5 gives column 1 and row 4 - 1 - 1 = 2, the second row
        // from the bottom.
        const int column = i % columns, row = rows - 1 - i / columns;
        const auto cell = juce::Rectangle<float> ((float) column * cellW, (float) row * cellH, cellW, cellH).reduced (2.0f);
        const bool isSelected = selectionShown && i == selected;
        g.setColour (findColour (PadNormalInactiveOuterColourId));
        g.fillRoundedRectangle (cell, 4.0f);
        g.setColour (findColour (PadNormalInactiveInnerColourId));
        g.fillRoundedRectangle (cell.reduced (1.0f), 3.0f);
        if (isSelected)
        {
            g.setColour (AccentYellow);
            g.drawRoundedRectangle (cell.reduced (1.0f), 4.0f, 2.0f);
        }
    }
}
