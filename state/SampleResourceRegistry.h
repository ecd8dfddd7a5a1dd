#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "state/SampleSource.h"

// Hands out the one live resource of each sample location: a weak reference per source, the live
// resource when it still exists, a new one otherwise. It never keeps a resource alive.
// Message thread only. The resource type and how one is made are given by the owner.
template <typename Resource>
class SampleResourceRegistryOf
{
public:
    using Factory = std::function<std::shared_ptr<Resource> (const SampleSource&, SampleResourceRegistryOf&)>;

    explicit SampleResourceRegistryOf (Factory makeResource) : factory (std::move (makeResource)) {}

    std::shared_ptr<Resource> getOrCreate (const SampleSource& source)
    {
        if (! source.isValid() || factory == nullptr)
            return nullptr;

        auto& slot = resources[source];
        if (auto live = slot.lock())
            return live;

        auto made = factory (source, *this);
        slot = made;
        return made;
    }

    std::vector<std::shared_ptr<Resource>> getLiveResources() const
    {
        std::vector<std::shared_ptr<Resource>> live;
        for (const auto& [source, weak] : resources)
            if (auto resource = weak.lock())
                live.push_back (std::move (resource));
        return live;
    }

    // Drops the entry of a source when it is dead or belongs to this resource (a resource that goes away).
    void release (const SampleSource& source, const Resource* resource)
    {
        const auto found = resources.find (source);
        if (found == resources.end())
            return;

        const auto live = found->second.lock();
        if (live == nullptr || live.get() == resource)
            resources.erase (found);
    }

    size_t size() const { return resources.size(); }

private:
    Factory factory;
    std::map<SampleSource, std::weak_ptr<Resource>> resources;
};

class SampleResource;
using SampleResourceRegistry = SampleResourceRegistryOf<SampleResource>;
