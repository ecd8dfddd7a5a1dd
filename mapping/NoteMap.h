#pragma once

#include <array>

#include "engine/core/Object.h"

// Compiled "triggerMap": the MIDI note of each pad. Immutable once published.
class NoteMap : public Object
{
public:
    static constexpr int numPads = 16;

    NoteMap() { notes.fill (-1); }

    juce::String getTypeName() const override { return "NoteMap"; }

    // -1 for a pad outside 0 to 15 or without a note.
    int getNoteForSlot (int pad) const noexcept;
    // The lowest pad playing the note, -1 when none.
    int getSlotForNote (int note) const noexcept;

    std::array<int, numPads> notes;
};
