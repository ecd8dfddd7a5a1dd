#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "state/locations/SampleSource.h"

class SampleResource;

// Hands out the one live resource of each sample location. It never keeps a resource alive;
// the sounds and views holding the shared pointers do. Message thread only.
class SampleResourceRegistry
{
public:
    // The pool that decodes samples (one thread, so kits load in queue order).
    explicit SampleResourceRegistry (juce::ThreadPool* loadingPool);
    // Resources that outlive the registry (held by views' caches) forget it and its pool.
    ~SampleResourceRegistry();

    // The live resource of the source, or a new one (not loading yet); null for an invalid source.
    std::shared_ptr<SampleResource> getOrCreate (const SampleSource& source);

    // Every resource that still lives, in key order.
    std::vector<std::shared_ptr<SampleResource>> getLiveResources() const;

    // A dying resource leaves the map, unless its key already belongs to a newer resource.
    void release (const SampleSource& source, const SampleResource* resource);

    juce::ThreadPool* getLoadingPool() const noexcept { return loadingPool; }

    // A watched sample folder changed; the neighbour lists below it need refreshing.
    void reportChangedFolder (const juce::String& folder);
    std::function<void (const juce::String& folder)> onFolderChanged;

    size_t size() const noexcept { return resources.size(); }

private:
    juce::ThreadPool* loadingPool;
    std::map<SampleSource, std::weak_ptr<SampleResource>> resources;
};
