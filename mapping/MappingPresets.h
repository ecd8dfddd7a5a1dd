#pragma once

#include <juce_data_structures/juce_data_structures.h>

// A new "mapping" element of the preset "chromatic": MIDI notes 36 to 51 on pads 0 to 15.
juce::ValueTree makeChromaticMapping();
