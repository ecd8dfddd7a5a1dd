#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

// Feed-forward peak compressor with a soft knee and make-up gain. The level detector reads
// channel 0; the gain applies to every channel. Plain value type, allocation-free.
class PadCompressor
{
public:
    struct Settings
    {
        float threshold = -17.5f; // dB
        float ratio = 6.0f;       // input dB per output dB above the threshold
        float attack = 0.002f;    // seconds
        float release = 0.01f;    // seconds
        float makeup = 1.0f;      // linear gain
        float knee = 6.0f;        // dB, full width
    };

    PadCompressor() noexcept { updateCurve(); }

    void updateKnee() noexcept;
    void setThreshold (float thresholdDb) noexcept;
    void setRatio (float newRatio) noexcept;
    void setParameters (const Settings& newSettings) noexcept;
    void prepare (double newSampleRate) noexcept;

    // The static gain curve for a linear level.
    float gainForLevel (float level) const noexcept;

    // Compresses the region in place.
    void process (const juce::AudioSourceChannelInfo& info) noexcept;
    // The same with the gain curve four levels at a time, or eight where the processor runs
    // AVX2 (as process() does there): the results are the same bit for bit.
    void process (const juce::AudioSourceChannelInfo& info, bool eightLanes) noexcept;
    // The level follower in its fused form where the processor has AVX2 and FMA (runsFusedFollower,
    // the default): within a few units in the last place of the level; the gains' lanes give the
    // same results bit for bit behind either follower. fused false: the plain form everywhere.
    void process (const juce::AudioSourceChannelInfo& info, bool eightLanes, bool fused) noexcept;
    // With the region times inputGain as it is read: the same, bit for bit, as multiplying the
    // region by it first, without that pass of its own.
    void process (const juce::AudioSourceChannelInfo& info, bool eightLanes, bool fused, float inputGain) noexcept;
    void process (const juce::AudioSourceChannelInfo& info, float inputGain) noexcept;
    static bool runsFusedFollower() noexcept;

    // The two halves of process() apart, for measuring one signal under several curves: the
    // follower's levels of a detector run (continuing from the last call), then the gains the
    // curve gives for them, each the same value process() multiplies by (before make-up).
    void followLevels (const float* detector, float* levels, int numSamples) noexcept;
    void followLevels (const float* detector, float* levels, int numSamples, bool fused) noexcept;
    void gainsForLevels (const float* levels, float* gains, int numSamples) const noexcept;
    // The same from the levels' decibels as decibelsOfLevels gives them, for several curves over
    // one run of levels: the logarithms are taken once.
    static void decibelsOfLevels (const float* levels, float* decibels, int numSamples) noexcept;
    void gainsForLevels (const float* levels, const float* decibels, float* gains, int numSamples) const noexcept;
    // Both eight levels at a time where the processor runs AVX2 and eightLanes is set (as the
    // two above do there), four otherwise: the results are the same bit for bit.
    static void decibelsOfLevels (const float* levels, float* decibels, int numSamples, bool eightLanes) noexcept;
    void gainsForLevels (const float* levels, const float* decibels, float* gains, int numSamples, bool eightLanes) const noexcept;
    // Levels below this have a gain of exactly 1.
    float getUnityLimit() const noexcept;

    float getMaxGain() const noexcept { return maxGain; }
    float getMaxGainReduction() const noexcept { return maxGainReduction; }
    const Settings& getSettings() const noexcept { return settings; }
    float getKneeLower() const noexcept { return kneeLower; }
    float getKneeUpper() const noexcept { return kneeUpper; }
    // The soft knee's gain in dB per squared dB over its start, and the slope above it: the gain
    // curve's divisions, kept until the ratio or the knee changes.
    float getKneeScale() const noexcept { return kneeScale; }
    float getPerRatio() const noexcept { return perRatio; }

private:
    // The coefficients of the level follower and the knee's limits depend on few settings; a
    // voice sets its settings every block, mostly unchanged, so they are kept until those change.
    void updateCoefficients() noexcept;
    void updateCurve() noexcept;

    Settings settings;
    double sampleRate = 0.0;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float coefficientsAttack = std::numeric_limits<float>::quiet_NaN();
    float coefficientsRelease = std::numeric_limits<float>::quiet_NaN();
    double coefficientsRate = std::numeric_limits<double>::quiet_NaN();
    float kneeThreshold = std::numeric_limits<float>::quiet_NaN();
    float kneeWidth = std::numeric_limits<float>::quiet_NaN();
    float curveRatio = std::numeric_limits<float>::quiet_NaN();
    float curveKnee = std::numeric_limits<float>::quiet_NaN();
    float envelope = 0.0f;
    float maxGainReduction = 0.0f;
    float maxGain = 0.0f;
    float kneeUpper = 1.0f;
    float kneeLower = 1.0f;
    float kneeScale = 0.0f;
    float perRatio = 1.0f;
};
