#pragma once

#include <memory>

#include "engine/core/Object.h"

class SampledSound;

// Finds the nearest sign change of a sound's first channel within a window around a position;
// the snapping search of the trim handles and free ranges. Reads only below the sound's sample
// count, which stays 0 until its load completes.
class ZeroCrossingFinder : public Object
{
public:
    ZeroCrossingFinder (std::shared_ptr<SampledSound> sound, int window);

    juce::String getTypeName() const override { return "ZeroCrossingFinder"; }

    // The snapped position in [0, n]; *snapped tells whether a crossing was used.
    int find (int position, bool* snapped) const;

private:
    std::shared_ptr<SampledSound> sound;
    int window;
};
