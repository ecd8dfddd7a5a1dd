#pragma once

#include "engine/core/Object.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Reads a range of a decoded sample, forwards or reversed, and maps the sample's channels
// onto the destination's. Positions count in playback direction: for a reversed sample
// position p reads buffer index length - 1 - p.
//
// The sample is held through a shared pointer to its buffer; a sound hands it over with an
// aliasing pointer (std::shared_ptr (sound, &sound->buffer)) so the buffer lives as long as
// the sound is held here.
class SampledAudioSource : public juce::PositionableAudioSource, public Object
{
public:
    using SampleBuffer = juce::AudioBuffer<float>;

    SampledAudioSource() = default;
    ~SampledAudioSource() override = default;

    juce::String getTypeName() const override { return "SampledAudioSource"; }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override { return readPosition; }
    juce::int64 getTotalLength() const override;
    bool isLooping() const override { return false; }

    // Takes the sample (an empty pointer releases it) and returns to position 0.
    void setSample (std::shared_ptr<const SampleBuffer> newSample, bool playReversed);
    const std::shared_ptr<const SampleBuffer>& getSample() const noexcept { return sample; }
    bool isReversed() const noexcept { return reversed; }

    // Without a sample nothing happens; the end is clamped to the sample's length and a
    // start after it is pulled back to it.
    void setRange (int start, int end) noexcept;
    int getRangeStart() const noexcept { return rangeStart; }
    int getRangeEnd() const noexcept { return rangeEnd; }

private:
    juce::int64 readPosition = 0;
    std::shared_ptr<const SampleBuffer> sample;
    int rangeStart = 0;
    int rangeEnd = 0;
    bool reversed = false;
};
