#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/core/Object.h"

class SampleResource;
class OnsetExtractor;

// The detected hits of one sample and the slices between them; detected once, shared by every view.
class SliceHints : public Object
{
public:
    SliceHints (juce::ThreadPool* poolToUse, std::weak_ptr<SampleResource> sample);
    ~SliceHints() override;

    juce::String getTypeName() const override { return "SliceHints"; }

    // Starts the detection once the sample has loaded; with wait, delivers at once when the job
    // finishes within 80 ms.
    void analyse (bool wait);

    bool hasOnsets() const noexcept { return ! onsets.empty(); }
    bool hasStarted() const noexcept { return started; }
    std::vector<int> getOnsets (bool reversed) const;
    std::vector<std::pair<int, int>> getSlices (bool reversed) const;

    // For views and tests that know the hits already.
    void setOnsets (std::vector<int> positions, int sampleLength);

    Nano::Signal<void()> onsetsAvailable;

private:
    void handleOnsetsExtracted();

    // Hints live as long as their sample and outlive the views; the views' pool may be gone and
    // made again meanwhile, so it is looked up when the detection starts, never kept.
    juce::ThreadPool* pool;
    bool usesViewsPool = false;
    std::weak_ptr<SampleResource> resource;
    int length = 0;
    bool started = false;
    std::vector<int> onsets;
    std::unique_ptr<OnsetExtractor> extractor;
};
