#pragma once

#include <juce_core/juce_core.h>

// The file a kit is written into before it replaces the kit: hidden, beside the kit, and named so
// that no kit listing takes it for a kit (".NAME-XXXXXXXX.part"). Created exclusively; removed
// unless it was moved over the kit. Leftovers of interrupted saves go when their folder is scanned.
class PartialKitFile
{
public:
    explicit PartialKitFile (const juce::File& kitFile);
    ~PartialKitFile();

    PartialKitFile (const PartialKitFile&) = delete;
    PartialKitFile& operator= (const PartialKitFile&) = delete;

    // Empty when no file could be created.
    const juce::File& getFile() const noexcept { return file; }

    // Renames the written file over the kit in one step; false leaves the kit as it was.
    bool replaceKit();

    static bool isPartialKitFileName (const juce::String& fileName);

    // True for a partial kit file last written longer ago than an interrupted save could still be running.
    static bool isLeftover (const juce::File& candidate);

private:
    juce::File kit;
    juce::File file;
};
