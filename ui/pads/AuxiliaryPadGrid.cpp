/*
 * Keeps four cells pointing at pad slots. The mapping is stored as items in the state tree, and
 * refresh() turns it into what the cells show: it reads the items, fills free cells, writes those
 * choices back and hands each cell its sound. Drops therefore edit the mapping first and call
 * refresh() last. During a drag between cells the exchange is only previewed, with hoverCell
 * holding the cell it is previewed on, and itemDragExit() undoes the preview. MIDI hits reported
 * by the voice dispatcher light the cells that show the hit slot.
 */
#include "ui/pads/AuxiliaryPadGrid.h"

#include <set>

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

AuxiliaryPadGrid::AuxiliaryPadGrid (AudioProcessor& p, std::shared_ptr<AssignmentDispatcher> d)
    : PadGrid (p, std::move (d), auxiliaryGrid, numCells)
{
    processor.getVoiceDispatcher().padTriggered.connect (this, [this] (int pad, SampledVoice::TriggerData::Origin origin) {
        flashSlot (pad, (int) origin);
    });
    refresh();
}

void AuxiliaryPadGrid::refresh()
{
    std::array<int, numCells> slots { -1, -1, -1, -1 };
    std::set<int> used;
    const auto map = processor.getState().getChildWithName (ids::auxiliaryPadMap);
    for (const auto& item : map)
    {
        if (! item.hasType (ids::item))
            continue;
        const int cell = item.getProperty (ids::auxiliaryPadSlot, -1);
        const int slot = item.getProperty (ids::slot, -1);
        // Items out of range are ignored, so their cell counts as unmapped; when two items name
        // one cell, the later one wins.
        if (cell >= 0 && cell < numCells && slot >= 0 && slot < 16)
        {
            used.insert (slot);
            slots[(size_t) cell] = slot;
        }
    }

    const auto sounds = processor.getVoiceDispatcher().getSounds();
    // Free cells are filled in this order with the lowest slot that holds a sound and is not used
    // yet. With slots 0, 1 and 5 loaded and cell 0 mapped to 1, cell 2 gets 0 and cell 3 gets 5,
    // while cell 1 stays empty.
    for (const int cell : { 0, 2, 3, 1 })
    {
        if (slots[(size_t) cell] != -1)
            continue;
        for (int slot = 0; slot < (int) sounds.size(); ++slot)
            if (sounds[(size_t) slot] != nullptr && used.count (slot) == 0)
            {
                slots[(size_t) cell] = slot;
                used.insert (slot);
                // Stored at once, so the next refresh keeps the choice instead of picking again.
                setCellMapping (cell, slot);
                break;
            }
    }

    cellSlot = slots;
    for (int cell = 0; cell < numCells && cell < getNumPads(); ++cell)
    {
        const int slot = cellSlot[(size_t) cell];
        pads[(size_t) cell]->setSound (slot >= 0 && slot < (int) sounds.size() ? sounds[(size_t) slot] : nullptr);
    }
}

int AuxiliaryPadGrid::targetSlotOf (PadComponent* pad) const
{
    if (pad == nullptr)
        return -1;
    return getCellSlot (pad->getSlot());
}

void AuxiliaryPadGrid::setCellMapping (int cell, int slot)
{
    auto map = processor.getState().getOrCreateChildWithName (ids::auxiliaryPadMap, nullptr);
    for (auto item : map)
        if (item.hasType (ids::item) && (int) item.getProperty (ids::auxiliaryPadSlot, -1) == cell)
        {
            // Changing the existing item avoids a second one for the same cell.
            item.setProperty (ids::slot, slot, nullptr);
            return;
        }
    juce::ValueTree item (ids::item);
    item.setProperty (ids::auxiliaryPadSlot, cell, nullptr);
    item.setProperty (ids::slot, slot, nullptr);
    map.appendChild (item, nullptr);
}

void AuxiliaryPadGrid::removeCellMapping (int cell)
{
    auto map = processor.getState().getOrCreateChildWithName (ids::auxiliaryPadMap, nullptr);
    for (auto item : map)
        if (item.hasType (ids::item) && (int) item.getProperty (ids::auxiliaryPadSlot, -1) == cell)
        {
            map.removeChild (item, nullptr);
            return;
        }
}

void AuxiliaryPadGrid::flashSlot (int slot, int origin)
{
    // Only hits that came in by MIDI light a cell.
    if (origin != SampledVoice::TriggerData::midi)
        return;
    bool any = false;
    for (auto& pad : pads)
        if (auto sound = pad->getSound(); sound != nullptr && sound->getSlot() == slot)
        {
            pad->restartFlash();
            any = true;
        }
    if (any && ! isTimerRunning())
        startTimer (flashTickMs);
}

void AuxiliaryPadGrid::itemDragMove (const SourceDetails& details)
{
    auto* source = dynamic_cast<PadComponent*> (details.sourceComponent.get());
    if (source == nullptr)
        return;
    // A pad from another grid just highlights the cell below it; a cell of this grid goes on to
    // the exchange preview further down.
    const bool fromOutside = source->findParentComponentOfClass<PadGrid>() != this;

    int index = -1;
    for (int cell = 0; cell < getNumPads(); ++cell)
    {
        auto* pad = pads[(size_t) cell].get();
        if (cellBoundsOfPad (cell).toNearestInt().contains (details.localPosition))
        {
            pad->setHighlighted (fromOutside);
            index = cell;
        }
        else if (pad->isHighlighted())
        {
            pad->setHighlighted (false);
        }
    }
    if (fromOutside || index < 0 || index == hoverCell)
        return;

    showPlaceholder (true, index);
    // The dragged cell takes on the look of the cell under the mouse, which is itself hidden; the
    // source has to stay visible to show it.
    source->showContentTransition (true, pads[(size_t) index]->getSound());
    for (int cell = 0; cell < getNumPads(); ++cell)
        pads[(size_t) cell]->setVisible (cell != index || pads[(size_t) cell].get() == source);
    hoverCell = index;
}

void AuxiliaryPadGrid::itemDragExit (const SourceDetails&)
{
    hoverCell = -1;
    showPlaceholder (false, -1);
    for (auto& pad : pads)
    {
        pad->clearContentTransition();
        pad->setVisible (true);
        pad->setHighlighted (false);
    }
}

void AuxiliaryPadGrid::itemDropped (const SourceDetails& details)
{
    auto* source = dynamic_cast<PadComponent*> (details.sourceComponent.get());
    if (source == nullptr)
        return;

    if (source->findParentComponentOfClass<PadGrid>() == this)
    {
        showPlaceholder (false, -1);
        source->clearContentTransition();
        const int src = source->getSlot();
        for (auto& pad : pads)
            pad->setVisible (true);

        if (const auto dragged = source->getSound())
        {
            if (hoverCell >= 0 && hoverCell < getNumPads() && hoverCell != src)
            {
                // The source cell receives the target's slot, then the target receives the dragged
                // one. If cell 0 shows slot 4 and cell 2 shows slot 9, dropping 0 on 2 stores 0 as
                // 9 and 2 as 4. An empty target frees the source cell, which refresh() may fill
                // again.
                if (const auto target = pads[(size_t) hoverCell]->getSound())
                    setCellMapping (src, target->getSlot());
                else
                    removeCellMapping (src);
                setCellMapping (hoverCell, dragged->getSlot());
            }
            hoverCell = -1;
            refresh();
        }
        return;
    }

    for (int cell = 0; cell < getNumPads(); ++cell)
        if (cellBoundsOfPad (cell).toNearestInt().contains (details.localPosition))
        {
            pads[(size_t) cell]->setSound (source->getSound());
            if (const auto sound = source->getSound())
                setCellMapping (cell, sound->getSlot());
            break;
        }
    for (auto& pad : pads)
        pad->setHighlighted (false);
    refresh();
}
