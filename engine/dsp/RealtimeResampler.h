#pragma once

#include "engine/dsp/VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cstdint>

// Sample-rate conversion of another source by a ratio of input samples per output sample
// (above 1 plays faster and higher), with linear interpolation and a two-pole low-pass at the
// lower of the two rates' Nyquist frequencies. Memory is taken in prepareToPlay only:
// flushing, changing the ratio and rendering never allocate or lock, whatever the block
// size and ratio (a block needing more input than the buffer holds is rendered in pieces).
class RealtimeResampler : public juce::AudioSource
{
public:
    static constexpr int maxChannels = 2;

    // The input is not owned.
    RealtimeResampler (juce::AudioSource* input, int numChannels);
    ~RealtimeResampler() override = default;
    // Its views point into its own buffer.
    RealtimeResampler (const RealtimeResampler&) = delete;
    RealtimeResampler& operator= (const RealtimeResampler&) = delete;

    void setResamplingRatio (double samplesInPerOutputSample) noexcept;
    double getResamplingRatio() const noexcept { return ratio; }

    // Drops buffered input and filter history; the next block starts afresh.
    void flushBuffers() noexcept;

    // How many of the channels are read from the input, filtered and given out (at most the
    // count it was made with): 1 for a mono sample, which needs no second copy. Set at a note
    // start, after flushBuffers.
    void setActiveChannels (int count) noexcept { activeChannels = std::clamp (count, 1, numChannels); }

    // In step with the input: ratio 1 and no fraction, so output sample k is input sample k.
    // A caller may then take the input past the resampler for a block: takeHeld gives it the
    // input already read, it reads on from the input's origin itself, then hands over the
    // look-ahead a block leaves (appendHeld) and keepHistory gives the filter the block's last two outputs.
    bool isInStep() const noexcept { return input != nullptr && buffer.getNumSamples() >= 8 && effectiveRatio() == 1.0 && subSampleOffset == 0.0; }
    int getActiveChannels() const noexcept { return activeChannels; }
    int getHeld() const noexcept { return held; }
    // Moves the first count held samples of the active channels to destination.
    void takeHeld (float* const* destination, int count) noexcept;
    // Appends count input samples per active channel to those held.
    void appendHeld (const float* const* values, int count) noexcept;
    void keepHistory (int channel, float beforeLast, float last) noexcept;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Whether a lone channel's low-pass may use the processor's fused multiply-add where it has
    // it (the default); off, every processor computes the portable form. Returns whether it is used.
    static bool allowFusedMultiplyAdd (bool allowed) noexcept;

    // Input samples the buffer holds at most.
    int getCapacity() const noexcept { return buffer.getNumSamples(); }

private:
    struct Filter
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    struct FilterState
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    // The filter taken four samples at a time: the outputs y[0..3] (lanes) as sums of
    // independent products of x[0..3] and the two inputs and outputs before them. The second
    // set gives y[4..7] from x[0..7] and the same four values, so that a lone channel's
    // recursion waits once per eight samples; y[4..7] take x[4..7] with the first set's weights.
    struct FilterBlock
    {
        VectorMath::Float4 fromX[4], fromX1, fromX2, fromY1, fromY2;
        VectorMath::Float4 nextFromX[4], nextFromX1, nextFromX2, nextFromY1, nextFromY2;
        // The same weights for y[0..7] in rows of eight: x[0..7], x[-1], x[-2], y[-1], y[-2].
        float eight[12][8];
    };

    struct FilterRun;

    // The ratio a block plays at: one output sample must fit, which needs floor(offset + ratio)
    // + 2 buffered inputs.
    double effectiveRatio() const noexcept { return std::min (ratio, (double) buffer.getNumSamples() - 4.0); }

    static Filter makeLowPass (double proportionalCutoff) noexcept;
    static FilterBlock makeBlock (const Filter& f) noexcept;
    static void flushDenormals (FilterState& state) noexcept;
    static bool filtersFused (int count) noexcept;
    void applyFilter (float* samples, int count, FilterState& state) const noexcept;
    // The steps after the fused ones, from sample i on, and the state's denormal flush.
    void finishFilter (float* samples, int i, int count, FilterState& state) const noexcept;
    // The filter over [start, start + count) of the first numChannels channels.
    void applyFilter (float* const* channels, int numChannels, int start, int count) noexcept;

    juce::AudioSource* input = nullptr;
    int numChannels = 1;
    int activeChannels = 1;
    double ratio = 1.0;
    double filterRatio = 0.0;
    std::int64_t fixedStep = 0; // the ratio with 32 fraction bits
    double subSampleOffset = 0.0;
    int held = 0;
    juce::AudioBuffer<float> buffer;
    // Views of the buffer's first one and two channels, for the input to fill.
    std::array<juce::AudioBuffer<float>, maxChannels> storeViews;
    Filter filter;
    FilterBlock filterBlock = makeBlock (filter);
    std::array<FilterState, maxChannels> filterStates {};
};
