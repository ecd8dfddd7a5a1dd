/*
 * Looks up the pad notes both ways, the reverse by a linear scan.
 */
#include "mapping/NoteMap.h"

int NoteMap::getNoteForSlot (int pad) const noexcept
{
    return pad >= 0 && pad < numPads ? notes[(size_t) pad] : -1;
}

int NoteMap::getSlotForNote (int note) const noexcept
{
    // Pads without a note hold -1, which a search for -1 would otherwise match.
    if (note < 0)
        return -1;

    for (int pad = 0; pad < numPads; ++pad)
        if (notes[(size_t) pad] == note)
            return pad;

    return -1;
}
