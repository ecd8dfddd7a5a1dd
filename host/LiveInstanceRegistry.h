#pragma once

#include <map>
#include <mutex>
#include <set>

#include <juce_core/juce_core.h>

#include "host/HostInterface.h"

class AudioProcessor;

// The process-wide map from instance id text to the live processor holding that id.
class LiveInstanceRegistry
{
public:
    static LiveInstanceRegistry& get();

    // True when the id was free or already held by this processor, which then holds it;
    // false when another processor holds it, or an id with the same 8-digit tag, since kit
    // files are told apart by the tag (nothing changes).
    bool add (const juce::String& idText, AudioProcessor* processor);
    // Removes the entry only when this processor holds it.
    void remove (const juce::String& idText, AudioProcessor* processor);
    // The ids of live processors whose project folder is the given path.
    std::set<juce::String> liveIdsForProjectDir (const juce::String& projectDir) const;

    AudioProcessor* find (const juce::String& idText) const;

    // The host interface of the first processor (in id order) whose project folder is the path.
    std::shared_ptr<Host::Interface> hostInterfaceForProjectDir (const juce::String& projectDir) const;

    // Runs the change of a processor's kit file path under the registry's mutex, so that the
    // listings above never see it half made.
    template <typename Change>
    void changeKitFile (Change&& change)
    {
        const std::lock_guard lock (mutex);
        change();
    }

    // True when a processor other than this one holds an id starting with the 8-digit tag.
    bool isTagHeldByOther (const juce::String& tag, const AudioProcessor* processor) const;

private:
    LiveInstanceRegistry() = default;

    mutable std::mutex mutex;
    std::map<juce::String, AudioProcessor*> instances;
};
