#pragma once

#include "ui/overview/jobs/VisualisationJob.h"

// The shape picture's job: the pad's range as it sounds with the shape amount.
class ShapeVisualisationJob : public VisualisationJob
{
public:
    ShapeVisualisationJob (const void* viewer, std::shared_ptr<SampledSound> sound, int width, float amount);

    juce::String getTypeName() const override { return "ShapeVisualisationJob"; }
};
