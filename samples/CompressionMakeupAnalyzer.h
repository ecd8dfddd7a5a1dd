/*
 * Samples a threshold curve and a ratio curve at nine amounts, has a job measure the loudness at
 * each, and hands out the resulting gain curve. Only the job whose pointer is still in runningJob
 * may store its result. The curve is exchanged by copy under a spin lock.
 */
#pragma once

#include <array>

#include "engine/dsp/MSEGEnvelope.h"
#include "samples/CompressionMakeupAnalyzerJob.h"
#include "samples/SampleAnalyzer.h"

// The make-up gain for each compression amount, so compression keeps the sound's loudness.
class CompressionMakeupAnalyzer : public SampleAnalyzer
{
public:
    explicit CompressionMakeupAnalyzer (juce::ThreadPool* analysisPool);
    // Stops the job here, while the members its finished signal leads to still exist.
    ~CompressionMakeupAnalyzer() override { stopAll(); }

    juce::String getTypeName() const override { return "CompressionMakeupAnalyzer"; }

    struct Point
    {
        float threshold = 0.0f;
        float ratio = 1.0f;
        double rms = 0.0;
    };

    // Replaces running jobs; measures nine amounts k / 9 with the curves' threshold and ratio.
    template <std::size_t N>
    void analyse (AnalysisRange range, double sampleRate, const MSEGEnvelope<N>& thresholdCurve, const MSEGEnvelope<N>& ratioCurve)
    {
        std::array<Point, 9> settings;
        // Amount 0 is left out because its gain is fixed at 1. k = 3 reads both curves at 0.333
        // and fills settings[2].
        for (int k = 1; k <= 9; ++k)
        {
            const double amount = k / 9.0;
            settings[(size_t) k - 1] = { thresholdCurve.valueAt (amount), ratioCurve.valueAt (amount), 0.0 };
        }
        start (range, sampleRate, settings);
    }

    MSEGEnvelope<10> getMakeupCurve() const;

private:
    void start (AnalysisRange range, double sampleRate, const std::array<Point, 9>& settings);
    void stopAll();
    void jobFinished (std::shared_ptr<CompressionMakeupAnalyzerJob> job);

    std::shared_ptr<CompressionMakeupAnalyzerJob> runningJob;
    std::array<Point, 9> points {};
    mutable juce::SpinLock curveLock;
    MSEGEnvelope<10> makeupCurve;
};
