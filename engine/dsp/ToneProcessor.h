#pragma once

#include "engine/core/ApproximatelyEqual.h"
#include "engine/dsp/ToneMapping.h"
#include "engine/dsp/TptFilter.h"
#include "platform/dspfilters/BandShelfFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// The per-voice tone filter chain (low-pass, high-pass, notch) that follows the tone knob
// with a 20 ms glide. Neutral tone bypasses the filters; leaving neutral restarts them from
// silence, returning to neutral crossfades from filtered to dry over 3 ms.
class ToneProcessor
{
public:
    // Carries the tone target from the parts of the voice that set it to the part that reads it.
    struct State : public juce::ReferenceCountedObject
    {
        float tone = 0.5f;
    };

    ToneProcessor();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // At every note start: filter states cleared, tone taken from the state without a glide; a
    // neutral note passes dry from its first sample.
    void reset() noexcept;

    // Filters the first numChannels channels of buffer over [0, numSamples) towards the tone
    // target toneAmount (which also goes into the state).
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float toneAmount) noexcept;

    // What process does to the state for a block that passesDry, for a caller that mixed the
    // block past the filters.
    void passDry (float toneAmount) noexcept;

    State& getState() noexcept { return *state; }
    const ToneMapping& getMapping() const noexcept { return mapping; }
    ToneMapping& getMapping() noexcept { return mapping; }
    float getTone() const noexcept { return tone; }
    int getUpdateInterval() const noexcept { return updateInterval; }
    bool isGliding() const noexcept { return smoother.isSmoothing(); }
    // True when process with this tone would leave the signal as it is (neutral after neutral).
    bool passesDry (float toneAmount) const noexcept { return previousBlockBypassed && approximatelyEqual (toneAmount, 0.5f); }
    const TptFilter& getLowPass() const noexcept { return lowPass; }
    const TptFilter& getHighPass() const noexcept { return highPass; }
    const BandShelfFilter& getNotch() const noexcept { return notch; }

private:
    void processSlice (juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples, float toneAmount) noexcept;
    void applySettings() noexcept;
    void resetGlide() noexcept;

    juce::ReferenceCountedObjectPtr<State> state;
    double sampleRate = 0.0;
    float tone = 0.5f;
    int updateInterval = 0;
    bool previousBlockBypassed = false;
    ToneMapping mapping;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother;
    float lastApplied = -1.0f;
    juce::AudioBuffer<float> scratch;
    TptFilter lowPass;
    TptFilter highPass;
    BandShelfFilter notch;
};
