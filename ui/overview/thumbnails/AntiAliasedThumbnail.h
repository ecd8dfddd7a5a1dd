#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "engine/core/Object.h"

// A small peak cache of one channel: a fixed number of columns, each the minimum and maximum of
// a run of samples, drawn as one filled outline at least 0.7 px thick so quiet passages show.
// Sources shorter than half the width are kept raw and drawn as dots. Filled by one thread, then
// handed over complete.
class AntiAliasedThumbnail : public Object
{
public:
    explicit AntiAliasedThumbnail (int width);

    juce::String getTypeName() const override { return "AntiAliasedThumbnail"; }

    void setNumSamples (int n);
    // Binds one channel (clamped) of the buffer; the buffer must outlive the filling.
    void setSource (const juce::AudioBuffer<float>& buffer, double rate, int channel);

    int getSamplesPerColumn() const noexcept { return samplesPerColumn > 0 ? samplesPerColumn : numSamples; }
    int getNumColumns() const noexcept { return numColumns; }
    int getNumFilled() const noexcept { return filled; }
    int getNumSamples() const noexcept { return numSamples; }
    bool isRaw() const noexcept { return samplesPerColumn == 0; }
    bool isFull() const noexcept { return filled >= numColumns; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool hasSource() const noexcept { return source != nullptr; }

    void addBlock (const float* samples, int count);
    void addRawBlock (const float* samples, int count);
    void addPeakBlock (const float* samples, int count);
    void fillFromSource();

    // (minimum, maximum) of a column in peak mode, or (v, v) of a raw sample.
    juce::Range<float> getColumn (int index) const;

    void draw (juce::Graphics&, juce::Rectangle<int> area, juce::Colour);

    void setReversed (bool shouldBeReversed) noexcept { reversed = shouldBeReversed; }
    bool isReversed() const noexcept { return reversed; }

protected:
    int width;

private:
    const float* source = nullptr;
    double sampleRate = 0.0;
    int sourceChannels = 0;
    int numSamples = 0;
    bool reversed = false;
    int samplesPerColumn = 0;
    int numColumns = 0;
    int filled = 0;
    int partial = 0;
    juce::AudioBuffer<float> peaks;
};
