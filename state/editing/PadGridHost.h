#pragma once

#include <juce_core/juce_core.h>

// What the pad edit commands ask of the editor that shows the pads: the editor implements it,
// and a pad's target finds it as its nearest enclosing processor editor.
class PadGridHost
{
public:
    virtual ~PadGridHost() = default;

    // Whether the main pad grid has a pad at the slot.
    virtual bool hasMainGridPad (int slot) const = 0;
    // Lets the user choose a sample for the main grid's pad.
    virtual void chooseSampleForPad (int slot) = 0;
    // Loads the clipboard's audio files into consecutive pads from the slot on.
    virtual void pasteFromClipboard (int firstSlot) = 0;
    // Marks count main-grid pads from the slot on (the pads a slicing would write), and clears
    // the marks again. Editors without pads to mark keep these.
    virtual void highlightPads (int firstSlot, int count) { (void) firstSlot; (void) count; }
    virtual void clearHighlights() {}
    // Loads an audio file into the main grid's pad; false when the editor does not load files
    // itself (the caller then puts the file on the pad's sound).
    virtual bool loadFileIntoPad (int slot, const juce::String& path) { (void) slot; (void) path; return false; }
};
