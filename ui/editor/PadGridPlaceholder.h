#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// Stands in for a pad grid until the real one exists: its shape, its selection and the
// selection signal, drawn as empty cells.
class PadGridPlaceholder : public juce::Component, public Object
{
public:
    explicit PadGridPlaceholder (int numPads);

    juce::String getTypeName() const override { return "PadGridPlaceholder"; }

    int getNumPads() const noexcept { return numPads; }
    void setGridSize (int columns, int rows);
    int getColumns() const noexcept { return columns; }
    int getRows() const noexcept { return rows; }

    // An index outside the pads keeps the selection. While the selection shows, every select
    // (also of the selected pad) is reported.
    void selectPad (int index);
    void deselect();
    int getSelectedIndex() const noexcept { return selected; }
    void setShowsSelection (bool shows);
    bool showsSelection() const noexcept { return selectionShown; }

    void setPadMode (int mode) { padMode = mode; }
    int getPadMode() const noexcept { return padMode; }
    // 0 off, 1 radial, 2 linear; other numbers act as off.
    void setVelocityMode (int mode) { velocityMode = mode; }
    int getVelocityMode() const noexcept { return velocityMode; }

    void paint (juce::Graphics& g) override;

    // The selected pad's index, -1 when none.
    Nano::Signal<void (int)> padSelected;

private:
    const int numPads;
    int columns = 4, rows = 4;
    int selected = -1;
    bool selectionShown = true;
    int padMode = 0;
    int velocityMode = 0;
};
