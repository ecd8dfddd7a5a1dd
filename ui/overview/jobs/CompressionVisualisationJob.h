#pragma once

#include "ui/overview/jobs/VisualisationJob.h"

// The compression picture's job: the pad's range as it sounds with the compression amount and the current shape.
class CompressionVisualisationJob : public VisualisationJob
{
public:
    CompressionVisualisationJob (const void* viewer, std::shared_ptr<SampledSound> sound, int width, float amount);

    juce::String getTypeName() const override { return "CompressionVisualisationJob"; }
};
