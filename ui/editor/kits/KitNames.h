#pragma once

#include <juce_core/juce_core.h>

class KitManager;

// Names of kit files that the kit commands make from what the user typed or from the kit's label.
struct KitNames
{
    static constexpr const char* extension = ".vantor";

    // The typed text as a kit file name without extension: characters file names can't hold
    // removed, at most 128 characters; empty when nothing usable is left.
    static juce::String makeLegalName (const juce::String& typed);

    // The name, without extension, of the first file that does not exist yet for the file:
    // the file itself, else its name followed by (2), (3) ...
    static juce::String firstFreeName (const juce::File& file);

    // The name Add to User Kits proposes for a kit labelled so: a factory kit's name is never
    // proposed as it is, and neither is a user kit that exists.
    static juce::String suggestUserKitName (const juce::String& label, KitManager& library, const juce::File& userKits);
};
