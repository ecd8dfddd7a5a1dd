#pragma once

#include <set>

#include <juce_core/juce_core.h>

namespace Host
{
// What the processor knows of the host it runs in beyond the plug-in format. Only hosts with an
// integration have one; everywhere else the processor holds an empty pointer and skips the calls.
class Interface
{
public:
    virtual ~Interface() = default;

    // Names one MIDI note (0..127) on the host's track; an empty name clears it.
    virtual void setNoteName (int note, const juce::String& name) = 0;
    virtual bool isAvailable() = 0;
    // This instance's kit file in the project's kit folder; empty while the project has no file.
    virtual juce::File getTrackNameForFiles (const juce::String& instanceIdText) = 0;
    virtual juce::Array<juce::File> getKitFiles() = 0;
    virtual juce::File getKitFolder() = 0;
    virtual juce::File getRecycleFolder() = 0;
    virtual juce::File findKitFile (const juce::String& instanceIdText) = 0;
    virtual void setKitRecord (const juce::String& instanceIdText, const juce::String& kitFileName) = 0;
    virtual void clearKitRecord (const juce::String& instanceIdText) = 0;
    virtual std::set<juce::String> getKitRecordIds() = 0;
    virtual juce::File findRecycledKitFile (const juce::String& instanceIdText) = 0;
    virtual juce::File getProjectFile() = 0;
};
} // namespace Host
