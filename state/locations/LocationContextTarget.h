#pragma once

#include "state/locations/LocationContext.h"

// What the location context updater needs of a live sample: where it was read from and a place
// to store its neighbours. setLocationContext is called on the loading pool's thread.
class LocationContextTarget
{
public:
    virtual ~LocationContextTarget() = default;

    // The file the sample was actually read from; empty when none.
    virtual FilePath getBoundFile() const = 0;
    virtual SampleSource getSampleSource() const = 0;

    // Replaces the context under the sample's own lock.
    virtual void setLocationContext (const LocationContext& context) = 0;
};
