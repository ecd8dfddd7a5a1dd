/*
 * Holds the last finished result and swaps it when the current job reports; until a first job
 * finishes, readers get the Result defaults, such as 400 for the low-mid frequency.
 */
#pragma once

#include "samples/SampleAnalyzer.h"
#include "samples/ToneParametersAnalyzerJob.h"

// The frequency range of a sound's sample, which sets the ranges of its tone filters.
class ToneParametersAnalyzer : public SampleAnalyzer
{
public:
    using Result = ToneParametersAnalyzerJob::Result;

    explicit ToneParametersAnalyzer (juce::ThreadPool* analysisPool) : SampleAnalyzer (analysisPool) {}
    // Stops the job here, while the members that jobFinished uses still exist.
    ~ToneParametersAnalyzer() override { stopJob (runningJob); }

    juce::String getTypeName() const override { return "ToneParametersAnalyzer"; }

    void analyse (AnalysisRange range, double sampleRate);

    Result getResult() const;
    double getLowMidFrequency() const { return getResult().lowMidFrequency; }

private:
    void jobFinished (std::shared_ptr<ToneParametersAnalyzerJob> job);

    mutable juce::SpinLock resultLock;
    Result result;
    std::shared_ptr<ToneParametersAnalyzerJob> runningJob;
};
