#pragma once

#include <optional>

#include <juce_dsp/juce_dsp.h>

#include "engine/core/Object.h"

// Finds where a decoded sample becomes audible: the first frame, over all channels, whose
// magnitude exceeds 0.0022, within a window of the block.
class LeadingSilenceAnalyser : public Object
{
public:
    static constexpr float threshold = 0.0022f;

    LeadingSilenceAnalyser (juce::dsp::AudioBlock<const float> block, double sampleRate);
    ~LeadingSilenceAnalyser() override = default;

    juce::String getTypeName() const override { return "LeadingSilenceAnalyser"; }

    void run();
    std::optional<int> getResult() const { return result; }

    // Frames examined: the block's length, but no more than round (rate x 5000).
    static juce::int64 getWindow (juce::int64 numFrames, double sampleRate) noexcept;

private:
    juce::dsp::AudioBlock<const float> block;
    double sampleRate;
    std::optional<int> result;
};

// Index of the first sample whose magnitude exceeds 0.0022, or -1.
int findFirstAudibleSample (const float* samples, int count) noexcept;
