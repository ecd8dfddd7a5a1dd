#pragma once

#include <juce_core/juce_core.h>

// Lookup of the resources compiled into every deliverable. A resource is named
// after its file name with the dot replaced by an underscore ("Mute.svg" is "Mute_svg").
class ResourceLoader
{
public:
    // Data and size of the resource with this resource name; null and 0 when there is none.
    static const char* getNamedResource (const char* resourceName, int& sizeInBytes);

    // A copy of the bytes of the resource for this file name; empty when there is none.
    static juce::MemoryBlock loadNamedResource (const juce::String& fileName);

    ResourceLoader() = delete;
};
