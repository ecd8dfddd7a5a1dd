#pragma once

#include <juce_core/juce_core.h>

class FilePath;

// Small texts the views share: note and drum names, sample file types, pad numbers, file names.

// The wildcard list of sample files ("*.aif;*.wav;..."), sorted, without duplicates, each entry
// ending with ";". Empty while the shared format manager has no formats.
juce::String getSupportedAudioFileExtensions();

// The note's name with sharps and the octave numbering of the current host; empty outside 0..127.
juce::String getMidiNoteNameForHost (int note);

// The General MIDI percussion name of a note (35..81), "Shaker" for 82 and "Bell" for 83, else empty.
juce::String getGeneralMidiDrumName (int note);

// The pad's display number, pad + 1.
juce::String getPadNumberText (int pad);

// A path's last component without its extension; splits at both "\" and "/", since stored
// paths may come from another system.
juce::String getFileName (const juce::String& path);
juce::String getFileName (const FilePath& path);
