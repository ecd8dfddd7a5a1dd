#pragma once

#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/toolkit/ValueSignaler.h"

class SampledSound;

// The base of the tuning and tone pictures: a magnitude spectrum of the first 8192 samples of a
// pad's playable range, its log-frequency curve and grid, whether the sound has a pitch at all,
// and an estimate of its fundamental. The spectrum is kept until the range start moves.
class OverviewSpectralComponent : public juce::Component, public Object
{
public:
    static constexpr int windowSize = 8192;
    static constexpr int fftOrder = 14;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = 8192;

    OverviewSpectralComponent();
    ~OverviewSpectralComponent() override;

    juce::String getTypeName() const override { return "OverviewSpectralComponent"; }

    // True when the sound was bound while loaded.
    virtual bool setSound (std::shared_ptr<SampledSound> sound);
    virtual void drawFrequencyGrid (juce::Graphics&);

    void computeSpectrum();
    bool isPitched() const;
    float estimatePitch() const;

    float magnitudeAt (float frequency) const;
    float bandMaximum (float low, float high) const;
    void setFrequencyRange (float low, float high);
    void setSampleRate (double rate);
    void reset();

    std::shared_ptr<SampledSound> getSound() const { return sound; }
    const juce::Path& getCurve() const noexcept { return curve; }
    bool hasSpectrum() const noexcept { return spectrum.getNumSamples() > 0; }
    const float* getBins() const noexcept { return hasSpectrum() ? spectrum.getReadPointer (0) : nullptr; }
    double getBinWidth() const noexcept { return sampleRate / fftSize; }
    // x of a frequency on the log axis over the component's width.
    float frequencyToX (float frequency) const;

    juce::Path makeMarkerPath (bool mirrored) const;

    // The four estimates and their vote, over given bins (8192 of them); public for tests.
    struct Estimates
    {
        float peak = 0.0f, weightedPeak = 0.0f, harmonicPeaks = 0.0f, harmonicProduct = 0.0f;
    };
    static Estimates estimateAll (const float* bins, double binWidth);
    static float vote (const Estimates&);

protected:
    float lowFrequency = 20.0f;
    float highFrequency = 20000.0f;
    float octaveSpan;

private:
    void resetCurveState();
    void bindStart (const std::shared_ptr<SampledSound>&);
    // Bins above the sample's own top (half its rate) are not there to read.
    float topFrequency() const;

    std::shared_ptr<SampledSound> sound;
    juce::AudioBuffer<float> spectrum;
    juce::Path curve;
    double curveLargest = 0.0, curveWidth = 0.0;
    int curveColumns = 0;
    int flag = 1;
    double sampleRate = 0.0;
    juce::Value startValue;
    ValueSignaler startSignaler;
    // The range the spectrum was taken from: a range edited before the value notifies still counts.
    int spectrumStart = -1, spectrumEnd = -1;
    std::unique_ptr<Object> soundReceiver;
};
