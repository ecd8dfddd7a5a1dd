/*
 * Keeps one measuring job at a time and copies its outcome into `result` under a lock that
 * getResult also takes.
 */
#include "samples/ToneParametersAnalyzer.h"

void ToneParametersAnalyzer::analyse (AnalysisRange range, double sampleRate)
{
    stopJob (runningJob);
    // The job starts from the current result, so a silent range keeps the old low and high
    // frequencies.
    runningJob = std::make_shared<ToneParametersAnalyzerJob> (range, sampleRate, getResult());
    runningJob->finished.connect<&ToneParametersAnalyzer::jobFinished> (this);
    startJob (runningJob);
}

void ToneParametersAnalyzer::jobFinished (std::shared_ptr<ToneParametersAnalyzerJob> job)
{
    // A job replaced by a later analyse call may still report; its result is dropped.
    if (job != runningJob)
        return;
    retireJob (job);
    runningJob.reset();
    {
        const juce::SpinLock::ScopedLockType sl (resultLock);
        result = job->result;
    }
    markFinished();
}

ToneParametersAnalyzer::Result ToneParametersAnalyzer::getResult() const
{
    const juce::SpinLock::ScopedLockType sl (resultLock);
    return result;
}
