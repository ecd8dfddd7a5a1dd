#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The built-in note layouts as new "mapping" elements for the state.
// The preset "chromatic": MIDI notes 36 to 51 on pads 0 to 15.
juce::ValueTree makeChromaticMapping();
// The preset "whiteKeys": the white keys from 36 to 62 on pads 0 to 15.
juce::ValueTree makeWhiteKeysMapping();

// Appends an item {"midiNote", "slot"} to a "triggerMap" table.
void addTriggerMapItem (juce::ValueTree& table, int note, int pad);
