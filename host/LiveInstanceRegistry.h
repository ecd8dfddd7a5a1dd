#pragma once

#include <map>
#include <mutex>
#include <set>

#include <juce_core/juce_core.h>

class AudioProcessor;

// The process-wide map from instance id text to the live processor holding that id.
class LiveInstanceRegistry
{
public:
    static LiveInstanceRegistry& get();

    // True when the id was free or already held by this processor, which then holds it;
    // false when another processor holds it (nothing changes).
    bool add (const juce::String& idText, AudioProcessor* processor);
    // Removes the entry only when this processor holds it.
    void remove (const juce::String& idText, AudioProcessor* processor);
    // The ids of live processors whose project folder is the given path.
    std::set<juce::String> liveIdsForProjectDir (const juce::String& projectDir) const;

    AudioProcessor* find (const juce::String& idText) const;

    // True when a processor other than this one holds an id starting with the 8-digit tag.
    bool isTagHeldByOther (const juce::String& tag, const AudioProcessor* processor) const;

private:
    LiveInstanceRegistry() = default;

    mutable std::mutex mutex;
    std::map<juce::String, AudioProcessor*> instances;
};
