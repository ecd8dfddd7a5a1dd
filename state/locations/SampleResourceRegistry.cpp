/*
 * Shares one live SampleResource per source among its callers. The map holds weak references only,
 * so callers decide how long a sample lives; getOrCreate() fills the map and release() takes
 * entries out. Nothing here locks the map, so calls must not overlap.
 */
#include "state/locations/SampleResourceRegistry.h"

#include "samples/SampleResource.h"

SampleResourceRegistry::SampleResourceRegistry (juce::ThreadPool* pool)
    : loadingPool (pool)
{
}

SampleResourceRegistry::~SampleResourceRegistry()
{
    // Live samples were given a plain pointer to this registry and may outlive it, so they are
    // detached first.
    for (auto& [source, weak] : resources)
        if (auto live = weak.lock())
            live->detachFromRegistry();
}

std::shared_ptr<SampleResource> SampleResourceRegistry::getOrCreate (const SampleSource& source)
{
    if (! source.isValid())
        return nullptr;

    // Creates an empty entry for an unknown source; its lock() fails just like that of an expired
    // one, so both cases lead to a new sample.
    auto& entry = resources[source];
    if (auto live = entry.lock())
        return live;

    auto created = std::make_shared<SampleResource> (source, this);
    entry = created;
    return created;
}

std::vector<std::shared_ptr<SampleResource>> SampleResourceRegistry::getLiveResources() const
{
    std::vector<std::shared_ptr<SampleResource>> live;
    for (auto& [source, weak] : resources)
        if (auto r = weak.lock())
            live.push_back (std::move (r));
    return live;
}

void SampleResourceRegistry::release (const SampleSource& source, const SampleResource* resource)
{
    const auto it = resources.find (source);
    if (it == resources.end())
        return;
    // While the last shared pointer goes, its weak reference has already expired.
    const auto live = it->second.lock();
    // If a new sample has meanwhile taken the same source, the entry belongs to it and must stay.
    if (live == nullptr || live.get() == resource)
        resources.erase (it);
}

void SampleResourceRegistry::reportChangedFolder (const juce::String& folder)
{
    if (onFolderChanged)
        onFolderChanged (folder);
}
