/*
 * Keeps the suggested threshold for one sample, measured by a background job that analyse()
 * starts. Until a job has finished, getThreshold() returns -20 dB, which is also the result for an
 * envelope peak of 1.
 */
#pragma once

#include "samples/CompressionThresholdAnalyzerJob.h"
#include "samples/SampleAnalyzer.h"

// The compressor threshold that suits a sound's sample.
class CompressionThresholdAnalyzer : public SampleAnalyzer
{
public:
    explicit CompressionThresholdAnalyzer (juce::ThreadPool* analysisPool) : SampleAnalyzer (analysisPool) {}
    ~CompressionThresholdAnalyzer() override { stopJob (runningJob); }

    juce::String getTypeName() const override { return "CompressionThresholdAnalyzer"; }

    // Replaces a running analysis.
    void analyse (AnalysisRange range, double sampleRate);

    float getThreshold() const noexcept { return threshold.load(); }

private:
    void jobFinished (std::shared_ptr<CompressionThresholdAnalyzerJob> job);

    const double attackSeconds = 0.0009;
    const double releaseSeconds = 0.01;
    std::atomic<float> peakEnvelope { 0.0f };
    // Atomic, so it can be read without a lock while jobFinished() stores a new value.
    std::atomic<float> threshold { -20.0f };
    std::shared_ptr<CompressionThresholdAnalyzerJob> runningJob;
};
