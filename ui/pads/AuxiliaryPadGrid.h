#pragma once

#include <array>

#include "ui/pads/PadGrid.h"

// The four cells beside the main grid, each mirroring one pad slot: a main-grid pad dragged onto
// a cell shows there, cells dragged onto cells exchange slots, and unmapped cells fill with
// pads that hold samples. The choice lives in the state's "auxiliaryPadMap". Message thread.
class AuxiliaryPadGrid : public PadGrid
{
public:
    static constexpr int numCells = 4;

    AuxiliaryPadGrid (AudioProcessor& processor, std::shared_ptr<AssignmentDispatcher> dispatcher);

    juce::String getTypeName() const override { return "AuxiliaryPadGrid"; }

    void refresh() override;
    // A cell acts on the slot it shows.
    int targetSlotOf (PadComponent* pad) const override;
    int getCellSlot (int cell) const { return cell >= 0 && cell < numCells ? cellSlot[(size_t) cell] : -1; }

    void setCellMapping (int cell, int slot);
    void removeCellMapping (int cell);
    void flashSlot (int slot, int origin);

    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    std::array<int, numCells> cellSlot { -1, -1, -1, -1 };
    int hoverCell = -1;
};
