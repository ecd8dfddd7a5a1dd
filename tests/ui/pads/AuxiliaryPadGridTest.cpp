/*
 * Checks how the four-cell grid picks, shows and exchanges the pads it mirrors. A cell's index and
 * the slot it shows are separate numbers, and most checks compare the two after a load, a drop or
 * a refresh. Drops are simulated by calling the grid with the source component and the centre of
 * the target cell, so no real mouse drag takes place.
 */
#include "ui/pads/AuxiliaryPadGrid.h"

#include "PadsFixture.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
struct AuxiliaryPadGridTest : PadsTest
{
    // Creates the grid on first use and returns the same one afterwards. It is given a size at
    // once, because the simulated drops aim at cell bounds.
    AuxiliaryPadGrid& aux()
    {
        auto& e = openEditor();
        if (! e.hasAuxiliaryGrid())
        {
            e.setAuxiliaryGridVisible (true);
            e.getAuxiliaryGrid()->setSize (200, 200);
        }
        return *e.getAuxiliaryGrid();
    }

    // The list is in cell order, not in filling order, with -1 for a cell that shows no sound.
    std::vector<int> shownSlots()
    {
        std::vector<int> slots;
        for (int cell = 0; cell < 4; ++cell)
        {
            auto sound = aux().getPad (cell)->getSound();
            slots.push_back (sound != nullptr ? sound->getSlot() : -1);
        }
        return slots;
    }

    // The description is left empty; what is being dragged is known from the source component
    // alone, either a main pad or a cell of this grid.
    juce::DragAndDropTarget::SourceDetails dropAt (PadComponent& source, int cell)
    {
        return { {}, &source, aux().cellBoundsOfPad (cell).getCentre().toInt() };
    }
};

TEST_F (AuxiliaryPadGridTest, UnmappedCellsFillWithPadsThatHoldSamples)
{
    for (int i = 0; i < 3; ++i)
        addPad (i);
    // Cells are filled in the order 0, 2, 3, 1.
    EXPECT_EQ (shownSlots(), (std::vector<int> { 0, -1, 1, 2 }));
    // The empty cell 1 has no entry in the map.
    EXPECT_EQ (processor->getState().getChildWithName (ids::auxiliaryPadMap).getNumChildren(), 3);
    // In 2 x 2 the cells lie as 2, 3 on top and 0, 1 below.
    EXPECT_LT (aux().getPad (2)->getY(), aux().getPad (0)->getY());
    EXPECT_LT (aux().getPad (0)->getX(), aux().getPad (1)->getX());
}

TEST_F (AuxiliaryPadGridTest, DragsChooseAndExchangeSlots)
{
    for (int i : { 0, 4, 7, 9 })
        addPad (i, "P" + juce::String (i));
    auto& grid = aux();
    auto& main = openEditor().getPadGrid();
    // Slots 0, 4, 7 and 9 go to cells 0, 2, 3 and 1 in turn, which reads as 0, 9, 4, 7 by cell.
    EXPECT_EQ (shownSlots(), (std::vector<int> { 0, 9, 4, 7 }));

    grid.itemDropped (dropAt (*main.getPad (9), 1));
    EXPECT_EQ (grid.getCellSlot (1), 9);
    grid.itemDropped (dropAt (*main.getPad (4), 0));
    EXPECT_EQ (shownSlots(), (std::vector<int> { 4, 9, 4, 7 })); // two cells may show one slot

    // A cell dragged onto a cell exchanges their slots.
    grid.itemDragMove (dropAt (*grid.getPad (0), 3));
    // While a cell is dragged over another, the placeholder stands in for the target; the drop
    // brings the target back.
    EXPECT_FALSE (grid.getPad (3)->isVisible());
    EXPECT_TRUE (grid.getPlaceholder().isVisible());
    grid.itemDropped (dropAt (*grid.getPad (0), 3));
    EXPECT_EQ (shownSlots(), (std::vector<int> { 7, 9, 4, 4 }));
    EXPECT_TRUE (grid.getPad (3)->isVisible());
}

TEST_F (AuxiliaryPadGridTest, CellsActOnThePadTheyShow)
{
    addPad (9, "Nine");
    auto& grid = aux();
    grid.setCellMapping (1, 9);
    grid.refresh();
    // The cell is fetched after the refresh, so the checks see the new mapping. Cell 1 and slot 9
    // differ on purpose: mixing them up would load into slot 1, which must stay empty.
    auto* cell = grid.getPad (1);
    ASSERT_EQ (cell->getSoundSlot(), 9);

    // Its buttons and its loads follow slot 9, never slot 1.
    ASSERT_NE (cell->getMuteButton(), nullptr);
    EXPECT_EQ (cell->getMuteButton()->getSlot(), 9);
    EXPECT_EQ (cell->getSoloButton()->getSlot(), 9);
    grid.loadFileIntoPad (cell, writeSample ("new.wav", 441, 3).getFullPathName(), false);
    EXPECT_EQ (slotOf ("new.wav"), 9);
    EXPECT_EQ (grid.getCellSlot (1), 9); // a new sample keeps the cells that show its pad
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (1), nullptr);

    // An empty unmapped cell has nothing to load into.
    grid.removeCellMapping (0);
    grid.refresh();
    // The one loaded pad is already shown by cell 1, so the refresh leaves cell 0 unmapped.
    ASSERT_EQ (grid.getCellSlot (0), -1);
    const auto menu = grid.getPad (0)->buildContextMenu();
    juce::PopupMenu::MenuItemIterator first (menu);
    // The iterator has no current item until it is advanced once.
    ASSERT_TRUE (first.next());
    EXPECT_EQ (first.getItem().text, "Browse Samples...");
    EXPECT_FALSE (first.getItem().isEnabled);
    grid.loadFileIntoPad (grid.getPad (0), writeSample ("lost.wav", 441, 4).getFullPathName(), false);
    // The file exists, yet no slot received it: the load on an unmapped cell was dropped.
    EXPECT_EQ (slotOf ("lost.wav"), -1);
}
} // namespace
