#pragma once

#include <memory>
#include <vector>

#include "engine/core/Timer.h"
#include "ui/overview/thumbnails/AntiAliasedThumbnail.h"

class SampleResource;

// The waveform of a sample that may still be loading: every 40 ms it takes the frames the loader
// has published since, so the picture grows without rescanning.
class ProgressiveLoadThumbnail : public AntiAliasedThumbnail
{
public:
    ProgressiveLoadThumbnail (std::shared_ptr<SampleResource> resource, int columns);
    ~ProgressiveLoadThumbnail() override;

    juce::String getTypeName() const override { return "ProgressiveLoadThumbnail"; }

    Nano::Signal<void()> changed;

    // The frames taken while loading; public for tests.
    int getNumFed() const noexcept { return fed; }
    void pull();

private:
    void finish();

    std::shared_ptr<SampleResource> resource;
    bool initialised = false;
    Timer timer;
    int fed = 0;
    std::vector<float> scratch;
};
